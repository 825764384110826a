#pragma once

#include <string>
#include <vector>

#include "app/AppDelegate.h"

namespace pv::test {

// The delegate without the web engine's pages (the hidden editor and the
// realtime client), which the program's own tests start; it records the
// sign-in callbacks that reach it.
class TestDelegate : public AppDelegate {
 public:
  using AppDelegate::AppDelegate;
  void configureCloudServices() override {}
  void createHiddenEditor() override {}
  void handleOpenURL(const std::string& url) override { openedURLs.push_back(url); }
  std::vector<std::string> openedURLs;
};

}  // namespace pv::test

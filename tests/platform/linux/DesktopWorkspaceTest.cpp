#include <gtest/gtest.h>

#include "platform/linux/DesktopWorkspace.h"

namespace pv {
namespace {

TEST(DesktopWorkspaceTest, OnlyAbsoluteAddressesAreHandedToTheDesktop) {
  struct Case {
    const char* url;
    bool openable;
  };
  const Case cases[] = {
      {"http://127.0.0.1:3000/auth/bridge?p=mac", true},
      {"https://example.com/workspaces", true},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", true},
      {"/workspaces", false},
      {"", false},
      {"http://exa mple.com/", false},
      {"://missing-scheme", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOpenableURL(c.url), c.openable) << c.url;
}

}  // namespace
}  // namespace pv

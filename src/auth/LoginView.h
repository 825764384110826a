#pragma once

#include <string>

#include <QWidget>

#include "platform/Workspace.h"

class QPushButton;

namespace pv {

// A stand-alone view with one "Login" button that opens the web
// application's sign-in bridge of the local development server in the
// browser. No flow of the program shows it; the popover has its own button.
class LoginView : public QWidget {
 public:
  explicit LoginView(SystemWorkspace& workspace, QWidget* parent = nullptr);

  QPushButton* button() const { return button_; }

  // The development bridge address, whatever the production switch says.
  static std::string loginBridgeURL();

  void setUp();
  void makeConstraints();
  // Starts a pending sign-in, so that its callback is taken, then opens the
  // bridge; an address that does not form a valid URL opens nothing.
  void openLoginBridge();

 private:
  SystemWorkspace& workspace_;
  QPushButton* button_;
};

}  // namespace pv

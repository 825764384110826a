/*
 * A widget with one centred button that starts a browser sign-in. A click validates the bridge
 * address, marks a sign-in pending and only then opens the address through the workspace. This
 * order lets the callback that follows be taken.
 */
#include "auth/LoginView.h"

#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "auth/PendingSignIn.h"

namespace pv {

LoginView::LoginView(SystemWorkspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace), button_(new QPushButton(QStringLiteral("Login"))) {
  setUp();
}

std::string LoginView::loginBridgeURL() {
  // The base comes from a build-time macro; the path and query are appended as written.
  return std::string(PV_DEVELOPMENT_WEB_BASE) + "/auth/bridge?p=mac";
}

void LoginView::setUp() {
  makeConstraints();
  // The button is a child of the view, so the connection ends with it.
  QObject::connect(button_, &QPushButton::clicked, this, [this] { openLoginBridge(); });
}

void LoginView::makeConstraints() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(button_, 0, Qt::AlignCenter);
}

void LoginView::openLoginBridge() {
  std::string address = loginBridgeURL();
  QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  // An address without a scheme or host opens nothing and leaves no sign-in pending.
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return;
  PendingSignIn::shared().begin();
  workspace_.openURL(address);
}

}  // namespace pv

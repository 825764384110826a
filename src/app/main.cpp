#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/CallbackArguments.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "platform/PostedKeys.h"
#include "platform/Services.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/SecretKeychain.h"
#include "platform/linux/URLSchemeRegistration.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11KeySynthesizer.h"
#include "platform/linux/X11KeyboardTap.h"
#include "platform/linux/X11Pasteboard.h"
#include "platform/linux/XdgAutostart.h"
#include "web/WebEngineSetup.h"

namespace {

std::string programPath(const char* argv0) {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return argv0;
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
  pv::hideCallbackArguments(argc, argv);
  pv::prepareWebEngine();

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pravik"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pravik"));
  QApplication::setApplicationVersion(QStringLiteral(PV_VERSION));
  // The program lives in the tray: closing the popover ends nothing.
  QApplication::setQuitOnLastWindowClosed(false);
  // A logout or a service stop ends it as Quit does.
  pv::QuitSignals quitSignals;

  QStringList arguments = QCoreApplication::arguments();
  pv::SingleInstance instance(pv::SingleInstance::defaultSocketPath());
  QString error;
  switch (instance.start(arguments, &error)) {
    case pv::SingleInstance::Role::handedOver:
      return 0;
    case pv::SingleInstance::Role::failed:
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    case pv::SingleInstance::Role::primary:
      if (!instance.isListening() && !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
      }
      break;
  }

  // So that the browser's sign-in callback reaches this program.
  if (auto registered = pv::registerURLScheme(programPath(argv[0])); !registered) {
    std::fprintf(stderr, "Failed to register the macpravik: handler: %s\n",
                 registered.message.c_str());
  }

  pv::QtMainQueue mainQueue;
  pv::SecretKeychain keychain;
  pv::X11Accessibility accessibility;
  pv::DesktopWorkspace workspace;
  pv::XdgAutostart loginItems(programPath(argv[0]));
  pv::services::setMainQueue(&mainQueue);
  pv::services::setKeychain(&keychain);
  pv::services::setAccessibility(&accessibility);
  pv::services::setWorkspace(&workspace);
  pv::services::setLoginItems(&loginItems);

  std::vector<std::string> processArguments;
  std::vector<std::string> urls;
  for (const QString& argument : arguments) {
    processArguments.push_back(argument.toStdString());
    if (processArguments.size() > 1 &&
        argument.startsWith(QStringLiteral("macpravik:"), Qt::CaseInsensitive)) {
      urls.push_back(argument.toStdString());
    }
  }

  // Before the delegate: its paste output writes back through them when it
  // goes. The pasteboard, going after it, hands the user's contents to the
  // clipboard manager.
  std::unique_ptr<pv::X11Pasteboard> pasteboard = pv::X11Pasteboard::create();
  // The tap leaves out the keys the synthesizer posts.
  auto postedKeys = std::make_shared<pv::PostedKeys>();
  std::unique_ptr<pv::X11KeySynthesizer> keys = pv::X11KeySynthesizer::create(postedKeys);
  pv::AppDelegate delegate(
      [postedKeys](pv::KeyboardTap::Callback callback, void* userInfo) {
        return pv::X11KeyboardTap::create(callback, userInfo, postedKeys);
      },
      processArguments);
  if (keys && pasteboard) delegate.usePasteOutput(*pasteboard, *keys);
  instance.onArguments = [&delegate](const QStringList& later) {
    delegate.handleLaterStart(later);
  };
  // The moved copy must find the socket free, or it would hand its start
  // to this ending process.
  delegate.moveToApplications->beforeRelaunch = [&instance] { instance.close(); };
  // It runs on after all: later starts reach it again.
  delegate.moveToApplications->relaunchFailed = [&instance, arguments] {
    QString error;
    instance.start(arguments, &error);
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
  };
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                   [&delegate] { delegate.applicationWillTerminate(); });
  QTimer::singleShot(0, &delegate, [&delegate, urls] {
    delegate.applicationDidFinishLaunching();
    // A start with a callback URL and no program running handles it itself.
    // The moved copy, started with the same URLs, handles them instead.
    if (!urls.empty() && !delegate.moveToApplications->hasRelaunched()) delegate.openURLs(urls);
  });
  int status = application.exec();

  pv::services::setLoginItems(nullptr);
  pv::services::setWorkspace(nullptr);
  pv::services::setAccessibility(nullptr);
  pv::services::setKeychain(nullptr);
  pv::services::setMainQueue(nullptr);
  return status;
}

#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QSystemTrayIcon>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MoveToApplications.h"
#include "app/Popover.h"
#include "expansion/AbbreviationWatcher.h"
#include "expansion/CopyFlow.h"
#include "expansion/PasteOutput.h"
#include "model/state/GlobalVariables.h"
#include "model/text/Observable.h"
#include "platform/KeyboardTap.h"
#include "platform/RealtimeDatabase.h"
#include "platform/Workspace.h"
#include "screen/input/VariableFormController.h"
#include "sync/LoginSync.h"
#include "web/EditorWebView.h"
#include "web/NoteVariableInputView.h"

class QWindow;

namespace pv {

// The application's delegate: the tray icon and its popover, the keyboard
// tap, the start-up order and the end of the program. The program has one,
// made in main; its members are the program's flows.
class AppDelegate : public QObject {
 public:
  static constexpr const char* kLaunchedAtLoginArgument = "--launchedAtLogin";
  static constexpr double kShowPopoverDelay = 0.15;
  static constexpr int kPopoverWidth = 500;
  static constexpr int kPopoverHeight = 420;

  // `arguments` are the process's own, the program's path first.
  AppDelegate(KeyboardTapFactory makeTap, std::vector<std::string> arguments);
  ~AppDelegate() override;

  // The one delegate of the process, or null.
  static AppDelegate* shared();

  std::unique_ptr<QSystemTrayIcon> statusItem;
  std::unique_ptr<Popover> popover;
  // Holds the keyboard tap (its eventTap) and is the tap callback's userInfo.
  AbbreviationWatcher abbreviationWatcher;
  // Nothing sets or reads it.
  std::shared_ptr<void> reachability;
  DisposeBag bag;
  // The sync after sign-in with the last sign-in state it saw and the
  // realtime-listener registrations; made with the cloud services.
  std::unique_ptr<LoginSync> loginSync;
  // The hidden editor.
  std::unique_ptr<EditorWebView> webView;
  // Nothing reads it.
  bool didDecideThisLaunch = false;
  // Nothing reads it.
  bool treatAsLoginLaunch = true;
  // Carries out the paste; none until the pasteboard and the key
  // synthesiser are given (usePasteOutput).
  std::unique_ptr<PasteOutput> pasteOutput;
  // The variable form: its view, and its window with the key monitor and
  // the window to go back to.
  std::unique_ptr<NoteVariableInputView> copyInputView;
  std::unique_ptr<VariableFormController> variableForm;
  // From the note to copy to the paste; none without a paste output.
  std::unique_ptr<CopyFlow> copyFlow;
  // The offer to move the bundle into an Applications folder, for this
  // process's program and arguments.
  std::unique_ptr<MoveToApplications> moveToApplications;

  // Framework messages.
  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  void openURLs(const std::vector<std::string>& urls);
  void togglePopover(QObject* sender);
  void windowDidBecomeKey();
  void windowDidResignKey();

  // What a later start of the program handed over: its URLs are opened;
  // a plain start brings the popover up.
  void handleLaterStart(const QStringList& arguments);

  // The pasteboard and keys the paste goes through; neither is owned.
  void usePasteOutput(Pasteboard& pasteboard, KeySynthesizer& keys);

  // Start-up steps and flows.
  virtual void bindStreams();
  virtual void createHiddenEditor();
  virtual void setUpStatusItem();
  virtual void setUpPopover();
  virtual void togglePopoverShown(QObject* sender);
  virtual void removeEventTap();
  virtual void decideLaunchPresentation(bool force);
  virtual void handleOpenURL(const std::string& url);
  virtual bool checkMoveToApplications();
  virtual std::filesystem::path applicationsDestination();
  virtual void installEventTap();
  virtual void configureCloudServices();
  void showPopoverAfterLaunch();
  void postWindowLifeCycle(GlobalVariables::WindowLifeCycle value);
  void expandNote(const NoteV3& note);
  // The sync after a sign-in, the end of the listeners after a sign-out.
  virtual void handleLoginState(bool isLoggedIn);
  static void ignoreEditorResult(const EditorWebView::Result& result);

  // Where the popover opens: the tray icon, or nothing when the tray tells
  // nothing of its place.
  QRect statusItemAnchor() const;
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  void focusWindowChanged(QWindow* window);

  std::vector<std::string> arguments_;
  // The sign-in state is followed without a copy flow (no paste output).
  bool followsLoginWithoutPaste_ = false;
  QPointer<QWindow> focusWindow_;
  bool observingWindows_ = false;
};

// Prints a line when the program may not watch and type keys.
void checkAccessibility();

}  // namespace pv

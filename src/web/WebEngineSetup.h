#pragma once

class QWebEngineProfile;

namespace pv {

// What QtWebEngine needs before the application object exists: a shared GL
// context, and no Chromium sandbox when running as root (it refuses to
// start otherwise). Call it first thing in main.
void prepareWebEngine();

// The one profile of every page of the program (editor, variable form,
// realtime client), so that they can share a renderer process. Kept in
// memory only: the pages store nothing on disk. Needs the application object.
QWebEngineProfile* sharedWebProfile();

}  // namespace pv

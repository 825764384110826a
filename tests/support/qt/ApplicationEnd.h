#pragma once

namespace pv::test {

// Ends the process's application object once every test has run, the way
// the program ends: quit (aboutToQuit, deferred deletions), then its
// destruction, which is what stops QtWebEngine's threads. Left running to
// the process's exit, those threads still draw while the libraries under
// them are being torn down, and the process crashes after its tests passed.
// Call it once the application object exists; later calls do nothing.
void endApplicationAfterTests();

}  // namespace pv::test

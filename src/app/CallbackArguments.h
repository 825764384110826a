#pragma once

namespace pv {

// Takes every macpravik: argument out of the process's command line, which
// every local user can read (ps, /proc/<pid>/cmdline) and which would show a
// callback's tokens for the program's whole life: its bytes there are
// overwritten and argv points at a copy in memory instead. Call it first
// thing in main, before anything reads argv.
void hideCallbackArguments(int argc, char** argv);

}  // namespace pv

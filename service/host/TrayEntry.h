// The whole of halvoran-tray's main(): the stand-alone service with its tray icon and message boxes on a
// display; without a reachable display or notification area, the foreground run of halvoran. Main
// thread, before any Qt application exists.
#pragma once

namespace hv::host {

// 0 on success, 1 when the service could not start (after its message), 2 for any command line other
// than none, --help or --version (no message).
int runHalvoranTray(int argc, char** argv);

} // namespace hv::host

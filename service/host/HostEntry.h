// The whole of halvoran's main(): reads the command line, picks the run mode and runs it inside a Qt
// core application. halvoran links no display library: a stand-alone run on a display becomes
// halvoran-tray (TrayLauncher) when that is installed. Main thread, before any Qt application exists.
#pragma once

namespace hv::host {

// The program's exit status: 0 on success, 1 when a mode refused or failed (after its message), 2 for a
// command line that names no mode (no message at all).
int runHalvoran(int argc, char** argv);

} // namespace hv::host

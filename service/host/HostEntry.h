// The whole of halvoran's main(): reads the command line, picks the run mode, creates the Qt
// application that mode needs and runs it. Main thread, before any Qt application exists.
#pragma once

namespace hv::host {

// The program's exit status: 0 on success, 1 when a mode refused or failed (after its message), 2 for a
// command line that names no mode (no message at all).
int runHalvoran(int argc, char** argv);

} // namespace hv::host

// Hands a stand-alone run on a display over to halvoran-tray, the program with the tray icon, which is
// packaged apart so that halvoran itself links no display library. Main thread, before any Qt
// application exists.
#pragma once

#include <QString>

namespace hv::host {

inline constexpr char kTrayProgramName[] = "halvoran-tray";

// The path of this process's own program file, links resolved; empty when the system does not say.
QString ownProgramPath();

// halvoran-tray in the folder of programPath when it is an executable file there, else empty. Only that
// folder is looked at: a program of that name elsewhere in PATH is not ours to run.
QString trayProgramBeside(const QString& programPath);

// Replaces this process with the tray program (no arguments, the same environment). Returns only when
// that failed, with the system's reason.
QString execTrayProgram(const QString& trayPath);

} // namespace hv::host

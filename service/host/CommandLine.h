// Reads halvoran's command line into the run mode it asks for. Pure function; any thread.
#pragma once

#include <QStringList>

namespace hv::host {

enum class RunMode {
    StandAlone, // no switch: tray icon, or the foreground without a display
    Install,    // -install
    Uninstall,  // -uninstall
    Service,    // -service
    Help,       // --help
    Version,    // --version
    Invalid     // anything else: end at once, no message
};

// args are the words after the program's name, as the system passed them. They are joined by one blank
// into the command line, which is lower-cased and compared as a whole: no blanks are removed, so a
// further word or a switch with a blank in it is not a switch.
RunMode parseCommandLine(const QStringList& args);

// Exit status for a command line that names no mode.
inline constexpr int kExitInvalidCommandLine = 2;

} // namespace hv::host

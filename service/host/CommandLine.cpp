#include "service/host/CommandLine.h"

namespace hv::host {

RunMode parseCommandLine(const QStringList& args)
{
    // No words at all is the stand-alone mode; one empty word ("") is a command line that was given but
    // names nothing, so it is not mistaken for the stand-alone mode.
    if (args.isEmpty())
        return RunMode::StandAlone;
    const QString line = args.join(QLatin1Char(' ')).toLower();
    if (line == QLatin1String("-install"))
        return RunMode::Install;
    if (line == QLatin1String("-uninstall"))
        return RunMode::Uninstall;
    if (line == QLatin1String("-service"))
        return RunMode::Service;
    if (line == QLatin1String("--help"))
        return RunMode::Help;
    if (line == QLatin1String("--version"))
        return RunMode::Version;
    return RunMode::Invalid;
}

} // namespace hv::host

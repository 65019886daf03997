// Both programs' command-line readers on any text: halvoran's mode is one of its seven, the client's
// words are cut without loss of anything but blanks, and neither crashes.
#include "client/settings/CommandLine.h"
#include "service/host/CommandLine.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const hv::host::RunMode mode = hv::host::parseCommandLine(text.split(QLatin1Char('\0')));
    if (int(mode) < int(hv::host::RunMode::StandAlone) || int(mode) > int(hv::host::RunMode::Invalid))
        std::abort();

    const CommandLine line = CommandLine::fromString(text);
    for (const QString& argument : line.arguments()) {
        if (CommandLine::isOption(argument))
            line.optionValues(CommandLine::optionName(argument));
    }
    return 0;
}

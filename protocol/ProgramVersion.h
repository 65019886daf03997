// The --version line of the command-line programs and the client: "NAME 1.0.12" (halvoran keeps its
// own "Halvoran v1.0.12", the text of its greeting).
#pragma once

#include "protocol/Version.h"

#include <cstdio>

namespace protocol {

inline void printProgramVersion(const char* program)
{
    std::printf("%s %d.%d.%d\n", program, kVersionMajor, kVersionMinor, kVersionRevision);
    std::fflush(stdout);
}

}  // namespace protocol

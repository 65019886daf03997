// Visitor numbers of a whole log for the table: the numbering restarts once and every dotted-address
// host is numbered in row order through modUserColor, so a host has one colour in every row whatever
// is painted first, and the diagram finds the same numbers. Main thread only.
#pragma once

#include "client/log/LogSnapshot.h"

#include <cstdint>
#include <vector>

// Number of the host of each of the `lineCount` lines from `firstLine` on, -1 for hosts that are not
// dotted addresses. Restarts the shared numbering (GetUserIndex with keep 0) at the first dotted host; a log
// without one leaves the numbering as it was.
std::vector<std::int32_t> NumberVisitors(const LogSnapshot& snapshot, qsizetype firstLine, qsizetype lineCount);

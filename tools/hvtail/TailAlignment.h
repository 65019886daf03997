// Finds which lines of a newly fetched tail are new since the previous fetch of the same log, by
// aligning the previous tail's end in the new one. Pure; any thread.
#pragma once

#include "client/log/LogSnapshot.h"

// The lines of a tail as hvtail prints them: every line of the snapshot, without the empty one after
// a final CR LF (an empty text has none).
qsizetype printableLines(const LogSnapshot& log);

struct TailAlignment {
    // False: the new tail does not continue the previous one (the log grew by more than a tail, or
    // was replaced or cut): every line of it is to be printed.
    bool continues = false;
    // The first line of the new tail that the previous one did not hold.
    qsizetype firstNewLine = 0;
    // The previous tail ended inside a line that was completed since: that line comes again, whole.
    bool lastLineCompleted = false;

    static TailAlignment align(const LogSnapshot& previous, const LogSnapshot& next);
};

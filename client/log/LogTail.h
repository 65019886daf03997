// What a received tail holds as the log file had it: whether its first line is the cut end of a longer
// line, and its true line count and size. The tail is the last N + 1 bytes of the file read on as
// lines, and arrives with every line ended by CR LF. Pure; any thread.
#pragma once

#include "client/log/LogSnapshot.h"

struct LogTailSummary {
    bool firstLineCut = false;   // the tail began inside its first line, which is then not counted
    qsizetype lines = 0;         // whole lines: no empty "line" after the last line end
    qint64 bytes = 0;            // bytes of those lines as the file holds them (one LF per line end)
};

// For a tail that came as text alone (the plain transfer); a negotiated transfer knows where in the file
// it began and is counted exactly (TailCopy::summary).
// `requested`: the tail length asked for (N). The file held at least N + 1 bytes when the text holds
// that many once each CR LF counts as one LF; then reading began inside a line (a tail that began
// just after a line end is taken as cut too: one whole line is left out, which is the safe side).
// The text no longer shows which line ends were CR LF in the file, so a log written with CR LF is
// counted one byte short per line: its size can read too small, and a tail that began inside its
// first line can pass for the whole file, the cut line then shown. Exact for LF and lone-CR logs.
LogTailSummary SummarizeTail(const LogSnapshot& snapshot, qint64 requested);

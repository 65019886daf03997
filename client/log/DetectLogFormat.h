// Which format a log is written in, from its first lines: every built-in format (and W3C with the
// columns of the log's first "#Fields:" line, wherever it is) is tried on up to the first 1,000
// non-empty lines, and the one that explains the most wins; on a tie the earlier of
// LogFormat::builtInNames. A log no format explains is taken as combined. Pure; any thread.
#pragma once

#include "client/log/LogFormat.h"

#include <QByteArrayView>

struct LogFormatGuess {
    LogFormatPtr format;    // never null
    int explained = 0;      // lines of those looked at that the format explains
    int looked = 0;         // non-empty lines looked at
};

inline constexpr int kDetectionLines = 1000;

LogFormatGuess DetectLogFormat(QByteArrayView text, int maxLines = kDetectionLines);

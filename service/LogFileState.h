// What the service remembers of the log between two change checks: which file it is (device and
// inode), how long it is and when it was last written. Plain value type; any thread.
#pragma once

#include <QtGlobal>

#include <optional>

struct LogFileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // modification time in nanoseconds since the epoch

    bool operator==(const LogFileState&) const = default;

    // The state of an open file descriptor, or nothing when it cannot be read.
    static std::optional<LogFileState> of(int fd);
};

// One client's log transfer: "\slg" opens the configured log through the path policy and fixes its
// tail, each acknowledgement asks for the next message ("logd " + chunk, then "log."). The session
// decides when; this class only knows what goes on the wire, so another wire form can replace it
// behind the same three calls. Owned by ClientSession; loop thread.
#pragma once

#include "service/LogFileState.h"
#include "service/LogTailStream.h"

#include <QByteArray>

#include <optional>

class PathPolicy;

class TailTransfer {
public:
    // Opens `logPath` through `policy` and fixes the tail of its last `tailLength` + 1 bytes. The
    // state of the file opened, or nothing when the policy refuses it (no transfer then runs).
    std::optional<LogFileState> start(const PathPolicy& policy, const QByteArray& logPath, qint32 tailLength);

    // The next message of the running transfer: a chunk, or the end after the last chunk (which
    // ends the transfer). Only while active().
    QByteArray nextMessage();

    bool active() const { return m_active; }
    // Drops a transfer in progress (its file is closed).
    void stop();

private:
    LogTailStream m_tail;
    bool m_active = false;
};

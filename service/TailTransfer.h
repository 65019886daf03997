// One client's log transfer: "\slg" hands it the configured log, opened through the path policy,
// and it fixes its tail; each acknowledgement asks for the next message ("logd " + chunk, then
// "log."). The session decides when; this class only knows what goes on the wire, so another wire form can replace it
// behind the same three calls. Owned by ClientSession; loop thread.
#pragma once

#include "base/UniqueFd.h"
#include "service/LogFileState.h"
#include "service/LogTailStream.h"

#include <QByteArray>

#include <optional>

class TailTransfer {
public:
    // Fixes the tail of the last `tailLength` + 1 bytes of the log open on `file`. The state of that
    // file, or nothing when there is none or it cannot be read (no transfer then runs).
    std::optional<LogFileState> start(UniqueFd file, qint32 tailLength);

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

// Reads the bytes [from, end) of an open log file in blocks, for negotiated transfers: the end is fixed
// when the reader opens, and a file that shrinks under it ends the read early. Owned by the service's
// session; loop thread (any single thread).
#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>

class RawTailReader {
public:
    void open(UniqueFd file, qint64 from, qint64 end);
    // The next block of at most `max` bytes; empty once everything was read (or the file shrank).
    QByteArray next(qsizetype max);
    bool atEnd() const { return !m_fd || m_pos >= m_end; }
    qint64 position() const { return m_pos; }
    void close() { m_fd.reset(); }

private:
    UniqueFd m_fd;
    qint64 m_pos = 0;
    qint64 m_end = 0;
};

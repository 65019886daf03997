/*
 * Hands out a fixed byte range block by block with pread, so the descriptor's own offset is
 * neither used nor moved.
 */
#include "service/RawTailReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void RawTailReader::open(UniqueFd file, qint64 from, qint64 end)
{
    m_fd = std::move(file);
    m_pos = from;
    m_end = end;
    if (m_fd)
        ::posix_fadvise(m_fd.get(), m_pos, m_end - m_pos, POSIX_FADV_SEQUENTIAL);
}

QByteArray RawTailReader::next(qsizetype max)
{
    if (atEnd())
        return QByteArray();
    // With 100 bytes left and a max of 64, the blocks are 64 and 36 bytes.
    const qsizetype want = qsizetype(qMin<qint64>(max, m_end - m_pos));
    QByteArray block(want, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < want) {
        const ssize_t n = ::pread(m_fd.get(), block.data() + got, std::size_t(want - got), m_pos + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    m_pos += got;
    if (got < want) {
        // Shrunk or failed under us: the transfer ends with what was read.
        block.truncate(got);
        // Makes atEnd() true although m_pos is still below m_end.
        m_fd.reset();
    }
    return block;
}

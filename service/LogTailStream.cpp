#include "service/LogTailStream.h"

#include "protocol/Protocol.h"
#include "service/PathPolicy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Large enough that system calls are few, small enough that memory stays flat.
constexpr qsizetype kBlockSize = 256 * 1024;
}

LogTailStream::LogTailStream() = default;

LogTailStream::~LogTailStream()
{
    close();
}

bool LogTailStream::open(const QByteArray& canonicalPath, qint64 tailLength)
{
    close();
    const int fd = PathPolicy::openRegular(canonicalPath);
    return fd >= 0 && openDescriptor(fd, tailLength);
}

bool LogTailStream::openDescriptor(int fd, qint64 tailLength)
{
    close();
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || tailLength < 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_fd = fd;
    m_end = st.st_size;
    // The read starts N + 1 bytes before the end; N at or beyond the length means the whole file.
    m_pos = tailLength >= m_end ? 0 : m_end - tailLength - 1;
    ::posix_fadvise(m_fd, m_pos, m_end - m_pos, POSIX_FADV_SEQUENTIAL);
    if (!m_block)
        m_block.reset(new char[kBlockSize]);
    m_out.reserve(kBlockSize + kBlockSize / 2 + protocol::kChunkSize);
    return true;
}

void LogTailStream::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pos = m_end = 0;
    m_inputDone = m_finished = m_pendingCr = false;
    m_atLineStart = true;
    m_out.clear();
    m_outPos = 0;
}

QByteArray LogTailStream::nextChunk()
{
    if (m_finished)
        return QByteArray();
    if (m_out.size() - m_outPos < protocol::kChunkSize)
        fill();
    const qsizetype available = m_out.size() - m_outPos;
    const qsizetype take = qMin<qsizetype>(available, protocol::kChunkSize);
    QByteArray chunk(m_out.constData() + m_outPos, take);
    m_outPos += take;
    if (take < protocol::kChunkSize) {
        m_finished = true;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    return chunk;
}

void LogTailStream::fill()
{
    // What is left is under one chunk, so moving it to the front costs little.
    m_out.remove(0, m_outPos);
    m_outPos = 0;
    while (m_out.size() < protocol::kChunkSize && !m_inputDone) {
        if (m_fd < 0 || m_pos >= m_end) {
            finishInput();
            break;
        }
        const qsizetype want = qMin<qint64>(kBlockSize, m_end - m_pos);
        ssize_t got;
        do {
            got = ::pread(m_fd, m_block.get(), want, m_pos);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // The file shrank (rotated) or failed under us: the tail ends with what was read.
            finishInput();
            break;
        }
        encode(m_block.get(), got);
        m_pos += got;
    }
}

void LogTailStream::encode(const char* data, qsizetype size)
{
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (*p == '\n') {
                m_out.append(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);
                m_atLineStart = true;
                ++p;
                continue;
            }
            m_out.append('\r');
        }
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) {
            const char* segEnd = end;
            if (segEnd[-1] == '\r') {
                --segEnd;  // may be the first half of a CR LF split across blocks
                m_pendingCr = true;
            }
            m_out.append(p, segEnd - p);
            m_atLineStart = false;
            break;
        }
        const char* lineEnd = (nl > p && nl[-1] == '\r') ? nl - 1 : nl;
        m_out.append(p, lineEnd - p);
        m_out.append(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);
        m_atLineStart = true;
        p = nl + 1;
    }
}

void LogTailStream::finishInput()
{
    m_inputDone = true;
    if (m_pendingCr) {
        m_out.append('\r');
        m_pendingCr = false;
    }
    // A last line without a line break ends with the marker like every other.
    if (!m_atLineStart) {
        m_out.append(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);
        m_atLineStart = true;
    }
}

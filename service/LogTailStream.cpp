#include "service/LogTailStream.h"

#include "protocol/Protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

LogTailStream::LogTailStream() = default;

LogTailStream::~LogTailStream()
{
    close();
}

bool LogTailStream::open(const QByteArray& path, qint64 tailLength)
{
    // O_NONBLOCK: a FIFO or device named here must not make the open wait.
    return open(UniqueFd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)), tailLength);
}

bool LogTailStream::open(UniqueFd file, qint64 tailLength)
{
    close();
    struct stat st{};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || tailLength < 0)
        return false;
    m_fd = std::move(file);
    m_end = st.st_size;
    // The read starts N + 1 bytes before the end; N at or beyond the length means the whole file.
    m_pos = tailLength >= m_end ? 0 : m_end - tailLength - 1;
    ::posix_fadvise(m_fd.get(), m_pos, m_end - m_pos, POSIX_FADV_SEQUENTIAL);
    if (!m_block)
        m_block.reset(new char[kBlockSize]);
    m_out.reserve(kBlockSize + kBlockSize / 2 + protocol::kChunkSize);
    return true;
}

void LogTailStream::close()
{
    m_fd.reset();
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
        m_fd.reset();
    }
    return chunk;
}

void LogTailStream::fill()
{
    // What is left is under one chunk, so moving it to the front costs little.
    m_out.remove(0, m_outPos);
    m_outPos = 0;
    while (m_out.size() < protocol::kChunkSize && !m_inputDone) {
        if (!m_fd || m_pos >= m_end) {
            finishInput();
            break;
        }
        const qsizetype want = qMin<qint64>(kBlockSize, m_end - m_pos);
        ssize_t got;
        do {
            got = ::pread(m_fd.get(), m_block.get(), want, m_pos);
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
    // A CR that ended the previous block has ended its line already; its LF belongs to it.
    if (m_pendingCr && p < end) {
        m_pendingCr = false;
        if (*p == '\n')
            ++p;
    }
    while (p < end) {
        // A line ends at CR LF, at LF, or at a CR alone, so the text never holds a CR.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* lineEnd = nl ? nl : end;
        if (const char* cr = static_cast<const char*>(std::memchr(p, '\r', lineEnd - p)))
            lineEnd = cr;
        m_out.append(p, lineEnd - p);
        if (lineEnd == end) {
            m_atLineStart = false;
            break;
        }
        m_out.append(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);
        m_atLineStart = true;
        p = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (p == end)
                m_pendingCr = true;  // its LF, if any, comes with the next block
            else if (*p == '\n')
                ++p;
        }
    }
}

void LogTailStream::finishInput()
{
    m_inputDone = true;
    m_pendingCr = false;
    // A last line without a line break ends with the marker like every other.
    if (!m_atLineStart) {
        m_out.append(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);
        m_atLineStart = true;
    }
}

#include "client/connection/TailCopy.h"

#include <algorithm>
#include <cstring>

namespace {

// Room made at once for a whole tail: its announced length, as far as a service can be trusted with it.
constexpr qint64 kMostReserved = 256 * 1024 * 1024;

}  // namespace

protocol::FetchRequest TailCopy::nextFetch(bool sinceGranted, bool follow) const
{
    if (!sinceGranted || !m_valid || m_inTransfer)
        return {};
    protocol::FetchRequest request{true, m_end, m_identity};
    if (follow) {
        request.sumLength = m_rawTail.size();
        request.sum = protocol::checksum(m_rawTail);
    }
    return request;
}

void TailCopy::reset()
{
    const bool keep = m_keepText;
    const qint64 limit = m_lineLimit;
    *this = TailCopy(keep);
    m_lineLimit = limit;
}

bool TailCopy::begin(const protocol::TransferHeader& header)
{
    m_change = LogChange{};
    m_droppedLines = 0;
    if (header.added) {
        // The identity may read differently now (it covers more of a file that has grown); the
        // service has checked the one the fetch named.
        if (!m_valid || header.from != m_end || header.first < m_headerFirst) {
            reset();
            return false;
        }
        if (m_keepText) {
            if (m_syntheticEnd)
                m_text.chop(2);  // the line goes on
            m_syntheticEnd = false;
            const qsizetype before = m_text.size();
            if (header.first >= m_end) {
                // Everything held is older than the new tail: the copy starts afresh at `first`.
                m_text.removeFront(m_text.size());
                m_endSizes.clear();
                m_lineEnds.reset();
                m_first = header.first;
                m_frontWhole = false;
            } else if (header.first > m_first) {
                cutFront(header.first);
            }
            m_change.added = true;
            m_change.droppedBytes = before - m_text.size();
            m_change.keptBytes = m_text.size();
        }
    } else {
        m_syntheticEnd = false;
        m_endSizes.clear();
        m_lineEnds.reset();
        m_rawTail.clear();
        // The text is a little longer than the bytes (LF ends become CR LF): room for that too, so the
        // last pieces do not move the whole text.
        const qint64 length = m_keepText ? qMin<qint64>(header.end - header.from, kMostReserved) : 0;
        m_text.clear(qsizetype(m_keepText ? length + length / 32 + 2 * protocol::kMaxDataBody : 0));
    }
    m_header = header;
    if (!header.added) {
        m_first = header.first;
        m_frontWhole = false;
    }
    m_headerFirst = header.first;
    m_end = header.from;
    m_identity = header.identity;
    m_valid = false;
    m_inTransfer = true;
    return true;
}

// Drops the copy's bytes before file offset `first`, as a full fetch starting there would read them:
// a cut inside a line keeps the rest of the line; a cut inside a line end keeps that end alone, which
// reads as one empty line (a fetch starting on an LF or CR sees it end an empty line).
void TailCopy::cutFront(qint64 first)
{
    qint64 raw = m_first;
    qsizetype text = 0;
    std::size_t line = 0;
    const char* const data = m_text.data();
    while (raw < first && line < m_endSizes.size()) {
        const void* cr = std::memchr(data + text, '\r', std::size_t(m_text.size() - text));
        const qsizetype content = static_cast<const char*>(cr) - (data + text);
        if (first < raw + content) {
            text += qsizetype(first - raw);
            raw = first;
            break;
        }
        if (first < raw + content + m_endSizes[line]) {
            // Only the LF of a CR LF stays: the line end stands for one byte now.
            m_endSizes[line] = quint8(raw + content + m_endSizes[line] - first);
            text += content;
            raw = first;
            break;
        }
        raw += content + m_endSizes[line];
        text += content + 2;
        ++line;
    }
    if (raw < first)  // inside the unfinished last line
        text += qsizetype(first - raw);
    m_text.removeFront(text);
    m_endSizes.erase(m_endSizes.begin(), m_endSizes.begin() + std::ptrdiff_t(line));
    m_first = first;
    m_frontWhole = false;
    // Nothing is left: the next bytes are read afresh, and an LF among them no longer ends a CR the
    // copy has dropped.
    if (first >= m_end)
        m_lineEnds.reset();
}

bool TailCopy::add(qint64 offset, QByteArrayView raw, QByteArray* piece)
{
    if (!m_inTransfer || offset != m_end || raw.size() > m_header.end - m_end) {
        reset();
        return false;
    }
    const qint64 offsetBefore = m_end;
    m_end += raw.size();
    // The last raw bytes, which the next fetch's checksum names.
    if (raw.size() >= protocol::kMaxSumLength) {
        m_rawTail = raw.last(protocol::kMaxSumLength).toByteArray();
    } else {
        m_rawTail.append(raw);
        if (m_rawTail.size() > protocol::kMaxSumLength)
            m_rawTail.remove(0, m_rawTail.size() - protocol::kMaxSumLength);
    }
    if (m_keepText) {
        // Bytes before the copy's first (the follow stream brought more than a tail) are not kept.
        if (offsetBefore < m_first)
            raw = raw.sliced(qsizetype(qMin<qint64>(raw.size(), m_first - offsetBefore)));
        m_piece.resize(0);
        m_lineEnds.append(raw, m_piece, &m_endSizes);
        m_text.append(m_piece);
        if (piece)
            piece->append(m_piece);
        // A quarter of the limit at a time, so each line is walked over a bounded number of times.
        const std::size_t limit = std::size_t(m_lineLimit);
        if (m_lineLimit > 0 && m_endSizes.size() > limit + limit / 4)
            dropOldestLines(m_endSizes.size() - limit);
    } else if (piece) {
        m_lineEnds.append(raw, *piece);
    } else {
        QByteArray scratch;
        m_lineEnds.append(raw, scratch);
    }
    return true;
}

// The line limit: the copy's first `count` lines go (each ends with CR LF in the text and stands for
// its content and its end's raw bytes in the file). What the transfer's change keeps of the previous
// text shrinks by as much.
void TailCopy::dropOldestLines(std::size_t count)
{
    const char* const data = m_text.data();
    const qsizetype size = m_text.size();
    qsizetype text = 0;
    qint64 raw = 0;
    for (std::size_t line = 0; line < count; ++line) {
        // Every CR of the text begins a line end.
        const char* cr = static_cast<const char*>(std::memchr(data + text, '\r', std::size_t(size - text)));
        const qsizetype content = cr - (data + text);
        raw += content + m_endSizes[line];
        text += content + 2;
    }
    m_text.removeFront(text);
    m_endSizes.erase(m_endSizes.begin(), m_endSizes.begin() + std::ptrdiff_t(count));
    m_first += raw;
    m_frontWhole = true;
    m_droppedLines += qint64(count);
    if (m_change.added) {
        const qsizetype fromKept = std::min(text, m_change.keptBytes);
        m_change.droppedBytes += fromKept;
        m_change.keptBytes -= fromKept;
    }
}

bool TailCopy::finish(qint64 end)
{
    if (!m_inTransfer || end != m_end) {
        reset();
        return false;
    }
    m_inTransfer = false;
    m_valid = true;
    if (m_keepText) {
        // An unfinished last line ends like the others, as in a full fetch; the next added bytes take
        // that end away again.
        if (m_lineEnds.inLine()) {
            m_text.append(QByteArrayView("\r\n", 2));
            m_syntheticEnd = true;
        }
        // The kept lines' starts come from the previous snapshot: only the new bytes are read.
        std::shared_ptr<const TextBlock> owner;
        const QByteArrayView text = m_text.share(&owner);
        // Every CR LF of the text is a line end the copy counted (the one added above aside).
        const qsizetype lines = qsizetype(m_endSizes.size()) + 2;
        m_snapshot = m_change.added ? LogSnapshot::fromShared(std::move(owner), text, m_snapshot.get(),
                                                              m_change.droppedBytes, m_change.keptBytes, lines)
                                    : LogSnapshot::fromShared(std::move(owner), text, nullptr, 0, 0, lines);
        if (m_change.added)
            m_change.firstChangedLine = m_snapshot->lineAt(m_change.keptBytes);
        summarize();
    }
    return true;
}

// A copy that does not start at the file's start began one byte before the N asked for: its first
// line is cut (or, when that byte was a line end, an empty remnant) and is left out.
void TailCopy::summarize()
{
    m_summary = LogTailSummary{};
    const LogSnapshot& log = *m_snapshot;
    if (log.text().isEmpty())
        return;
    m_summary.lines = log.lineCount() - (log.text().endsWith("\r\n") ? 1 : 0);
    m_summary.bytes = m_end - m_first;
    if (m_first > 0 && m_summary.lines > 0 && !m_frontWhole) {
        m_summary.firstLineCut = true;
        m_summary.lines -= 1;
        // An unfinished only line has no end of its own (its CR LF was added here).
        m_summary.bytes -= qint64(log.line(0).size()) + (m_endSizes.empty() ? 0 : m_endSizes.front());
    }
}

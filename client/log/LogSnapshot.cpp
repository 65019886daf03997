#include "client/log/LogSnapshot.h"

#include "protocol/LineBreakMarker.h"

#include <algorithm>
#include <cstring>

void LogSnapshot::decodeMarkers(QByteArray& text)
{
    if (text.size() < protocol::lineBreakMarker().size())
        return;
    text.truncate(protocol::decodeLineBreakMarkers(text.data(), text.size()));  // detaches once, if shared
}

LogSnapshot::LogSnapshot(QByteArray text)
    : m_text(std::move(text))
{
    // One pass over the text: counting the lines first to size the list would read a large log twice
    // (byte by byte), which costs more than the list's few moves as it grows.
    m_lineStarts.push_back(0);
    findLineStarts(0);
    m_lineStarts.shrinkToFit();
}

LogSnapshot::LogSnapshot(std::shared_ptr<const TextBlock> owner, QByteArrayView text, const LogSnapshot* previous,
                         qsizetype droppedBytes, qsizetype keptBytes, qsizetype lines)
    : m_owner(std::move(owner))
    , m_text(QByteArray::fromRawData(text.data(), text.size()))
{
    // Room for every line at once: growing by doubling would hold the starts up to three times over.
    if (lines > 0)
        m_lineStarts.reserve(lines);
    m_lineStarts.push_back(0);
    if (!previous || droppedBytes < 0 || keptBytes < 0 || droppedBytes + keptBytes > previous->m_text.size()
        || keptBytes > m_text.size()) {
        findLineStarts(0);
        return;
    }
    // A start at kept offset p (p >= 2) has its CR LF among the kept bytes, which read the same here.
    const LineStarts& old = previous->m_lineStarts;
    const qsizetype first = old.countUpTo(droppedBytes + 1);
    const qsizetype last = old.countUpTo(droppedBytes + keptBytes);
    if (lines <= 0)
        m_lineStarts.reserve(last - first + 1024);
    for (qsizetype i = first; i < last; ++i)
        m_lineStarts.push_back(old[i] - droppedBytes);
    findLineStarts(keptBytes);
}

void LogSnapshot::findLineStarts(qsizetype from)
{
    // Every LF that follows a CR ends a line; memchr finds the LFs far faster than a pair search.
    const char* const data = m_text.constData();
    const std::size_t size = std::size_t(m_text.size());
    std::size_t at = std::size_t(std::max<qsizetype>(from, 0));
    PagesBehind pages(*this, qsizetype(at));
    while (at < size) {
        pages.reached(qsizetype(at));
        const void* hit = std::memchr(data + at, '\n', size - at);
        if (!hit)
            break;
        const std::size_t lf = std::size_t(static_cast<const char*>(hit) - data);
        if (lf > 0 && data[lf - 1] == '\r')
            m_lineStarts.push_back(qsizetype(lf + 1));
        at = lf + 1;
    }
}

std::shared_ptr<const LogSnapshot> LogSnapshot::fromReceived(QByteArray received)
{
    decodeMarkers(received);
    return fromText(std::move(received));
}

std::shared_ptr<const LogSnapshot> LogSnapshot::fromText(QByteArray text)
{
    return std::shared_ptr<const LogSnapshot>(new LogSnapshot(std::move(text)));
}

std::shared_ptr<const LogSnapshot> LogSnapshot::fromShared(std::shared_ptr<const TextBlock> owner, QByteArrayView text,
                                                         const LogSnapshot* previous, qsizetype droppedBytes,
                                                         qsizetype keptBytes, qsizetype lines)
{
    return std::shared_ptr<const LogSnapshot>(
        new LogSnapshot(std::move(owner), text, previous, droppedBytes, keptBytes, lines));
}

std::shared_ptr<const LogSnapshot> LogSnapshot::empty()
{
    static const std::shared_ptr<const LogSnapshot> none = fromText(QByteArray());
    return none;
}

void LogSnapshot::dropPages(qsizetype from, qsizetype to) const
{
    if (!m_owner || !m_owner->inFile())
        return;
    const qsizetype base = m_text.constData() - m_owner->data();
    m_owner->dropPages(base + std::max<qsizetype>(from, 0), base + std::min(to, m_text.size()));
}

QByteArrayView LogSnapshot::line(qsizetype index) const
{
    const qsizetype start = lineStart(index);
    const bool last = index + 1 >= lineCount();
    const qsizetype end = last ? m_text.size() : lineStart(index + 1) - 2;
    return QByteArrayView(m_text.constData() + start, end - start);
}

qsizetype LogSnapshot::lineAt(qsizetype offset) const
{
    return m_lineStarts.countUpTo(offset) - 1;
}

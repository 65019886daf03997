#include "client/log/LogSnapshot.h"

#include "protocol/Protocol.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The marker's first byte is rare in access logs, so memchr for it skips most of the text.
constexpr char kMarkerFirst = protocol::kLineBreakMarker[0];
constexpr std::string_view kMarker(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);

}  // namespace

void LogSnapshot::decodeMarkers(QByteArray& text)
{
    const qsizetype size = text.size();
    if (size < qsizetype(kMarker.size()))
        return;
    char* const data = text.data();  // detaches once, if shared
    qsizetype read = 0;
    qsizetype write = 0;
    while (read < size) {
        const void* hit = std::memchr(data + read, kMarkerFirst, std::size_t(size - read));
        const qsizetype at = hit ? static_cast<const char*>(hit) - data : size;
        if (write != read)
            std::memmove(data + write, data + read, std::size_t(at - read));
        write += at - read;
        read = at;
        if (read >= size)
            break;
        if (size - read >= qsizetype(kMarker.size())
            && std::string_view(data + read, kMarker.size()) == kMarker) {
            data[write++] = '\r';
            data[write++] = '\n';
            read += qsizetype(kMarker.size());
        } else {
            data[write++] = data[read++];
        }
    }
    text.truncate(write);
}

LogSnapshot::LogSnapshot(QByteArray text)
    : m_text(std::move(text))
{
    // One pass over the text: counting the lines first to size the list would read a large log twice
    // (byte by byte), which costs more than the list's few moves as it grows.
    m_lineStarts.push_back(0);
    findLineStarts(0);
    m_lineStarts.shrink_to_fit();
}

LogSnapshot::LogSnapshot(std::shared_ptr<const char[]> owner, QByteArrayView text, const LogSnapshot* previous,
                         qsizetype droppedBytes, qsizetype keptBytes)
    : m_owner(std::move(owner))
    , m_text(QByteArray::fromRawData(text.data(), text.size()))
{
    m_lineStarts.push_back(0);
    if (!previous || droppedBytes < 0 || keptBytes < 0 || droppedBytes + keptBytes > previous->m_text.size()
        || keptBytes > m_text.size()) {
        findLineStarts(0);
        return;
    }
    // A start at kept offset p (p >= 2) has its CR LF among the kept bytes, which read the same here.
    const auto& old = previous->m_lineStarts;
    const auto first = std::upper_bound(old.begin(), old.end(), droppedBytes + 1);
    const auto last = std::upper_bound(first, old.end(), droppedBytes + keptBytes);
    m_lineStarts.reserve(std::size_t(last - first) + 1024);
    for (auto it = first; it != last; ++it)
        m_lineStarts.push_back(*it - droppedBytes);
    findLineStarts(keptBytes);
}

void LogSnapshot::findLineStarts(qsizetype from)
{
    // Every LF that follows a CR ends a line; memchr finds the LFs far faster than a pair search.
    const char* const data = m_text.constData();
    const std::size_t size = std::size_t(m_text.size());
    std::size_t at = std::size_t(std::max<qsizetype>(from, 0));
    while (at < size) {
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

std::shared_ptr<const LogSnapshot> LogSnapshot::fromShared(std::shared_ptr<const char[]> owner, QByteArrayView text,
                                                         const LogSnapshot* previous, qsizetype droppedBytes,
                                                         qsizetype keptBytes)
{
    return std::shared_ptr<const LogSnapshot>(new LogSnapshot(std::move(owner), text, previous, droppedBytes, keptBytes));
}

std::shared_ptr<const LogSnapshot> LogSnapshot::empty()
{
    static const std::shared_ptr<const LogSnapshot> none = fromText(QByteArray());
    return none;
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
    const auto next = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    return qsizetype(next - m_lineStarts.begin()) - 1;
}

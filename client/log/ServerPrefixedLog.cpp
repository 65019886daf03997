/*
 * Splits a log whose lines begin with a server's name into a text without the names and a list
 * with one server number for each line, and keeps the two in step as the source's tail moves. A
 * new tail comes in through take(), which either carries on from the last one or falls back to
 * rebuild(); both add lines through addLines() and hand out the result through publish(). Byte
 * offsets of the source don't hold in the shown text, which lacks the names, so lines that leave
 * the front are matched by counting them.
 */
#include "client/log/ServerPrefixedLog.h"

#include "client/log/LogIndex.h"

#include <algorithm>

namespace {

const QByteArrayView kLineEnd("\r\n");
constexpr qsizetype kLongestName = 255;

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
        || c == '_' || c == ':' || c == '[' || c == ']';
}

// The offset just after the last line end, or 0 when there is none: "ab\r\ncd" gives 4, so the
// unfinished "cd" waits.
qsizetype wholeLinesEnd(QByteArrayView text)
{
    const qsizetype at = text.lastIndexOf(kLineEnd);
    return at < 0 ? 0 : at + 2;
}

} // namespace

ServerPrefixedLog::ServerPrefixedLog()
{
    clear();
}

QByteArrayView ServerPrefixedLog::nameOf(QByteArrayView line)
{
    // One more than the longest name, so a tab at index 255 still ends a name of 255 characters. A
    // line that begins with a tab gives an empty view, which callers take as no name.
    const qsizetype limit = std::min(line.size(), kLongestName + 1);
    for (qsizetype i = 0; i < limit; ++i) {
        if (line[i] == '\t')
            return line.first(i);
        if (!isNameChar(line[i]))
            return {};
    }
    return {};
}

bool ServerPrefixedLog::looksPrefixed(QByteArrayView text)
{
    int looked = 0;
    int named = 0;
    for (qsizetype at = 0; at < text.size() && looked < 1000;) {
        qsizetype end = text.indexOf(kLineEnd, at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(at, end - at);
        if (!line.isEmpty()) {
            ++looked;
            named += nameOf(line).isEmpty() ? 0 : 1;
        }
        at = end + 2;
    }
    // Exactly half is not enough: 1 named line of 2 gives 2 > 2, which is false.
    return looked > 0 && named * 2 > looked;
}

void ServerPrefixedLog::clear()
{
    m_source.reset();
    m_taken = 0;
    m_skipped = 0;
    m_text.clear();
    m_lines.clear();
    m_linesFront = 0;
    m_names.clear();
    m_numbers.clear();
    m_counts.clear();
    publish(false, 0, 0);
}

// A number is the index into both m_names and m_counts, so the two must grow together. Numbers
// follow the order in which names first appear and stay until the next rebuild or clear, even when
// a server's last line has gone.
int ServerPrefixedLog::serverNumber(QByteArrayView name)
{
    const QByteArray key = name.toByteArray();
    const auto found = m_numbers.constFind(key);
    if (found != m_numbers.constEnd())
        return found.value();
    if (int(m_names.size()) >= LineServers::kMostServers)
        return LineServers::kNone;
    const int number = int(m_names.size());
    m_names.push_back(key);
    m_counts.push_back(0);
    m_numbers.insert(key, number);
    return number;
}

// The text must be empty or end with a line end, which both callers ensure through
// wholeLinesEnd(). "web1\tGET /\r\n" adds "GET /\r\n" to the text and the number of web1 to
// m_lines.
void ServerPrefixedLog::addLines(QByteArrayView text)
{
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = text.indexOf(kLineEnd, at);   // whole lines only
        const QByteArrayView line = text.sliced(at, end - at);
        const QByteArrayView name = nameOf(line);
        const int number = name.isEmpty() ? LineServers::kNone : serverNumber(name);
        // A name beyond the most servers keeps its line whole, as a line without one.
        const QByteArrayView kept = name.isEmpty() || number == LineServers::kNone ? line : line.sliced(name.size() + 1);
        m_text.append(kept);
        m_text.append(kLineEnd);
        m_lines.push_back(std::uint8_t(number));
        if (number != LineServers::kNone)
            ++m_counts[std::size_t(number)];
        at = end + 2;
    }
}

ServerPrefixedLog::Update ServerPrefixedLog::take(LogSnapshotPtr log, bool firstLineCut, bool appended,
                                                  qsizetype droppedBytes, qsizetype keptBytes)
{
    // The old source is held until the end of the call, because its front is read below to count
    // the lines that went.
    const LogSnapshotPtr previous = std::exchange(m_source, log ? std::move(log) : LogSnapshot::empty());
    const QByteArrayView text(m_source->text());
    if (!previous)
        return rebuild(firstLineCut);
    if (!appended) {
        droppedBytes = LogIndex::appendShift(*previous, *m_source);
        keptBytes = previous->text().size() - droppedBytes;
    }
    // The same place in the new text. With 100 of 110 bytes taken and 30 dropped, reading goes on
    // at 70, so the 10 bytes of the unfinished line are read again with what follows them.
    const qsizetype from = m_taken - droppedBytes;
    if (droppedBytes < 0 || from < 0 || from > keptBytes || from > text.size())
        return rebuild(firstLineCut);
    // The source's front lines that went take their shown lines with them.
    qsizetype goneLines = 0;
    const QByteArrayView gone = QByteArrayView(previous->text()).first(droppedBytes);
    for (qsizetype at = gone.indexOf(kLineEnd); at >= 0; at = gone.indexOf(kLineEnd, at + 2))
        ++goneLines;
    // A skipped first line has no shown line, so it is paid off first: with 3 lines gone and 1
    // skipped, only 2 shown lines leave.
    const qsizetype skippedGone = std::min(goneLines, m_skipped);
    m_skipped -= skippedGone;
    goneLines -= skippedGone;
    const QByteArrayView shown = m_text.view();
    qsizetype cut = 0;
    for (qsizetype i = 0; i < goneLines && m_linesFront < m_lines.size(); ++i) {
        const qsizetype at = shown.indexOf(kLineEnd, cut);
        if (at < 0)
            break;
        cut = at + 2;
        const std::uint8_t number = m_lines[m_linesFront++];
        if (number != LineServers::kNone)
            --m_counts[number];
    }
    const qsizetype before = m_text.size();
    m_text.removeFront(cut);
    // Erasing only when over half the entries are dead moves fewer entries than it removes, which
    // keeps the cost per line constant.
    if (m_linesFront > m_lines.size() / 2) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(m_linesFront));
        m_linesFront = 0;
    }
    // Not before `from`: if the drop ended between "\r" and "\n", `from` is 1 while the whole
    // lines may end at 0.
    const qsizetype end = std::max(from, wholeLinesEnd(text));
    m_taken = end;
    addLines(text.sliced(from, end - from));
    if (cut == 0 && end == from)
        return {};
    return publish(true, cut, before - cut);
}

ServerPrefixedLog::Update ServerPrefixedLog::rebuild(bool firstLineCut)
{
    const QByteArrayView text(m_source->text());
    m_text.clear(text.size());
    m_lines.clear();
    m_linesFront = 0;
    m_names.clear();
    m_numbers.clear();
    m_counts.clear();
    m_taken = wholeLinesEnd(text);
    qsizetype from = 0;
    m_skipped = 0;
    // A positive m_taken means there is a line end, so the search below finds one.
    if (firstLineCut && m_taken > 0) {
        from = text.indexOf(kLineEnd) + 2;
        m_skipped = 1;
    }
    addLines(text.sliced(from, m_taken - from));
    return publish(false, 0, 0);
}

ServerPrefixedLog::Update ServerPrefixedLog::publish(bool appended, qsizetype droppedBytes, qsizetype keptBytes)
{
    std::shared_ptr<const TextBlock> owner;
    const QByteArrayView text = m_text.share(&owner);
    m_snapshot = LogSnapshot::fromShared(std::move(owner), text, appended ? m_snapshot.get() : nullptr,
                                         droppedBytes, keptBytes);
    // Copied from m_linesFront on, so that the first entry belongs to the first shown line.
    m_servers = std::make_shared<const LineServers>(
        m_names, std::vector<std::uint8_t>(m_lines.begin() + std::ptrdiff_t(m_linesFront), m_lines.end()), m_counts);
    return Update{true, appended, droppedBytes, keptBytes};
}

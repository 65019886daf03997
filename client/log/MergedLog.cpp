/*
 * Merges the logs of several servers into one text and keeps, for each merged line, the number of
 * the server it came from. take() appends a server's new whole lines when its log continues the
 * one held; otherwise rebuild() merges all logs anew by request time. Both paths end in publish(),
 * which replaces the snapshot and the line-to-server list together. m_lines, m_counts and m_text
 * describe the same lines and must change in step; entries of m_lines before m_linesFront belong
 * to lines already dropped.
 */
#include "client/log/MergedLog.h"

#include "client/log/DetectLogFormat.h"
#include "client/log/LogIndex.h"
#include "client/log/LogTime.h"

#include <algorithm>
#include <cstring>

namespace {

const QByteArrayView kLineEnd("\r\n");

// Bytes of `text` up to and with its last line break: the whole lines.
qsizetype wholeLinesEnd(QByteArrayView text)
{
    const qsizetype at = text.lastIndexOf(kLineEnd);
    return at < 0 ? 0 : at + 2;
}

qsizetype countLineEnds(QByteArrayView text)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(kLineEnd); at >= 0; at = text.indexOf(kLineEnd, at + 2))
        ++count;
    return count;
}

} // namespace

MergedLog::MergedLog()
    : m_snapshot(LogSnapshot::empty())
    , m_servers(std::make_shared<const LineServers>(std::vector<QByteArray>(), std::vector<std::uint8_t>(),
                                                    std::vector<qsizetype>()))
{
}

// Names past kMostServers are left out, since a line holds its server number in one byte. Every
// log held so far is let go, so the merged text starts empty.
void MergedLog::setServers(std::vector<QByteArray> names)
{
    names.resize(std::min<std::size_t>(names.size(), LineServers::kMostServers));
    m_sources.clear();
    for (QByteArray& name : names)
        m_sources.push_back(Source{std::move(name), nullptr, 0, false});
    rebuild();
}

std::optional<qint64> MergedLog::lineTime(QByteArrayView line, const LogFormat& format)
{
    const std::optional<LogTime> time = ParseLogTime(format.locate(line).time);
    if (!time)
        return std::nullopt;
    return time->utcSeconds();
}

// The server keeps its place in m_sources, so the numbers of the others stay valid.
MergedLog::Update MergedLog::forget(int server)
{
    if (server < 0 || server >= serverCount() || !m_sources[std::size_t(server)].log)
        return {};
    m_sources[std::size_t(server)].log.reset();
    return rebuild();
}

// Only stores the log: `taken` and the merged text stay as they were until a rebuild() runs.
void MergedLog::place(int server, LogSnapshotPtr log, bool firstLineCut)
{
    if (server < 0 || server >= serverCount())
        return;
    m_sources[std::size_t(server)].log = std::move(log);
    m_sources[std::size_t(server)].firstLineCut = firstLineCut;
}

MergedLog::Update MergedLog::take(int server, LogSnapshotPtr log, bool firstLineCut, bool appended,
                                  qsizetype droppedBytes, qsizetype keptBytes)
{
    if (server < 0 || server >= serverCount())
        return {};
    Source& source = m_sources[std::size_t(server)];
    // The old log is held here because the comparison below still reads it. A null log becomes the
    // empty one, which counts as a log received.
    const LogSnapshotPtr previous = std::exchange(source.log, log ? std::move(log) : LogSnapshot::empty());
    const QByteArrayView text(source.log->text());
    // Where the bytes not yet taken begin in the new text; -1 when the new text does not continue the
    // lines taken (a new tail, a line taken unfinished that changed): the server's lines are merged anew.
    qsizetype from = -1;
    if (previous) {
        if (!appended) {
            droppedBytes = LogIndex::appendShift(*previous, *source.log);
            keptBytes = previous->text().size() - droppedBytes;
        }
        // `taken` is an offset in the old text; moved to the new one, it must still lie within the
        // kept bytes. With 1000 taken and 300 dropped, reading goes on at 700. A negative result
        // means that bytes went before they were merged.
        const qsizetype taken = source.taken - droppedBytes;
        if (droppedBytes >= 0 && taken >= 0 && taken <= keptBytes && taken <= text.size())
            from = taken;
    }
    source.firstLineCut = from < 0 ? firstLineCut : source.firstLineCut;
    if (from < 0)
        return rebuild();
    // An unfinished last line waits for a later call. std::max keeps the slice length from going
    // negative when no whole line follows `from`.
    const qsizetype end = std::max(from, wholeLinesEnd(text));
    // Stored even when nothing is added, because dropped bytes have moved the offset.
    source.taken = end;
    if (end == from)
        return {};
    const QByteArrayView added = text.sliced(from, end - from);
    const qsizetype before = m_text.size();
    m_text.append(added);
    const qsizetype lines = countLineEnds(added);
    // New lines go to the end without comparing their times with those of other servers; only
    // rebuild() orders by time.
    m_lines.insert(m_lines.end(), std::size_t(lines), std::uint8_t(server));
    m_counts[std::size_t(server)] += lines;
    // With 1000 bytes before and 200 dropped, 800 old bytes remain and their line starts can be
    // reused. If the cut went past the old text, there is nothing to reuse and the snapshot is
    // read from its start.
    const qsizetype dropped = trimFront();
    if (dropped > before)
        return publish(false, 0, 0);
    return publish(true, dropped, before - dropped);
}

qsizetype MergedLog::heldBySources() const
{
    qsizetype held = 0;
    for (const Source& source : m_sources)
        held += source.log ? source.log->text().size() : 0;
    return held;
}

// Holds the merged text to about the size of the logs it comes from. For an excess of 200 and
// lines of 90 bytes the cut goes 90, 180, 270, so three lines leave.
qsizetype MergedLog::trimFront()
{
    const qsizetype excess = m_text.size() - heldBySources();
    if (excess <= 0)
        return 0;
    // Whole lines go, the first one that reaches past the excess included.
    const QByteArrayView text = m_text.view();
    qsizetype cut = 0;
    std::size_t lines = 0;
    while (cut < excess) {
        const qsizetype at = text.indexOf(kLineEnd, cut);
        if (at < 0)
            break;
        cut = at + 2;
        // Must happen before m_linesFront moves on, as the line's server is looked up from the
        // front.
        --m_counts[m_lines[m_linesFront + lines]];
        ++lines;
    }
    m_text.removeFront(cut);
    m_linesFront += lines;
    // The numbers of dropped lines are given back once they outweigh the kept ones.
    if (m_linesFront > m_lines.size() / 2) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(m_linesFront));
        m_linesFront = 0;
    }
    return cut;
}

MergedLog::Update MergedLog::rebuild()
{
    // Each server's whole lines in its own order; the next line to place is the earliest of the
    // servers' next lines (a line without a time takes the time of the line before it, so it stays
    // where its server wrote it; equal times: the lower server number first).
    struct Cursor {
        const LogSnapshot* log = nullptr;
        LogFormatPtr format;
        qsizetype next = 0;
        qsizetype end = 0;    // lines to place: [next, end)
        qint64 time = 0;
    };
    std::vector<Cursor> cursors(m_sources.size());
    qsizetype total = 0;
    m_counts.assign(m_sources.size(), 0);
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        Source& source = m_sources[i];
        Cursor& cursor = cursors[i];
        // Stays 0 for a log without a whole line, so a later take() reads it from its first byte.
        source.taken = 0;
        if (!source.log)
            continue;
        const QByteArrayView text(source.log->text());
        source.taken = wholeLinesEnd(text);
        if (source.taken == 0)
            continue;
        cursor.log = source.log.get();
        cursor.format = DetectLogFormat(text).format;
        cursor.end = source.log->lineAt(source.taken);   // the line after the last break
        // A cut first line is skipped and its bytes come off the total, though `taken` still
        // covers them.
        cursor.next = source.firstLineCut ? std::min<qsizetype>(1, cursor.end) : 0;
        if (cursor.next == 1)
            total -= source.log->lineStart(1);
        total += source.taken;
        // Even with no line to place, `next` is a valid index, as `end` is itself a line. A first
        // line without a time gets 0 and so sorts early.
        cursor.time = lineTime(cursor.log->line(cursor.next), *cursor.format).value_or(0);
    }
    m_text.clear(total);
    m_lines.clear();
    m_lines.reserve(std::size_t(total / 64));
    m_linesFront = 0;
    for (;;) {
        int best = -1;
        // Only the servers' next lines compete: with times 10 and 30 in one log and 20 in the
        // other, the order is 10, 20, 30. A late line holds back those behind it in its own log.
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            const Cursor& cursor = cursors[i];
            if (cursor.log && cursor.next < cursor.end && (best < 0 || cursor.time < cursors[std::size_t(best)].time))
                best = int(i);
        }
        if (best < 0)
            break;
        Cursor& cursor = cursors[std::size_t(best)];
        const qsizetype start = cursor.log->lineStart(cursor.next);
        // Exists for every line placed, since next + 1 is at most `end`.
        const qsizetype lineEnd = cursor.log->lineStart(cursor.next + 1);   // after its break
        m_text.append(QByteArrayView(cursor.log->text()).sliced(start, lineEnd - start));
        m_lines.push_back(std::uint8_t(best));
        ++m_counts[std::size_t(best)];
        if (++cursor.next < cursor.end)
            cursor.time = lineTime(cursor.log->line(cursor.next), *cursor.format).value_or(cursor.time);
    }
    return publish(false, 0, 0);
}

MergedLog::Update MergedLog::publish(bool appended, qsizetype droppedBytes, qsizetype keptBytes)
{
    std::shared_ptr<const TextBlock> owner;
    const QByteArrayView text = m_text.share(&owner);
    // The old snapshot is read while the new one is built and released only by the assignment;
    // holders of the old pointer keep their text.
    m_snapshot = LogSnapshot::fromShared(std::move(owner), text, appended ? m_snapshot.get() : nullptr,
                                         droppedBytes, keptBytes);
    std::vector<QByteArray> names;
    for (const Source& source : m_sources)
        names.push_back(source.name);
    // Copied from m_linesFront on, so entry i belongs to line i of the snapshot. The empty line
    // after the last break has no entry.
    m_servers = std::make_shared<const LineServers>(
        std::move(names), std::vector<std::uint8_t>(m_lines.begin() + std::ptrdiff_t(m_linesFront), m_lines.end()),
        m_counts);
    return Update{true, appended, droppedBytes, keptBytes};
}

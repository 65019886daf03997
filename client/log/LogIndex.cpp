/*
 * Keeps per-line and per-visitor counts in step with a log snapshot, reading as little text as it
 * can. update() compares old and new text; when one continues the other, updateAppended() uncounts
 * the old tail, drops lines from the front and counts the new ones, otherwise rebuild() reads
 * everything. Either way readLine() finds the visitor and countBack() or countFront() books the
 * line. Visitors left without lines collect in m_maybeGone, and letGo() frees them only once all
 * new lines are counted, so a host that comes back in the same update keeps its id. Stored line
 * numbers are absolute; m_firstLine turns them into positions in m_lines.
 */
#include "client/log/LogIndex.h"

#include "client/log/DecodeLogLine.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

namespace {

// One counter feeds the index serials, the generations and the visitor serials. The first value
// handed out is 1, so 0 stays free to mark an unused visitor slot.
quint64 nextGeneration()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

LogIndex::LogIndex()
    : m_snapshot(LogSnapshot::empty())
    , m_format(LogFormat::combined())
    , m_generation(nextGeneration())
{
    rebuild(m_snapshot);
}

// A format set with setFormat() survives the reset. m_firstLine must be 0 before rebuild(), which
// numbers its lines from there.
void LogIndex::reset()
{
    m_visitors.clear();
    m_idOf.clear();
    m_freeIds.clear();
    m_maybeGone.clear();
    m_leftHosts.clear();
    m_newVisitors = 0;
    m_freshNumbering = true;
    m_firstLine = 0;
    m_generation = nextGeneration();
    rebuild(LogSnapshot::empty());
}

// The view points into the visitor's own host, so it must not be kept past an update that lets the
// visitor go.
QByteArrayView LogIndex::hostOf(qsizetype line) const
{
    const qint32 id = visitorOf(line);
    return id < 0 ? QByteArrayView() : QByteArrayView(m_visitors[std::size_t(id)].host);
}

namespace {

// A size field's number: plain digits (the usual case) at once, anything else through the parser.
bool sizeOf(QByteArrayView field, double* bytes)
{
    if (field.isEmpty())
        return false;
    quint64 value = 0;
    qsizetype i = 0;
    // At most 15 digits are taken here: such a number neither overflows quint64 nor loses
    // precision as a double. A field of 16 digits, or one like "12k", stops the loop early and
    // goes to the parser whole.
    while (i < field.size() && i < 15 && field[i] >= '0' && field[i] <= '9')
        value = value * 10 + quint64(field[i++] - '0');
    if (i == field.size()) {
        *bytes = double(value);
        return true;
    }
    return parseByteCount(field, QLocale(), bytes);
}

}  // namespace

// Unlike bytesOf(), this tells a count of 0 (true, 0) from a field without a number (false).
bool LogIndex::byteCount(qsizetype line, double* bytes) const
{
    return sizeOf(m_format->locate(m_snapshot->line(line)).sizeField, bytes);
}

// Has a side effect: without a chosen format the new guess replaces m_guess, also when only
// formatChangesWith() is asking.
LogFormatPtr LogIndex::resolveFormat(const LogSnapshot& snapshot)
{
    if (m_chosen)
        return m_chosen->needsColumns() ? m_chosen->withColumnsFrom(snapshot.text()) : m_chosen;
    m_guess = DetectLogFormat(snapshot.text());
    return m_guess.format;
}

bool LogIndex::formatChangesWith(const LogSnapshot& snapshot)
{
    // Only while the format could not be told for sure yet: a detection that saw fewer lines than it
    // looks at, or W3C columns not seen yet.
    const bool open = m_chosen ? m_format->needsColumns() : m_guess.looked < kDetectionLines;
    if (!open)
        return false;
    const LogFormatPtr next = resolveFormat(snapshot);
    // Formats are compared by key, not by pointer, so a fresh detection with the same result does
    // not cause a rebuild.
    return next->key() != m_format->key();
}

LogIndex::Change LogIndex::setFormat(LogFormatPtr format)
{
    m_chosen = std::move(format);
    return rebuild(m_snapshot);
}

void LogIndex::setVisitorColor(qint32 id, qint32 color)
{
    m_visitors[std::size_t(id)].color = color;
}

std::size_t LogIndex::lineMemoryBytes() const
{
    // The deque's lines plus the snapshot's line starts.
    return m_lines.size() * sizeof(LineInfo) + m_snapshot->lineMemoryBytes();
}

// Only finds or creates the visitor; its counts change when the caller passes the result to
// countBack() or countFront(). Until then a newcomer has a requestCount of 0.
LogIndex::LineInfo LogIndex::readLine(QByteArrayView line, double* bytes)
{
    const LogLineFields fields = m_format->locate(line);
    LineInfo info{-1, 0};
    // A blank line is not counted as unfit, even though it lacks the layout.
    if (!fields.fits && !line.trimmed().isEmpty())
        info.unfit = 1;
    if (!fields.host.isEmpty()) {
        const qint32 id = m_idOf.find(fields.host);
        info.visitor = id < 0 ? newVisitor(fields.host) : id;
    }
    double value = 0;
    *bytes = sizeOf(fields.sizeField, &value) && value > 0 ? value : 0;
    return info;
}

qint32 LogIndex::newVisitor(QByteArrayView host)
{
    // The lowest free id first: a log read again gives its visitors the ids they had, and the
    // highest slots are the first to fall free for good.
    qint32 id = qint32(m_visitors.size());
    if (m_freeIds.empty()) {
        m_visitors.emplace_back();
    } else {
        // std::greater makes this a min-heap: pop_heap moves the lowest id to the back, where it
        // is taken. Every heap call on m_freeIds must use the same comparison.
        std::pop_heap(m_freeIds.begin(), m_freeIds.end(), std::greater<>());
        id = m_freeIds.back();
        m_freeIds.pop_back();
    }
    Visitor& v = m_visitors[std::size_t(id)];
    v.host = host.toByteArray();
    v.serial = nextGeneration();
    // The lookup shares the bytes of v.host, so the host has to be stored in the visitor first and
    // must not change while the entry exists.
    m_idOf.insert(v.host, id);
    ++m_newVisitors;
    return id;
}

void LogIndex::letGo()
{
    for (qint32 id : m_maybeGone) {
        Visitor& v = m_visitors[std::size_t(id)];
        // An id can be listed twice, or have gained lines again since it was listed. The first
        // case shows as serial 0 after the slot was cleared, the second as a count above 0.
        if (v.serial == 0 || v.requestCount > 0)
            continue;
        // Must come before the host is moved or cleared, because the lookup entry refers to the
        // host's bytes.
        m_idOf.erase(v.host);
        if (v.color >= 0)
            m_leftHosts.push_back(std::move(v.host));
        v = Visitor{};
        m_freeIds.push_back(id);
        std::push_heap(m_freeIds.begin(), m_freeIds.end(), std::greater<>());
    }
    m_maybeGone.clear();
    // Free slots at the end go when most slots are free (after a crowd has left).
    if (m_freeIds.size() > 1024 && m_freeIds.size() > 3 * std::size_t(m_idOf.size())) {
        // Only free slots at the end can go, since an id is a position in m_visitors. With 1,000
        // visitors left, 3,001 free ids start the trimming and 3,000 do not. Ids of removed slots
        // must leave the heap too, or newVisitor() would hand out a position past the end.
        while (!m_visitors.empty() && m_visitors.back().serial == 0)
            m_visitors.pop_back();
        const qint32 count = qint32(m_visitors.size());
        m_freeIds.erase(std::remove_if(m_freeIds.begin(), m_freeIds.end(), [count](qint32 id) { return id >= count; }),
                        m_freeIds.end());
        std::make_heap(m_freeIds.begin(), m_freeIds.end(), std::greater<>());
    }
}

double LogIndex::bytesOf(QByteArrayView line) const
{
    double bytes = 0;
    return sizeOf(m_format->locate(line).sizeField, &bytes) && bytes > 0 ? bytes : 0;
}

// `absolute` must be higher than every line counted so far: both m_order and firstRequests stay
// sorted only because new entries go at their end.
void LogIndex::countBack(LineInfo info, double bytes, qint64 absolute)
{
    m_lines.push_back(info);
    m_unfit += info.unfit;
    if (info.visitor < 0)
        return;
    Visitor& v = m_visitors[std::size_t(info.visitor)];
    ++v.requestCount;
    v.byteTotal += bytes;
    if (v.firstLine < 0) {
        v.firstLine = absolute;
        m_order.push_back(info.visitor);   // the latest line: last in order of first appearance
    }
    // A ninth request leaves the list and the revision alone, so views that watch the revision see
    // no change.
    if (v.firstRequests.size() < std::size_t(kKeptRequests)) {
        v.firstRequests.push_back(absolute);
        ++v.revision;
    }
}

// Reverses countBack() for the last line. `line` must be that line's old text, and m_format still
// the format it was counted with, or the wrong byte count is subtracted.
void LogIndex::uncountBack(QByteArrayView line)
{
    const LineInfo info = m_lines.back();
    const qint64 absolute = m_firstLine + qint64(m_lines.size()) - 1;
    m_lines.pop_back();
    m_unfit -= info.unfit;
    if (info.visitor < 0)
        return;
    Visitor& v = m_visitors[std::size_t(info.visitor)];
    --v.requestCount;
    v.byteTotal -= bytesOf(line);
    // If the last line is among the kept requests, the visitor has no later ones, so the shortened
    // list is still complete and needs no refill.
    if (!v.firstRequests.empty() && v.firstRequests.back() == absolute) {
        v.firstRequests.pop_back();
        ++v.revision;
    }
    if (v.requestCount == 0) {
        // Its only line was the last one, so it is last in the order.
        v.firstLine = -1;
        // Set outright, because adding and subtracting doubles can leave a small remainder.
        v.byteTotal = 0;
        m_order.pop_back();
        m_maybeGone.push_back(info.visitor);
    }
}

// Takes the first `count` lines out of the counts, then repairs the first requests and the order
// of the visitors they belonged to. Byte counts are read again from `old`, so this has to run
// before the format changes.
void LogIndex::dropFront(qsizetype count, const LogSnapshot& old)
{
    if (count <= 0)
        return;
    std::vector<qint32> touched;
    for (qsizetype i = 0; i < count; ++i) {
        const LineInfo info = m_lines[std::size_t(i)];
        m_unfit -= info.unfit;
        if (info.visitor < 0)
            continue;
        Visitor& v = m_visitors[std::size_t(info.visitor)];
        --v.requestCount;
        v.byteTotal -= bytesOf(old.line(i));
        // A visitor with a dropped line has also lost its first line, so the old value is of no
        // more use and can serve as the mark. refill() sets the new one.
        if (v.firstLine >= 0) {
            v.firstLine = -1;   // marks it touched once
            touched.push_back(info.visitor);
        }
    }
    m_lines.erase(m_lines.begin(), m_lines.begin() + count);
    m_firstLine += count;
    for (qint32 id : touched) {
        Visitor& v = m_visitors[std::size_t(id)];
        auto& kept = v.firstRequests;
        // The numbers are sorted, so one search finds the cut: with 3, 7, 12 kept and m_firstLine
        // now 10, only 12 stays.
        kept.erase(kept.begin(), std::lower_bound(kept.begin(), kept.end(), m_firstLine));
        ++v.revision;
        if (v.requestCount == 0) {
            kept.clear();
            v.byteTotal = 0;
            m_maybeGone.push_back(id);
        }
    }
    refill(touched);
    reorder(touched);
}

// Expects requestCount and m_firstLine to be up to date already. A visitor with 20 lines left and
// 6 kept requests needs 2 more, and the search for them starts after its sixth. The scan ends as
// soon as every list is full, often long before the end of the log.
void LogIndex::refill(const std::vector<qint32>& visitors)
{
    // Visitors whose kept requests lost some find their next lines in one pass from the earliest gap.
    std::vector<qint32> wanting;
    qint64 from = m_firstLine + lineCount();
    for (qint32 id : visitors) {
        const Visitor& v = m_visitors[std::size_t(id)];
        if (qint64(v.firstRequests.size()) < std::min<qint64>(v.requestCount, kKeptRequests)) {
            wanting.push_back(id);
            from = std::min(from, v.firstRequests.empty() ? m_firstLine : v.firstRequests.back() + 1);
        }
    }
    qsizetype open = qsizetype(wanting.size());
    for (qint64 line = from; open > 0 && line < m_firstLine + lineCount(); ++line) {
        const qint32 id = m_lines[std::size_t(line - m_firstLine)].visitor;
        if (id < 0)
            continue;
        Visitor& v = m_visitors[std::size_t(id)];
        const qint64 want = std::min<qint64>(v.requestCount, kKeptRequests);
        if (qint64(v.firstRequests.size()) >= want || std::find(wanting.begin(), wanting.end(), id) == wanting.end())
            continue;
        // The pass starts at the earliest gap of all visitors, so it can cross lines this one
        // already has; without the check they would be listed twice.
        if (!v.firstRequests.empty() && line <= v.firstRequests.back())
            continue;
        v.firstRequests.push_back(line);
        if (qint64(v.firstRequests.size()) == want)
            --open;
    }
    for (qint32 id : visitors) {
        Visitor& v = m_visitors[std::size_t(id)];
        v.firstLine = v.firstRequests.empty() ? -1 : v.firstRequests.front();
    }
}

void LogIndex::reorder(const std::vector<qint32>& moved)
{
    if (moved.empty())
        return;
    std::vector<char> isMoved(m_visitors.size(), 0);
    for (qint32 id : moved)
        isMoved[std::size_t(id)] = 1;
    m_order.erase(std::remove_if(m_order.begin(), m_order.end(), [&](qint32 id) { return isMoved[std::size_t(id)] != 0; }),
                  m_order.end());
    // Kept as an offset, since the push_back calls below may reallocate and invalidate an
    // iterator.
    const auto middle = qsizetype(m_order.size());
    for (qint32 id : moved) {
        if (m_visitors[std::size_t(id)].firstLine >= 0)
            m_order.push_back(id);
    }
    auto byFirst = [this](qint32 a, qint32 b) {
        return m_visitors[std::size_t(a)].firstLine < m_visitors[std::size_t(b)].firstLine;
    };
    std::sort(m_order.begin() + middle, m_order.end(), byFirst);
    std::inplace_merge(m_order.begin(), m_order.begin() + middle, m_order.end(), byFirst);
}

void LogIndex::countFront(LineInfo info, double bytes)
{
    m_lines.push_front(info);
    m_unfit += info.unfit;
    // The remainder gets the absolute number of the line it was cut from, which dropFront() has
    // just stepped past.
    --m_firstLine;
    if (info.visitor < 0)
        return;
    Visitor& v = m_visitors[std::size_t(info.visitor)];
    ++v.requestCount;
    v.byteTotal += bytes;
    v.firstLine = m_firstLine;
    v.firstRequests.insert(v.firstRequests.begin(), m_firstLine);
    if (v.firstRequests.size() > std::size_t(kKeptRequests))
        v.firstRequests.pop_back();
    ++v.revision;
    // The visitor may already stand further back because of later lines; it has to move to the
    // front, not appear twice.
    m_order.erase(std::remove(m_order.begin(), m_order.end(), info.visitor), m_order.end());
    m_order.insert(m_order.begin(), info.visitor);
}

LogIndex::Change LogIndex::rebuild(LogSnapshotPtr snapshot)
{
    Change change;
    change.fromSerial = m_serial;
    m_serial = nextGeneration();
    change.toSerial = m_serial;
    m_snapshot = std::move(snapshot);
    m_format = resolveFormat(*m_snapshot);
    m_lines.clear();
    m_unfit = 0;
    m_order.clear();
    // Visitors keep their host, id and colour while their counts start over, so readLine() finds
    // returning hosts under the same id. Those still at 0 after the reading are let go below.
    for (Visitor& v : m_visitors) {
        v.requestCount = 0;
        v.byteTotal = 0;
        v.firstLine = -1;
        v.firstRequests.clear();
        ++v.revision;
    }
    const qsizetype count = m_snapshot->lineCount();
    LogSnapshot::PagesBehind pages(*m_snapshot);
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView line = m_snapshot->line(i);
        pages.reached(m_snapshot->lineStart(i));
        double bytes = 0;
        const LineInfo info = readLine(line, &bytes);
        countBack(info, bytes, m_firstLine + i);
    }
    change.appendedLines = count;
    for (std::size_t id = 0; id < m_visitors.size(); ++id) {
        if (m_visitors[id].serial != 0 && m_visitors[id].requestCount == 0)
            m_maybeGone.push_back(qint32(id));
    }
    letGo();
    return change;
}

// Finds the smallest shift it can at which the rest of the old text is the start of the new one.
// From "aa\nbb\n" to "bb\ncc\n" it is 3: "bb\n" remains and leads the new text. An empty old text
// gives 0, as anything continues it.
qsizetype LogIndex::appendShift(const LogSnapshot& previous, const LogSnapshot& next)
{
    const QByteArray& a = previous.text();
    const QByteArray& b = next.text();
    if (a.isEmpty())
        return 0;
    auto continues = [&](qsizetype shift) {
        const qsizetype rest = a.size() - shift;
        return rest <= b.size() && std::memcmp(a.constData() + shift, b.constData(), std::size_t(rest)) == 0;
    };
    if (continues(0))
        return 0;
    if (b.isEmpty())
        return -1;
    // The new text starts somewhere inside the old one: look for its first bytes there, and check
    // the few places where they occur.
    const QByteArrayView probe(b.constData(), std::min<qsizetype>(b.size(), 64));
    const QByteArrayView haystack(a);
    int tries = 0;
    // The limit of 16 tries bounds the comparing in repetitive text. A shift missed that way costs
    // a full rebuild, not a wrong index.
    for (qsizetype at = haystack.indexOf(probe, 1); at > 0 && tries < 16; at = haystack.indexOf(probe, at + 1), ++tries) {
        if (continues(at))
            return at;
    }
    // A probe longer than the old text's remainder: the remainder is a prefix of the probe.
    for (qsizetype at = std::max<qsizetype>(1, a.size() - probe.size() + 1); at < a.size(); ++at) {
        if (continues(at))
            return at;
    }
    return -1;
}

LogIndex::Change LogIndex::update(LogSnapshotPtr snapshot)
{
    if (!snapshot)
        snapshot = LogSnapshot::empty();
    // The same snapshot object means nothing to do: the serial stays, and the returned change
    // keeps every line.
    if (snapshot == m_snapshot) {
        Change none;
        none.rebuilt = false;
        none.fromSerial = m_serial;
        none.toSerial = m_serial;
        none.keptLines = lineCount();
        return none;
    }
    const qsizetype shift = appendShift(*m_snapshot, *snapshot);
    if (shift < 0)
        return rebuild(std::move(snapshot));
    return updateAppended(std::move(snapshot), shift);
}

// Works in a fixed order: uncount the old tail, drop the front, switch snapshots, count the cut
// remainder, count the new lines, let visitors go. The first two steps need the old text and the
// unchanged format.
LogIndex::Change LogIndex::updateAppended(LogSnapshotPtr snapshot, qsizetype droppedBytes, qsizetype keptBytes)
{
    if (snapshot && formatChangesWith(*snapshot))
        return rebuild(std::move(snapshot));
    const LogSnapshotPtr old = m_snapshot;
    const qsizetype oldSize = old->text().size();
    if (keptBytes < 0)
        keptBytes = oldSize - droppedBytes;
    // Byte counts that do not fit the two texts lead to a rebuild, as does a missing snapshot,
    // which counts as an empty log.
    if (!snapshot || droppedBytes < 0 || droppedBytes > oldSize || keptBytes > oldSize - droppedBytes
        || snapshot->text().size() < keptBytes)
        return rebuild(snapshot ? std::move(snapshot) : LogSnapshot::empty());

    // The old last line may go on in the new text, and so may every line whose line break is not
    // among the kept bytes: read them again with the new lines.
    const qsizetype keptEnd = droppedBytes + keptBytes;
    qsizetype oldLast = old->lineCount() - 1;
    uncountBack(old->line(oldLast));
    while (oldLast > 0 && old->lineStart(oldLast) > keptEnd) {
        --oldLast;
        uncountBack(old->line(oldLast));
    }
    // Lines before the one holding the first kept byte go; that line too when it was cut.
    // A cut between CR and LF leaves the LF at the front of the next line: that line changes too.
    const QByteArray& oldText = old->text();
    const qsizetype cutAt = old->lineAt(droppedBytes);
    const bool cut = droppedBytes > 0 && old->lineStart(cutAt) != droppedBytes;
    const bool atLineFeed = cut && droppedBytes < keptEnd && oldText[droppedBytes] == '\n'
        && oldText[droppedBytes - 1] == '\r';
    const qsizetype cutLine = cutAt + (atLineFeed ? 1 : 0);
    // After the uncounting m_lines holds exactly oldLast lines, so no more than that may be
    // dropped.
    const qsizetype dropped = std::min(oldLast, cutLine + (cut ? 1 : 0));
    dropFront(dropped, *old);

    m_snapshot = std::move(snapshot);
    Change change;
    change.rebuilt = false;
    change.fromSerial = m_serial;
    m_serial = nextGeneration();
    change.toSerial = m_serial;
    change.droppedLines = dropped;
    // Taken before the front remainder and the new lines are added, so it counts just the old
    // lines that stay.
    change.keptLines = lineCount();
    // The remainder of a cut line is a line of its own at the front (unless the cut line was the old
    // last one, which is read below with the new lines).
    if (cut && cutLine < oldLast) {
        const QByteArrayView line = m_snapshot->line(0);
        double bytes = 0;
        const LineInfo info = readLine(line, &bytes);
        countFront(info, bytes);
        change.frontLines = 1;
    }
    const qsizetype count = m_snapshot->lineCount();
    LogSnapshot::PagesBehind pages(*m_snapshot, count > lineCount() ? m_snapshot->lineStart(lineCount()) : 0);
    // Starts behind the lines already indexed, which include the remainder of a cut line. The old
    // last line is read here again, so it counts as appended even when its text is unchanged.
    for (qsizetype i = lineCount(); i < count; ++i) {
        const QByteArrayView line = m_snapshot->line(i);
        pages.reached(m_snapshot->lineStart(i));
        double bytes = 0;
        const LineInfo info = readLine(line, &bytes);
        countBack(info, bytes, m_firstLine + i);
        ++change.appendedLines;
    }
    letGo();
    return change;
}

/*
 * Maps table rows to log lines. In plain log order a row is its line minus m_firstLine and no list
 * is stored; with a filter or a sort, m_order lists the shown lines, and m_filtered keeps the
 * filter's matches in log order so that the sort can change without filtering again. Each fill
 * goes through readIndex(), which sets index, serial, snapshot and range together, then drops the
 * cache and makes the order anew; append() renumbers the lines that stay instead. Line numbers
 * hold only within one snapshot, so the cache and both lists must change along with it.
 */
#include "client/table/TableRows.h"

#include "client/colors/VisitorColorNumbers.h"
#include "client/table/TableSort.h"

#include <algorithm>

TableRows::TableRows()
    : m_snapshot(LogSnapshot::empty())
    , m_cache(kCacheSlots)
{
}

TableRows::~TableRows() = default;

void TableRows::fill(LogSnapshotPtr snapshot, bool numberVisitors, bool firstLineCut)
{
    // An own index already in use is kept, so that update() can extend it; a new one is made for
    // the first snapshot or after readIndex() let the old one go.
    if (!m_ownIndex || m_index != m_ownIndex.get()) {
        m_ownIndex = std::make_unique<LogIndex>();
        m_index = m_ownIndex.get();
    }
    m_ownIndex->update(snapshot ? std::move(snapshot) : LogSnapshot::empty());
    if (numberVisitors)
        NumberVisitorColors(*m_ownIndex);
    fill(*m_ownIndex, numberVisitors, firstLineCut);
}

void TableRows::readIndex(const LogIndex& index, bool numberVisitors, bool firstLineCut)
{
    // The own index goes once another one is read. m_index may still point to it here, so it is
    // replaced right below.
    if (&index != m_ownIndex.get())
        m_ownIndex.reset();
    m_index = &index;
    m_serial = index.serial();
    m_snapshot = index.snapshot();
    // Servers set for the next log wait in m_nextServers until now, so serverOf() keeps matching
    // the snapshot shown.
    m_servers = m_nextServers;
    m_numbered = numberVisitors;
    setRange(firstLineCut);
}

void TableRows::fill(const LogIndex& index, bool numberVisitors, bool firstLineCut)
{
    readIndex(index, numberVisitors, firstLineCut);
    m_locale = QLocale();
    // The text stays but the filter is made again, as it compares shown texts, which depend on the
    // locale and the index's format.
    m_filter = TableFilter(m_filter.text(), m_locale, index.format());
    forgetCache();
    rebuildOrder();
}

void TableRows::fillFiltered(const LogIndex& index, bool numberVisitors, bool firstLineCut, const TableFilter& filter,
                             std::vector<std::uint32_t> lines)
{
    readIndex(index, numberVisitors, firstLineCut);
    // Taking the filter's locale keeps the shown size texts the same as those the filter compared.
    m_locale = filter.locale();
    forgetCache();
    setFilterResult(filter, std::move(lines));
}

std::vector<std::uint32_t> TableRows::rowLines(const LogSnapshot& snapshot, bool firstLineCut)
{
    const QByteArray& text = snapshot.text();
    const qsizetype lines = text.isEmpty() ? 0 : snapshot.lineCount() - (text.endsWith("\r\n") ? 1 : 0);
    const qsizetype first = firstLineCut && lines > 0 ? 1 : 0;
    std::vector<std::uint32_t> out(std::size_t(lines - first));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint32_t(qsizetype(i) + first);
    return out;
}

void TableRows::setRange(bool firstLineCut)
{
    // No text, no rows; the empty "line" after a final line break and the cut end of a line where the
    // tail began are no requests either.
    const QByteArray& text = m_snapshot->text();
    const qsizetype lines = text.isEmpty() ? 0 : m_snapshot->lineCount() - (text.endsWith("\r\n") ? 1 : 0);
    m_firstLine = firstLineCut && lines > 0 ? 1 : 0;
    m_lineCount = lines - m_firstLine;
}

void TableRows::forgetCache()
{
    for (CacheSlot& slot : m_cache)
        slot.line = -1;
}

bool TableRows::append(const LogIndex& index, const LogIndex::Change& change, bool firstLineCut)
{
    // Checked before any member changes, so that false leaves the rows as they were. The serials
    // must join up exactly: an update missed in between would make the shift below wrong.
    if (&index != m_index || change.rebuilt || change.fromSerial != m_serial || change.toSerial != index.serial())
        return false;
    // The old range is needed below and setRange() overwrites it.
    const qsizetype oldFirst = m_firstLine;
    const qsizetype oldEnd = m_firstLine + m_lineCount;
    m_serial = index.serial();
    m_snapshot = index.snapshot();
    m_servers = m_nextServers;
    setRange(firstLineCut);
    forgetCache();
    // Old line L is new line L - shift while it was kept; rows stay where both the old and the new
    // rows hold their line, every other line in the new rows is looked at as new.
    const qsizetype shift = change.droppedLines - change.frontLines;
    const qsizetype newFirst = m_firstLine;
    const qsizetype newEnd = m_firstLine + m_lineCount;
    const qsizetype stayFrom = std::max({change.frontLines, oldFirst - shift, newFirst});
    const qsizetype stayEnd = std::min({change.frontLines + change.keptLines, oldEnd - shift, newEnd});
    if (stayFrom >= stayEnd) {
        rebuildOrder();
        return true;
    }
    // Unordered rows are worked out from the range, which is already set.
    if (!m_ordered)
        return true;

    // Renumbers in place and drops the lines that went; the rest keep their order, so a sorted
    // list stays sorted. The subtraction is signed, so a dropped line turns negative and fails the
    // test instead of wrapping round.
    auto remap = [&](std::vector<std::uint32_t>& lines) {
        std::size_t out = 0;
        for (std::uint32_t old : lines) {
            const qsizetype line = qsizetype(old) - shift;
            if (line >= stayFrom && line < stayEnd)
                lines[out++] = std::uint32_t(line);
        }
        lines.resize(out);
    };
    std::vector<std::uint32_t> front;
    std::vector<std::uint32_t> back;
    auto collect = [&](qsizetype from, qsizetype end, std::vector<std::uint32_t>& into) {
        for (qsizetype line = from; line < end; ++line) {
            if (m_filter.isEmpty() || m_filter.matches(m_snapshot->line(line), serverOf(line)))
                into.push_back(std::uint32_t(line));
        }
    };
    collect(newFirst, stayFrom, front);
    collect(stayEnd, newEnd, back);

    if (!m_filter.isEmpty()) {
        remap(m_filtered);
        // Front lines come before every line that stays and back lines after, so m_filtered
        // remains in log order without a sort.
        m_filtered.insert(m_filtered.begin(), front.begin(), front.end());
        m_filtered.insert(m_filtered.end(), back.begin(), back.end());
    }
    if (m_sortColumn < 0) {
        m_order = m_filtered;
        return true;
    }
    // Must come before the inserts, which read the sort keys of these lines from the new snapshot.
    remap(m_order);
    front.insert(front.end(), back.begin(), back.end());
    if (m_sortColumn == ColumnServer) {
        if (m_servers)
            InsertLinesByServer(m_order, std::move(front), *m_servers, m_sortAscending);
        else
            m_order.insert(m_order.end(), front.begin(), front.end());
        return true;
    }
    InsertSortedLines(m_order, std::move(front), *m_snapshot, m_sortColumn, m_sortAscending, m_locale,
                      m_index ? m_index->format().get() : nullptr);
    return true;
}

qsizetype TableRows::rowCount() const
{
    return m_ordered ? qsizetype(m_order.size()) : m_lineCount;
}

qsizetype TableRows::lineOf(qsizetype row) const
{
    // The row is not checked: it must be from 0 to rowCount() - 1.
    return m_ordered ? qsizetype(m_order[std::size_t(row)]) : row + m_firstLine;
}

std::vector<std::uint32_t> TableRows::shownLines() const
{
    return m_ordered ? m_order : allLines();
}

std::vector<std::uint32_t> TableRows::allLines() const
{
    std::vector<std::uint32_t> lines(static_cast<std::size_t>(m_lineCount));
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = std::uint32_t(qsizetype(i) + m_firstLine);
    return lines;
}

std::vector<std::uint32_t> TableRows::filteredLines() const
{
    return m_filter.isEmpty() ? allLines() : m_filtered;
}

const TableRowTexts& TableRows::texts(qsizetype row)
{
    const qsizetype line = lineOf(row);
    CacheSlot& slot = m_cache[std::size_t(line) % kCacheSlots];
    if (slot.line != line) {
        slot.texts = DecodeTableRow(m_snapshot->line(line), m_locale, m_index ? m_index->format().get() : nullptr);
        slot.texts[ColumnServer] = ShownText(serverOf(line));
        slot.line = line;
    }
    return slot.texts;
}

void TableRows::numberVisitors()
{
    // An index of the window's is numbered by the window.
    if (m_ownIndex && m_index == m_ownIndex.get())
        NumberVisitorColors(*m_ownIndex);
    m_numbered = true;
}

void TableRows::dropVisitorNumbers()
{
    // Only the flag changes; the numbers stay in the index.
    m_numbered = false;
}

std::int32_t TableRows::visitorNumber(qsizetype row) const
{
    // Rows that no longer follow their index (another log came, not shown yet) have no numbers.
    if (!m_numbered || !m_index || m_index->serial() != m_serial)
        return -1;
    const qint32 id = m_index->visitorOf(lineOf(row));
    if (id < 0)
        return -1;
    const LogIndex::Visitor& visitor = m_index->visitor(id);
    return IsDottedHost(visitor.host) ? visitor.color : -1;
}

void TableRows::setFilter(const QString& text)
{
    if (text == m_filter.text())
        return;
    // Unlike setFilterResult(), this scans the whole log before it returns.
    m_filter = TableFilter(text, m_locale, m_index ? m_index->format() : nullptr);
    rebuildOrder();
}

void TableRows::setFilterResult(const TableFilter& filter, std::vector<std::uint32_t> lines)
{
    m_filter = filter;
    // The lines must be numbers of the current snapshot, as they are not checked against it.
    // Without a filter the list stays empty, since allLines() then stands in for it.
    m_filtered = filter.isEmpty() ? std::vector<std::uint32_t>() : std::move(lines);
    m_filtered.shrink_to_fit();
    applySort();
}

void TableRows::sortBy(int column)
{
    if (column < 0 || column >= kTableColumnCount)
        return;
    if (column == m_sortColumn && !m_sortAscending) {
        sortInLogOrder();
        return;
    }
    // Compares with the old column, so it has to run before m_sortColumn is set.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    applySort();
}

void TableRows::sortInLogOrder()
{
    m_sortColumn = -1;
    m_sortAscending = true;
    applySort();
}

void TableRows::rebuildOrder()
{
    m_filtered.clear();
    if (!m_filter.isEmpty()) {
        for (qsizetype i = m_firstLine, end = m_firstLine + m_lineCount; i < end; ++i) {
            if (m_filter.matches(m_snapshot->line(i), serverOf(i)))
                m_filtered.push_back(std::uint32_t(i));
        }
    }
    m_filtered.shrink_to_fit();
    applySort();
}

void TableRows::applySort()
{
    m_order.clear();
    m_ordered = !m_filter.isEmpty() || m_sortColumn >= 0;
    if (!m_ordered) {
        m_order.shrink_to_fit();
        return;
    }
    // Sorting starts from log order each time, not from the last m_order, so rows with equal keys
    // come out in log order and not as the previous sort left them.
    m_order = m_filter.isEmpty() ? allLines() : m_filtered;
    if (m_sortColumn >= 0)
        sortLines(m_order);
    m_order.shrink_to_fit();
}

void TableRows::sortLines(std::vector<std::uint32_t>& lines) const
{
    if (m_sortColumn == ColumnServer) {
        // Without servers every row has the same empty server, so log order stands.
        if (m_servers)
            SortLinesByServer(lines, *m_servers, m_sortAscending);
        return;
    }
    SortTableLines(lines, *m_snapshot, m_sortColumn, m_sortAscending, m_locale, m_index ? m_index->format().get() : nullptr);
}

std::size_t TableRows::memoryBytes() const
{
    // Capacity is counted, not size, since spare room takes memory too.
    std::size_t bytes = sizeof *this + (m_order.capacity() + m_filtered.capacity()) * sizeof(std::uint32_t)
        + m_cache.capacity() * sizeof(CacheSlot);
    for (const CacheSlot& slot : m_cache) {
        if (slot.line >= 0) {
            for (const QString& text : slot.texts)
                bytes += std::size_t(text.capacity()) * sizeof(QChar);
        }
    }
    return bytes;
}

#include "client/table/TableRows.h"

#include "client/table/TableSort.h"
#include "client/table/TableVisitors.h"

TableRows::TableRows()
    : m_snapshot(LogSnapshot::empty())
    , m_cache(kCacheSlots)
{
}

void TableRows::fill(LogSnapshotPtr snapshot, bool numberVisitors, bool firstLineCut)
{
    m_snapshot = snapshot ? std::move(snapshot) : LogSnapshot::empty();
    // No text, no rows; the empty "line" after a final line break and the cut end of a line where the
    // tail began are no requests either.
    const QByteArray& text = m_snapshot->text();
    const qsizetype lines = text.isEmpty() ? 0 : m_snapshot->lineCount() - (text.endsWith("\r\n") ? 1 : 0);
    m_firstLine = firstLineCut && lines > 0 ? 1 : 0;
    m_lineCount = lines - m_firstLine;
    m_locale = QLocale();
    m_filter = TableFilter(m_filter.text(), m_locale);
    for (CacheSlot& slot : m_cache)
        slot.line = -1;
    m_visitors.clear();
    m_visitors.shrink_to_fit();
    if (numberVisitors)
        this->numberVisitors();
    rebuildOrder();
}

qsizetype TableRows::rowCount() const
{
    return m_ordered ? qsizetype(m_order.size()) : m_lineCount;
}

qsizetype TableRows::lineOf(qsizetype row) const
{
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
        slot.texts = DecodeTableRow(m_snapshot->line(line), m_locale);
        slot.line = line;
    }
    return slot.texts;
}

void TableRows::numberVisitors()
{
    m_visitors = NumberVisitors(*m_snapshot, m_firstLine, m_lineCount);
}

void TableRows::dropVisitorNumbers()
{
    m_visitors.clear();
    m_visitors.shrink_to_fit();
}

std::int32_t TableRows::visitorNumber(qsizetype row) const
{
    if (m_visitors.empty())
        return -1;
    return m_visitors[std::size_t(lineOf(row) - m_firstLine)];
}

void TableRows::setFilter(const QString& text)
{
    if (text == m_filter.text())
        return;
    m_filter = TableFilter(text, m_locale);
    rebuildOrder();
}

void TableRows::setFilterResult(const TableFilter& filter, std::vector<std::uint32_t> lines)
{
    m_filter = filter;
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
            if (m_filter.matches(m_snapshot->line(i)))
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
    m_order = m_filter.isEmpty() ? allLines() : m_filtered;
    if (m_sortColumn >= 0)
        SortTableLines(m_order, *m_snapshot, m_sortColumn, m_sortAscending, m_locale);
    m_order.shrink_to_fit();
}

std::size_t TableRows::memoryBytes() const
{
    std::size_t bytes = sizeof *this + (m_order.capacity() + m_filtered.capacity()) * sizeof(std::uint32_t)
        + m_visitors.capacity() * sizeof(std::int32_t) + m_cache.capacity() * sizeof(CacheSlot);
    for (const CacheSlot& slot : m_cache) {
        if (slot.line >= 0) {
            for (const QString& text : slot.texts)
                bytes += std::size_t(text.capacity()) * sizeof(QChar);
        }
    }
    return bytes;
}

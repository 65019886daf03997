#include "client/table/TableRows.h"

#include "client/table/TableSort.h"
#include "client/table/TableVisitors.h"

TableRows::TableRows()
    : m_snapshot(LogSnapshot::empty())
    , m_cache(kCacheSlots)
{
}

void TableRows::fill(LogSnapshotPtr snapshot, bool numberVisitors)
{
    m_snapshot = snapshot ? std::move(snapshot) : LogSnapshot::empty();
    // No text, no rows: an empty line is a row only where a text has lines.
    m_lineCount = m_snapshot->text().isEmpty() ? 0 : m_snapshot->lineCount();
    m_locale = QLocale();
    m_filter = TableFilter(m_filter.text(), m_locale);
    for (CacheSlot& slot : m_cache)
        slot.line = -1;
    m_sortColumn = -1;
    m_sortAscending = true;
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
    return m_ordered ? qsizetype(m_order[std::size_t(row)]) : row;
}

std::vector<std::uint32_t> TableRows::shownLines() const
{
    if (m_ordered)
        return m_order;
    std::vector<std::uint32_t> lines(static_cast<std::size_t>(m_lineCount));
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = std::uint32_t(i);
    return lines;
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
    m_visitors = NumberVisitors(*m_snapshot, m_lineCount);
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
    return m_visitors[std::size_t(lineOf(row))];
}

void TableRows::setFilter(const QString& text)
{
    if (text == m_filter.text())
        return;
    m_filter = TableFilter(text, m_locale);
    rebuildOrder();
}

void TableRows::sortBy(int column)
{
    if (column < 0 || column >= kTableColumnCount)
        return;
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    rebuildOrder();
}

void TableRows::rebuildOrder()
{
    m_order.clear();
    m_ordered = !m_filter.isEmpty() || m_sortColumn >= 0;
    if (!m_ordered) {
        m_order.shrink_to_fit();
        return;
    }
    if (m_filter.isEmpty()) {
        m_order.resize(std::size_t(m_lineCount));
        for (qsizetype i = 0; i < m_lineCount; ++i)
            m_order[std::size_t(i)] = std::uint32_t(i);
    } else {
        for (qsizetype i = 0; i < m_lineCount; ++i) {
            if (m_filter.matches(m_snapshot->line(i)))
                m_order.push_back(std::uint32_t(i));
        }
    }
    if (m_sortColumn >= 0)
        SortTableLines(m_order, *m_snapshot, m_sortColumn, m_sortAscending, m_locale);
    m_order.shrink_to_fit();
}

std::size_t TableRows::memoryBytes() const
{
    std::size_t bytes = sizeof *this + m_order.capacity() * sizeof(std::uint32_t)
        + m_visitors.capacity() * sizeof(std::int32_t) + m_cache.capacity() * sizeof(CacheSlot);
    for (const CacheSlot& slot : m_cache) {
        if (slot.line >= 0) {
            for (const QString& text : slot.texts)
                bytes += std::size_t(text.capacity()) * sizeof(QChar);
        }
    }
    return bytes;
}

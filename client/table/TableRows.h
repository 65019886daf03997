// The rows of the table, read straight from the log snapshot: row texts are decoded from their line
// when asked (with a small cache), and the table adds only the shown order (while filtered or sorted)
// and the visitor number of each line (while visitors are coloured). Main thread only.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/table/TableFilter.h"
#include "client/table/TableRow.h"

#include <QLocale>

#include <array>
#include <cstdint>
#include <vector>

class TableRows
{
public:
    TableRows();

    // Rows for every line of `snapshot` (none for an empty text), in log order: a sort ends, the
    // filter stays. With `numberVisitors` the visitor numbering restarts and numbers every line.
    void fill(LogSnapshotPtr snapshot, bool numberVisitors);
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }

    qsizetype lineCount() const { return m_lineCount; }   // rows before filtering
    qsizetype rowCount() const;                            // rows shown
    qsizetype lineOf(qsizetype row) const;                 // the log line shown in `row`

    // The lines of the shown rows, in shown order (a copy).
    std::vector<std::uint32_t> shownLines() const;

    // The four texts of a shown row; the reference holds until the next call.
    const TableRowTexts& texts(qsizetype row);
    QString text(qsizetype row, int column) { return texts(row)[std::size_t(column)]; }

    // Visitor numbers: -1 for hosts that are not dotted addresses, and while not numbered.
    bool visitorsNumbered() const { return !m_visitors.empty() || m_lineCount == 0; }
    void numberVisitors();
    void dropVisitorNumbers();
    std::int32_t visitorNumber(qsizetype row) const;

    // Rows whose shown texts contain `text` (ignoring case) stay; an empty text shows every row.
    void setFilter(const QString& text);
    const QString& filter() const { return m_filter.text(); }

    // Sorts by `column`; the same column again reverses the order.
    void sortBy(int column);
    int sortColumn() const { return m_sortColumn; }   // -1 while in log order
    bool sortAscending() const { return m_sortAscending; }

    // Bytes the table keeps besides the snapshot (shown order, visitor numbers, row cache).
    std::size_t memoryBytes() const;

private:
    void rebuildOrder();

    struct CacheSlot {
        qsizetype line = -1;
        TableRowTexts texts;
    };
    static constexpr std::size_t kCacheSlots = 256;   // several screens of rows

    LogSnapshotPtr m_snapshot;
    qsizetype m_lineCount = 0;
    QLocale m_locale;
    TableFilter m_filter;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_ordered = false;                  // false: every line in log order, m_order unused
    std::vector<std::uint32_t> m_order;     // shown rows' lines while filtered or sorted
    std::vector<std::int32_t> m_visitors;   // per line
    std::vector<CacheSlot> m_cache;         // line i lives in slot i % kCacheSlots
};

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

    // Rows for the lines of `snapshot`: every line but the empty one after a final line break, and but
    // the first when `firstLineCut` (the tail began inside it). The filter and the sort stay. With
    // `numberVisitors` the visitor numbering restarts and numbers every row.
    void fill(LogSnapshotPtr snapshot, bool numberVisitors, bool firstLineCut = false);
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }

    qsizetype lineCount() const { return m_lineCount; }   // rows before filtering
    qsizetype firstLine() const { return m_firstLine; }   // the log line of the first row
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
    const TableFilter& filterObject() const { return m_filter; }
    const QLocale& locale() const { return m_locale; }
    // A filter worked out elsewhere (in slices): `lines` are the log lines it lets through, in log order.
    void setFilterResult(const TableFilter& filter, std::vector<std::uint32_t> lines);
    // The log lines the rows come from, in log order, and those the filter lets through (all while
    // there is no filter), for a filter worked out elsewhere.
    std::vector<std::uint32_t> allLines() const;
    std::vector<std::uint32_t> filteredLines() const;

    // Sorts by `column`; the same column again reverses the order, and a third time returns to log
    // order. The order holds across refills.
    void sortBy(int column);
    void sortInLogOrder();
    int sortColumn() const { return m_sortColumn; }   // -1 while in log order
    bool sortAscending() const { return m_sortAscending; }

    // Bytes the table keeps besides the snapshot (shown order, visitor numbers, row cache).
    std::size_t memoryBytes() const;

private:
    void rebuildOrder();
    void applySort();

    struct CacheSlot {
        qsizetype line = -1;
        TableRowTexts texts;
    };
    static constexpr std::size_t kCacheSlots = 256;   // several screens of rows

    LogSnapshotPtr m_snapshot;
    qsizetype m_lineCount = 0;
    qsizetype m_firstLine = 0;
    QLocale m_locale;
    TableFilter m_filter;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_ordered = false;                  // false: every line in log order, m_order unused
    std::vector<std::uint32_t> m_order;     // shown rows' lines while filtered or sorted
    std::vector<std::uint32_t> m_filtered;  // lines the filter lets through, log order (while filtered)
    std::vector<std::int32_t> m_visitors;   // per row of the log order
    std::vector<CacheSlot> m_cache;         // line i lives in slot i % kCacheSlots
};

// The rows of the table, read straight from the log and its index: row texts are decoded from their
// line when asked (with a small cache), visitor numbers are the index's colour numbers, and the table
// adds only the shown order (while filtered or sorted). When the index takes appended lines the rows
// follow it (rows of dropped lines go, new rows are filtered and sorted into place) instead of being
// made again. Main thread only.
#pragma once

#include "client/log/LineServers.h"
#include "client/log/LogIndex.h"
#include "client/log/LogSnapshot.h"
#include "client/table/TableFilter.h"
#include "client/table/TableRow.h"

#include <QLocale>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TableRows
{
public:
    TableRows();
    ~TableRows();

    // Rows for the lines of the index's log: every line but the empty one after a final line break,
    // and but the first when `firstLineCut` (the tail began inside it). The filter and the sort stay.
    // The index (numbered by its owner) must outlive the rows or the next fill.
    void fill(const LogIndex& index, bool numberVisitors, bool firstLineCut = false);
    // The index has taken appended lines (`change`, its latest update) since the rows followed it:
    // the rows of dropped lines go and the new lines' rows come, through the filter and into the sort.
    // False (nothing done) when the rows did not follow the index up to that update: fill instead.
    bool append(const LogIndex& index, const LogIndex::Change& change, bool firstLineCut);
    // fill(index, ...) with the filter's result for the new rows worked out elsewhere (in slices):
    // `lines` are the lines `filter` lets through, in log order.
    void fillFiltered(const LogIndex& index, bool numberVisitors, bool firstLineCut, const TableFilter& filter,
                      std::vector<std::uint32_t> lines);
    // The lines fill() makes rows of, in log order.
    static std::vector<std::uint32_t> rowLines(const LogSnapshot& snapshot, bool firstLineCut);
    // The rows follow `index` as it is now.
    bool follows(const LogIndex& index) const { return m_index == &index && m_serial == index.serial(); }
    // Rows for `snapshot` through an index of the rows' own (extended when the text only grew). With
    // `numberVisitors` its visitors are numbered (the first log restarts the shared numbering).
    void fill(LogSnapshotPtr snapshot, bool numberVisitors, bool firstLineCut = false);
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }
    // The servers of the lines of the log the next fill or append takes (a window that follows several
    // services); none: the log has one server and the server column stays empty.
    void setServers(LineServersPtr servers) { m_nextServers = std::move(servers); }
    const LineServersPtr& nextServers() const { return m_nextServers; }
    // The servers of the lines the rows show now.
    const LineServersPtr& servers() const { return m_servers; }
    // The server's name of a log line (empty without servers).
    QByteArrayView serverOf(qsizetype line) const { return m_servers ? m_servers->nameOf(line) : QByteArrayView(); }
    // The index the rows read; none before the first fill.
    const LogIndex* index() const { return m_index; }

    qsizetype lineCount() const { return m_lineCount; }   // rows before filtering
    qsizetype firstLine() const { return m_firstLine; }   // the log line of the first row
    qsizetype rowCount() const;                            // rows shown
    qsizetype lineOf(qsizetype row) const;                 // the log line shown in `row`

    // The lines of the shown rows, in shown order (a copy).
    std::vector<std::uint32_t> shownLines() const;

    // The four texts of a shown row; the reference holds until the next call.
    const TableRowTexts& texts(qsizetype row);
    QString text(qsizetype row, int column) { return texts(row)[std::size_t(column)]; }

    // Visitor numbers (the index's colour numbers): -1 for hosts that are not dotted addresses, and
    // while not numbered.
    bool visitorsNumbered() const { return m_numbered || m_lineCount == 0; }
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
    // The index and its snapshot become what the rows read (the first step of every fill).
    void readIndex(const LogIndex& index, bool numberVisitors, bool firstLineCut);
    void setRange(bool firstLineCut);
    void rebuildOrder();
    void applySort();
    void forgetCache();

    struct CacheSlot {
        qsizetype line = -1;
        TableRowTexts texts;
    };
    static constexpr std::size_t kCacheSlots = 256;   // several screens of rows

    void sortLines(std::vector<std::uint32_t>& lines) const;

    LogSnapshotPtr m_snapshot;
    LineServersPtr m_servers;
    LineServersPtr m_nextServers;
    const LogIndex* m_index = nullptr;
    std::unique_ptr<LogIndex> m_ownIndex;   // for fill(snapshot): the rows' own
    quint64 m_serial = 0;                    // the index's serial the rows follow
    bool m_numbered = false;
    qsizetype m_lineCount = 0;
    qsizetype m_firstLine = 0;
    QLocale m_locale;
    TableFilter m_filter;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_ordered = false;                  // false: every line in log order, m_order unused
    std::vector<std::uint32_t> m_order;     // shown rows' lines while filtered or sorted
    std::vector<std::uint32_t> m_filtered;  // lines the filter lets through, log order (while filtered)
    std::vector<CacheSlot> m_cache;         // line i lives in slot i % kCacheSlots
};

// The index of one received log: built once, then extended as lines are appended, so no view reads
// the whole log again when it grows. Per line it keeps the visitor (the line's host, numbered in order
// of first appearance) and the byte count; per visitor what the diagram shows (the first requests,
// the number of requests, the byte total, a slot for its place on the map) and its colour number.
// The table, the diagram, their filters and the export read it; the lines are located with the
// decoder's own functions, so they agree with what the decoder shows.
//
// The lines are read through the index's format (LogFormat): detected from the log's first lines
// unless one is set (setFormat). fields(i) is how any view reads line i: host, path, status, size
// text, time, agent, referrer, method, user, protocol and site.
//
// Lines are the snapshot's lines (index line i is snapshot()->line(i)). A visitor keeps its id while
// any of its lines is in the log; when the last one leaves (at the end of an update) the visitor
// leaves the index, and its id may be given to a newcomer later (Visitor::serial tells them apart).
// So the index follows the log's visitors, not every visitor ever seen. Main thread only.
//
// Memory: 4 bytes per line here (the visitor, in a deque so dropping front lines touches nothing
// else; byte counts are read again from the line when needed) plus the snapshot's 4-byte line start;
// per visitor in the log its host and up to 8 line numbers.
#pragma once

#include "client/log/DetectLogFormat.h"
#include "client/log/HostIds.h"
#include "client/log/LogFormat.h"
#include "client/log/LogSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class LogIndex
{
public:
    static constexpr int kKeptRequests = 8;   // the diagram shows a visitor's first 8 requests

    // The visitor's place, looked up once by the diagram (a cache the index only carries).
    struct Place {
        QString source;          // the data the lookup came from; empty: not looked up yet
        bool located = false;    // the address was accepted
        QString country, city, region;
        int countryIndex = -1;
    };

    struct Visitor {
        QByteArray host;                    // exactly as the decoder finds it
        qint64 requestCount = 0;            // lines of this visitor in the current log
        double byteTotal = 0;               // sum of its numeric byte counts above 0
        qint64 firstLine = -1;              // absolute number of its first line; -1: none in the log
        std::vector<qint64> firstRequests;  // absolute numbers of its first lines, at most kKeptRequests
        quint32 revision = 0;               // changes whenever firstRequests changes
        qint32 color = -1;                  // colour number; -1 until numbered
        quint64 serial = 0;                 // unique to this visitor among all indexes; 0: a free id
        mutable Place place;
    };

    // What an update did, for views that follow along instead of starting over.
    struct Change {
        bool rebuilt = true;          // everything is new (ignore the counts below)
        qsizetype droppedLines = 0;   // lines gone from the front (old numbering)
        // Old lines kept unchanged, now at lines [frontLines, frontLines + keptLines).
        qsizetype keptLines = 0;
        qsizetype frontLines = 0;     // 1 when the new first line is the cut remainder of an old line
        qsizetype appendedLines = 0;  // new (or changed last) lines at the end
        // serial() before and after the update: a view that followed the index up to fromSerial can
        // take this change while the index is still at toSerial; any other must start over.
        quint64 fromSerial = 0;
        quint64 toSerial = 0;

        // Where old line `line` is now; -1 when it was dropped or read again (or all was rebuilt).
        qsizetype newLineOf(qsizetype line) const
        {
            if (rebuilt || line < droppedLines || line >= droppedLines + keptLines)
                return -1;
            return line - droppedLines + frontLines;
        }
    };

    LogIndex();
    // Its host lookup views the visitors' own hosts: no copies.
    LogIndex(const LogIndex&) = delete;
    LogIndex& operator=(const LogIndex&) = delete;

    // Forgets every visitor (a new connection): the next snapshot is numbered from scratch.
    void reset();
    // Takes a new snapshot of the log. When its text is the old text with bytes dropped from the
    // front and bytes added at the end, only the difference is read; otherwise the lines are read
    // again (visitor ids and colours stay).
    Change update(LogSnapshotPtr snapshot);
    // Same, when the caller knows the new text is the old one without its first `droppedBytes` bytes,
    // keeping the `keptBytes` after them (-1: all the rest), and with bytes appended (the
    // connection's incremental fetch, LogChange): no comparison of the texts.
    Change updateAppended(LogSnapshotPtr snapshot, qsizetype droppedBytes, qsizetype keptBytes = -1);

    // The format to read lines with; nullptr (the default) detects it from the log's first lines
    // (DetectLogFormat), again with each update until 1,000 lines were looked at. A W3C format
    // without columns takes them from the log's "#Fields:" line. When the format in use changes the
    // lines are read again (a rebuilt Change; visitor ids stay).
    Change setFormat(LogFormatPtr format);
    // The format the lines are read with now, and whether it was detected.
    const LogFormatPtr& format() const { return m_format; }
    bool formatDetected() const { return !m_chosen; }
    const LogFormatGuess& detection() const { return m_guess; }
    // Non-empty lines that do not have the format's layout (shown raw).
    qsizetype unfitLines() const { return m_unfit; }
    // Every field of line `line`, read through the format (views into the line, or into the
    // result's own text for rewritten ones). The one way views read a line's fields.
    LogLineFields fields(qsizetype line) const { return m_format->locateAll(m_snapshot->line(line)); }

    // Bytes dropped from the front of the old text if `next` continues `previous` that way, else -1.
    static qsizetype appendShift(const LogSnapshot& previous, const LogSnapshot& next);

    const LogSnapshotPtr& snapshot() const { return m_snapshot; }
    // Changes with every update that changes the lines (and on reset()); unique among all indexes.
    quint64 serial() const { return m_serial; }
    // Changes when visitor ids start over (reset(), or another index): unique among all indexes.
    quint64 generation() const { return m_generation; }
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    // Absolute number of line 0: lines dropped from the front since the first snapshot.
    qint64 firstLineNumber() const { return m_firstLine; }
    // The line (index) of an absolute line number.
    qsizetype lineOf(qint64 absolute) const { return qsizetype(absolute - m_firstLine); }

    // Visitor id of a line, -1 for a line without host.
    qint32 visitorOf(qsizetype line) const { return m_lines[std::size_t(line)].visitor; }
    // Host of a line (the visitor's host), empty when it has none.
    QByteArrayView hostOf(qsizetype line) const;
    // The line's numeric byte count; false when its byte-count field is missing or not a number.
    bool byteCount(qsizetype line, double* bytes) const;

    // Ids are below this; an id no visitor holds now has a Visitor with serial 0 (and no lines).
    qint32 visitorCount() const { return qint32(m_visitors.size()); }
    const Visitor& visitor(qint32 id) const { return m_visitors[std::size_t(id)]; }
    // Visitors with lines in the current log, in order of first appearance.
    const std::vector<qint32>& shownVisitors() const { return m_order; }

    // Colour numbering (see VisitorColorNumbers): visitors that came since the last numbering, and
    // the hosts of numbered visitors that left the index since (both handed over once).
    qint32 newVisitors() const { return m_newVisitors; }
    void setVisitorColor(qint32 id, qint32 color);
    void visitorsNumbered() { m_newVisitors = 0; }
    std::vector<QByteArray> takeLeftHosts() { return std::exchange(m_leftHosts, {}); }
    // True until the first snapshot after construction or reset() has been numbered.
    bool freshNumbering() const { return m_freshNumbering; }
    void setFreshNumbering(bool fresh) { m_freshNumbering = fresh; }

    // Bytes the index holds for its lines (not the text, not the visitors).
    std::size_t lineMemoryBytes() const;

private:
    struct LineInfo {
        qint32 visitor : 31;   // -1: no host
        quint32 unfit : 1;     // the line does not have the format's layout
    };
    static_assert(sizeof(LineInfo) == 4);

    Change rebuild(LogSnapshotPtr snapshot);
    // The format for `snapshot`'s text: the chosen one (with its columns) or the detected one.
    LogFormatPtr resolveFormat(const LogSnapshot& snapshot);
    bool formatChangesWith(const LogSnapshot& snapshot);
    // The line's visitor and layout, and its byte count for the visitor's total (0 when none).
    LineInfo readLine(QByteArrayView line, double* bytes);
    // The byte count of a line (0 when none), read again from the line: the index keeps none.
    double bytesOf(QByteArrayView line) const;
    void countBack(LineInfo info, double bytes, qint64 absolute);
    void uncountBack(QByteArrayView line);
    void dropFront(qsizetype count, const LogSnapshot& old);
    void countFront(LineInfo info, double bytes);
    void refill(const std::vector<qint32>& visitors);
    void reorder(const std::vector<qint32>& moved);
    qint32 newVisitor(QByteArrayView host);
    // Visitors in m_maybeGone that have no line left leave the index.
    void letGo();

    LogSnapshotPtr m_snapshot;
    LogFormatPtr m_chosen;                  // nullptr: detected
    LogFormatPtr m_format;
    LogFormatGuess m_guess;
    qsizetype m_unfit = 0;
    std::deque<LineInfo> m_lines;
    qint64 m_firstLine = 0;
    std::deque<Visitor> m_visitors;        // grows without moving (a vector would hold twice the visitors while growing)
    HostIds m_idOf;                         // shares the visitors' hosts
    std::vector<qint32> m_order;
    std::vector<qint32> m_freeIds;          // ids of visitors that left, to give again (a min-heap)
    std::vector<qint32> m_maybeGone;        // visitors whose count fell to 0 during this update
    std::vector<QByteArray> m_leftHosts;    // numbered visitors that left, for the colour registry
    qint32 m_newVisitors = 0;
    bool m_freshNumbering = true;
    quint64 m_generation = 0;
    quint64 m_serial = 0;
};

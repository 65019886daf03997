// A log gathered from several servers into one file, each line written "NAME<TAB>line": the central
// file of rsyslog's forwarding recipe, or what hvtail writes with several sources. The lines are shown
// without their names, which go beside them (LineServers) as the server of each line, so the views
// read the web server's own line through the log's format and mark its server as they do for a
// window that follows several services. A NAME is letters, digits, '.', '-', '_', ':', '[' and ']'
// before the line's first tab; a line without one has no server and is kept whole.
//
// Kept up to date like the connection's copy: a log that only grew adds its new whole lines (and
// loses the lines its front lost), so the update continues the previous snapshot; anything else is
// read again. Main thread only.
#pragma once

#include "client/log/GrowingLogText.h"
#include "client/log/LineServers.h"
#include "client/log/LogSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <QHash>
#include <vector>

class ServerPrefixedLog
{
public:
    struct Update {
        bool changed = false;
        bool appended = false;       // the snapshot continues the previous one
        qsizetype droppedBytes = 0;  // bytes gone from the previous text's front
        qsizetype keptBytes = 0;     // previous bytes kept after them; new bytes follow
    };

    ServerPrefixedLog();

    // The server's name that begins `line`, or nothing.
    static QByteArrayView nameOf(QByteArrayView line);
    // Most of the first 1,000 non-empty lines of `text` begin with a name and a tab.
    static bool looksPrefixed(QByteArrayView text);

    // The file's new log: `appended` as the connection reports it (LogChange), else compared with
    // the previous one. `firstLineCut`: the tail began inside its first line, which is left out.
    Update take(LogSnapshotPtr log, bool firstLineCut, bool appended = false, qsizetype droppedBytes = 0,
                qsizetype keptBytes = 0);
    // Forgets the log.
    void clear();

    // The lines without their names (the text ends with a line break when it has lines) and their servers.
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }
    const LineServersPtr& servers() const { return m_servers; }

private:
    Update rebuild(bool firstLineCut);
    void addLines(QByteArrayView text);
    int serverNumber(QByteArrayView name);
    Update publish(bool appended, qsizetype droppedBytes, qsizetype keptBytes);

    LogSnapshotPtr m_source;
    qsizetype m_taken = 0;        // bytes of the source's text read
    qsizetype m_skipped = 0;      // lines read but left out (the cut first line)
    GrowingLogText m_text;
    std::vector<std::uint8_t> m_lines;
    std::size_t m_linesFront = 0;
    std::vector<QByteArray> m_names;
    QHash<QByteArray, int> m_numbers;
    std::vector<qsizetype> m_counts;
    LogSnapshotPtr m_snapshot;
    LineServersPtr m_servers;
};

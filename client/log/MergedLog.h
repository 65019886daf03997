// The log of several services as one: the whole lines of each service's log, merged by the lines'
// times when a service brings a whole new tail (its first, a rotated or replaced log, a new
// configuration), and added at the end as they come when a service's log only grew. Each line's
// bytes are kept as the service sent them; which server a line came from is kept beside the text
// (LineServers), never written into it.
//
// The merged text is one growing copy (GrowingLogText), so an update that only appends hands views a
// snapshot that continues the last one (for LogIndex::updateAppended): 100 new lines cost their own
// bytes, not the whole log. A service's lines that leave its tail stay in the merged log until the
// merged text outgrows what all the services hold together; then its oldest lines go, whoever sent
// them. A service's unfinished last line waits for its end. Main thread only.
#pragma once

#include "client/log/GrowingLogText.h"
#include "client/log/LineServers.h"
#include "client/log/LogFormat.h"
#include "client/log/LogSnapshot.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

class MergedLog
{
public:
    // What a service's new log did to the merged one.
    struct Update {
        bool changed = false;        // false: nothing to show anew (no whole line came)
        bool appended = false;       // the snapshot continues the previous one (the counts below hold)
        qsizetype droppedBytes = 0;  // bytes gone from the previous text's front
        qsizetype keptBytes = 0;     // previous bytes kept after them; new bytes follow
    };

    MergedLog();

    // The servers by number (their names as the views show them); forgets every log.
    void setServers(std::vector<QByteArray> names);
    int serverCount() const { return int(m_sources.size()); }

    // Server `server`'s new log. `appended`: the new text is the previous one (the one last given for
    // this server) without its first `droppedBytes`, keeping the `keptBytes` after them, with bytes
    // after (as the connection reports, LogChange); otherwise it is compared with the previous one.
    // `firstLineCut`: the tail began inside its first line, which is left out.
    Update take(int server, LogSnapshotPtr log, bool firstLineCut, bool appended = false, qsizetype droppedBytes = 0,
                qsizetype keptBytes = 0);
    // Server `server` holds no log any more (its lines leave).
    Update forget(int server);
    // Sets server `server`'s log without merging (several at once, then remerge()).
    void place(int server, LogSnapshotPtr log, bool firstLineCut);
    // Merges every server's log anew.
    Update remerge() { return rebuild(); }

    // The merged log (its text ends with a line break, so its last line is empty) and its lines' servers.
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }
    const LineServersPtr& servers() const { return m_servers; }

    // The time a line is merged by: seconds since 1970 in UTC, or nothing when it has no time that reads.
    static std::optional<qint64> lineTime(QByteArrayView line, const LogFormat& format);

private:
    struct Source {
        QByteArray name;
        LogSnapshotPtr log;
        qsizetype taken = 0;       // bytes of log's text already in the merged text
        bool firstLineCut = false;
    };

    Update rebuild();
    Update publish(bool appended, qsizetype droppedBytes, qsizetype keptBytes);
    // Drops the merged text's oldest lines while it holds more than every server's log together.
    qsizetype trimFront();
    qsizetype heldBySources() const;

    std::vector<Source> m_sources;
    GrowingLogText m_text;
    std::vector<std::uint8_t> m_lines;   // server of each whole line of m_text, from m_linesFront on
    std::size_t m_linesFront = 0;
    std::vector<qsizetype> m_counts;
    LogSnapshotPtr m_snapshot;
    LineServersPtr m_servers;
};

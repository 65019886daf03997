// The figures of the "Resumen" tab and of hvsummary, kept up to date line by line: requests, bytes,
// status codes, requests per second of the lines' own times, and counts per path, visitor, agent,
// referrer and the paths behind 4xx and 5xx answers. A line counts when it comes and uncounts when it
// leaves, so following a growing log costs only its new and dropped lines (follow()); hvsummary feeds
// a file line by line (addLine()). Main thread only.
#pragma once

#include "client/log/LogIndex.h"
#include "client/summary/CountTable.h"
#include "client/summary/SecondCounts.h"
#include "client/summary/SummaryLine.h"

#include <array>
#include <functional>
#include <map>

class LogSummary {
public:
    static constexpr int kMaxStatus = 600;   // codes from 600 on count as "other"

    LogSummary() = default;
    LogSummary(const LogSummary&) = delete;
    LogSummary& operator=(const LogSummary&) = delete;

    // Counts one line / takes a counted line back (the same bytes as when it was counted).
    void addLine(QByteArrayView line);
    void removeLine(QByteArrayView line);
    void clear();

    // Takes the index's last update: when the summary followed the index up to the change's start,
    // only the lines that left and came are read; otherwise all of them. `firstLineCut`: the tail
    // began inside the first line, which is then no request (as in the table).
    void follow(const LogIndex& index, const LogIndex::Change& change, bool firstLineCut = false);

    // Every line counted by follow(): `appended` for lines new at the end of a log the summary
    // followed (the alert rules judge those), false for the lines of a log read whole.
    std::function<void(const SummaryLine& fields, QByteArrayView line, bool appended)> onCounted;

    qint64 requests() const { return m_requests; }
    qint64 unreadableLines() const { return m_unreadable; }   // not empty, but no request read
    double bytes() const { return m_bytes; }
    qint64 statusCount(int code) const;
    qint64 statusClassCount(int hundreds) const;   // 2 for 2xx ...; 0 for lines without a status
    // code -> count for every code counted; codes of 600 and above under kMaxStatus.
    std::map<int, qint64> statusCounts() const;

    const CountTable& paths() const { return m_paths; }
    CountTable& hosts() { return m_hosts; }   // tag: the owner's country number (see SummaryReport)
    const CountTable& hosts() const { return m_hosts; }
    CountTable& agents() { return m_agents; }   // tag: 1 robot, 0 browser (set when first seen)
    const CountTable& agents() const { return m_agents; }
    const CountTable& referrers() const { return m_referrers; }
    const CountTable& clientErrorPaths() const { return m_paths4xx; }
    const CountTable& serverErrorPaths() const { return m_paths5xx; }

    // The newest line time held (seconds since 1970 UTC); SummaryLine::kNoTime when none.
    qint64 newestTime() const;
    qint64 oldestTime() const;
    // Requests whose time lies in [from, to].
    qint64 requestsBetween(qint64 from, qint64 to) const;

    // Whether an agent is a robot (crawlers, feed readers, scripts, an empty agent).
    static bool isRobot(QByteArrayView agent);

private:
    void count(const SummaryLine& fields, int sign);
    void rebuild(const LogSnapshot& log, bool firstLineCut);

    SummaryLineReader m_reader;
    qint64 m_requests = 0;
    qint64 m_unreadable = 0;
    double m_bytes = 0;
    std::array<qint64, kMaxStatus + 1> m_status{};
    SecondCounts m_seconds;   // requests per second of the lines' times
    CountTable m_paths, m_hosts, m_agents, m_referrers, m_paths4xx, m_paths5xx;

    LogSnapshotPtr m_snapshot;   // the log followed (the index's; held to read lines that leave)
    quint64 m_serial = 0;
    bool m_frontSkipped = false;   // line 0 of m_snapshot is a cut line, not counted
};

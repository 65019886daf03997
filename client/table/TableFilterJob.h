// A filter worked out a slice at a time, so that typing never waits for a whole scan: the owner calls
// step() between events until it returns true, then hands the result to TableRows. A newer text
// simply replaces the job. The job keeps its own reference to the snapshot. Main thread only.
#pragma once

#include "client/log/LineServers.h"
#include "client/log/LogSnapshot.h"
#include "client/table/TableFilter.h"

#include <cstdint>
#include <vector>

class TableFilterJob
{
public:
    // `candidates`: the log lines to look at, in log order (every row, or the rows of a filter this
    // one narrows).
    // `servers`: the servers of the snapshot's lines, when it merges several.
    TableFilterJob(LogSnapshotPtr snapshot, TableFilter filter, std::vector<std::uint32_t> candidates,
                   LineServersPtr servers = nullptr);

    // Looks at up to `lines` more candidates; true when every candidate has been looked at.
    bool step(qsizetype lines);
    bool done() const { return m_next >= m_candidates.size(); }
    qsizetype scanned() const { return qsizetype(m_next); }
    qsizetype total() const { return qsizetype(m_candidates.size()); }

    const TableFilter& filter() const { return m_filter; }
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }
    // The lines that matched, in log order; whole once done().
    std::vector<std::uint32_t> takeResult() { return std::move(m_result); }

private:
    LogSnapshotPtr m_snapshot;
    LineServersPtr m_servers;
    TableFilter m_filter;
    std::vector<std::uint32_t> m_candidates;
    std::size_t m_next = 0;
    std::vector<std::uint32_t> m_result;
};

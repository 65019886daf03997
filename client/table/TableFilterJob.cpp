/*
 * Walks the candidates with m_next and gathers matches in candidate order, so the result is in log
 * order when they are.
 */
#include "client/table/TableFilterJob.h"

#include <algorithm>

TableFilterJob::TableFilterJob(LogSnapshotPtr snapshot, TableFilter filter, std::vector<std::uint32_t> candidates,
                               LineServersPtr servers)
    : m_snapshot(std::move(snapshot))
    , m_servers(std::move(servers))
    , m_filter(std::move(filter))
    , m_candidates(std::move(candidates))
{
}

bool TableFilterJob::step(qsizetype lines)
{
    // At least one line is taken, so even step(0) moves on.
    const std::size_t end = std::min(m_candidates.size(), m_next + std::size_t(std::max<qsizetype>(lines, 1)));
    for (; m_next < end; ++m_next) {
        const std::uint32_t line = m_candidates[m_next];
        if (m_filter.matches(m_snapshot->line(line), m_servers ? m_servers->nameOf(line) : QByteArrayView()))
            m_result.push_back(line);
    }
    if (done()) {
        // With both at zero done() stays true, while scanned() and total() read 0 from here on.
        m_candidates = {};
        m_next = 0;
        return true;
    }
    return false;
}

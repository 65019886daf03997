/*
 * Takes over the three lists and makes the counts as long as the names.
 */
#include "client/log/LineServers.h"

LineServers::LineServers(std::vector<QByteArray> names, std::vector<std::uint8_t> lines, std::vector<qsizetype> counts)
    : m_names(std::move(names))
    , m_lines(std::move(lines))
    , m_counts(std::move(counts))
{
    m_counts.resize(m_names.size(), 0);
}

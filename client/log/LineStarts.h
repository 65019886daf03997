// Where each line of a text starts, in four bytes a line: the offsets' low 32 bits, and the few
// lines where the high part steps up (a text past 4 GiB). Offsets only ever grow. Pure.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <vector>

class LineStarts
{
public:
    void reserve(qsizetype lines) { m_low.reserve(std::size_t(lines)); }
    void shrinkToFit() { m_low.shrink_to_fit(); }
    // Adds a start at or after the last one.
    void push_back(qsizetype offset)
    {
        const quint64 high = quint64(offset) >> 32;
        while (quint64(m_steps.size()) < high)
            m_steps.push_back(qsizetype(m_low.size()));
        m_low.push_back(std::uint32_t(offset));
    }
    qsizetype size() const { return qsizetype(m_low.size()); }
    qsizetype operator[](qsizetype line) const
    {
        const std::uint32_t low = m_low[std::size_t(line)];
        if (m_steps.empty())
            return qsizetype(low);
        // Steps hold the first line of each next 4 GiB: how many lie at or before `line`.
        const auto high = std::upper_bound(m_steps.begin(), m_steps.end(), line) - m_steps.begin();
        return qsizetype(quint64(high) << 32 | low);
    }
    // The number of starts at or before `offset`.
    qsizetype countUpTo(qsizetype offset) const
    {
        qsizetype low = 0, high = size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if ((*this)[middle] <= offset)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    std::size_t memoryBytes() const { return m_low.capacity() * sizeof(std::uint32_t); }

private:
    std::vector<std::uint32_t> m_low;
    std::vector<qsizetype> m_steps;
};

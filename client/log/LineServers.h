// Which server each line of a merged log came from (a window that follows several services): the
// servers' names and one small number per line, aligned with the lines of the snapshot it was made
// with (line i of that snapshot came from server serverOf(i)). Made once per merged update and never
// changed after, so a view or a filter working in slices may keep it beside its snapshot. Any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <vector>

class LineServers
{
public:
    static constexpr std::uint8_t kNone = 0xFF;   // a line of no server (the empty line after the last)
    static constexpr int kMostServers = 255;

    LineServers(std::vector<QByteArray> names, std::vector<std::uint8_t> lines, std::vector<qsizetype> counts);

    const std::vector<QByteArray>& names() const { return m_names; }
    int serverCount() const { return int(m_names.size()); }
    // The line's server, -1 for none.
    int serverOf(qsizetype line) const
    {
        if (line < 0 || line >= qsizetype(m_lines.size()) || m_lines[std::size_t(line)] == kNone)
            return -1;
        return m_lines[std::size_t(line)];
    }
    // The line's server's name; empty for none.
    QByteArrayView nameOf(qsizetype line) const
    {
        const int server = serverOf(line);
        return server < 0 ? QByteArrayView() : QByteArrayView(m_names[std::size_t(server)]);
    }
    // Lines of each server, by server number.
    const std::vector<qsizetype>& counts() const { return m_counts; }
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }

private:
    std::vector<QByteArray> m_names;
    std::vector<std::uint8_t> m_lines;
    std::vector<qsizetype> m_counts;
};

using LineServersPtr = std::shared_ptr<const LineServers>;

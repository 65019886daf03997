#include "tools/hvtail/FirstTailMerge.h"

#include "client/log/DetectLogFormat.h"
#include "client/log/LogTime.h"

#include <limits>

namespace {

// One source's first tail cut into lines, each with the time it sorts by.
struct Lines {
    QByteArrayView text;
    std::vector<qsizetype> starts;  // of every line, then text.size()
    std::vector<qint64> times;
};

Lines readLines(QByteArrayView text, const LogFormatPtr& format)
{
    Lines lines;
    lines.text = text;
    qint64 time = std::numeric_limits<qint64>::min();  // lines before the first readable time go first
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype lf = text.indexOf('\n', from);
        if (lf < 0)
            lf = text.size();  // not written so; read as a line all the same
        if (const auto t = ParseLogTime(format->locate(text.sliced(from, lf - from)).time))
            time = t->utcSeconds();
        lines.starts.push_back(from);
        lines.times.push_back(time);
        from = lf + 1;
    }
    lines.starts.push_back(text.size());
    return lines;
}

}  // namespace

FirstTailMerge::FirstTailMerge(int sources, LogFormatPtr format, std::function<void(int, QByteArrayView)> out)
    : m_format(std::move(format)), m_emit(std::move(out)), m_sources(std::size_t(sources))
{
}

void FirstTailMerge::take(int source, QByteArrayView lines)
{
    if (lines.isEmpty())
        return;
    if (m_released) {
        m_emit(source, lines);
        return;
    }
    Held& held = m_sources[std::size_t(source)];
    if (held.settled)
        m_later.emplace_back(source, lines.toByteArray());
    else
        held.first.append(lines);
}

void FirstTailMerge::settle(int source)
{
    m_sources[std::size_t(source)].settled = true;
    if (m_released)
        return;
    for (const Held& held : m_sources)
        if (!held.settled)
            return;
    release();
}

void FirstTailMerge::release()
{
    if (m_released)
        return;
    m_released = true;
    merge();
    // From now on a source that had not settled prints as it comes: what it had is out already.
    for (Held& held : m_sources)
        held.settled = true;
    std::vector<std::pair<int, QByteArray>> later;
    later.swap(m_later);
    for (const auto& [source, lines] : later)
        m_emit(source, lines);
}

void FirstTailMerge::merge()
{
    std::vector<Lines> lines;
    for (const Held& held : m_sources) {
        LogFormatPtr format = m_format;
        if (!format)
            format = DetectLogFormat(held.first).format;
        else if (format->needsColumns())
            format = format->withColumnsFrom(held.first);
        lines.push_back(readLines(held.first, format));
    }
    std::vector<std::size_t> next(lines.size(), 0);
    for (;;) {
        // The source whose next line is earliest; on a tie the one named first.
        std::size_t best = lines.size();
        for (std::size_t s = 0; s < lines.size(); ++s) {
            if (next[s] + 1 >= lines[s].starts.size())
                continue;
            if (best == lines.size() || lines[s].times[next[s]] < lines[best].times[next[best]])
                best = s;
        }
        if (best == lines.size())
            break;
        // Its lines up to the first one that another source's next line comes before, in one piece.
        const Lines& run = lines[best];
        std::size_t end = next[best] + 1;
        while (end + 1 < run.starts.size()) {
            bool earlierElsewhere = false;
            for (std::size_t s = 0; s < lines.size(); ++s) {
                if (s == best || next[s] + 1 >= lines[s].starts.size())
                    continue;
                const qint64 other = lines[s].times[next[s]];
                if (other < run.times[end] || (other == run.times[end] && s < best))
                    earlierElsewhere = true;
            }
            if (earlierElsewhere)
                break;
            ++end;
        }
        const qsizetype from = run.starts[next[best]];
        m_emit(int(best), run.text.sliced(from, run.starts[end] - from));
        next[best] = end;
    }
    for (Held& held : m_sources)
        held.first.clear();
}

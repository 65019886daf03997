// hvtail with several sources: their first tails come out merged by the lines' times, everything
// later as it comes. Each source's lines are held until every source has settled (its first tail is
// whole, or will not come for now) or release() is called; then the first tails are merged — the
// line with the earliest time among the sources' next lines goes first, a line without a readable
// time counts as the time of the line before it, and a source's own order is never changed — and
// whatever came after a first tail follows in the order it arrived. After that, lines pass straight
// through. Lines are whole and end with LF. Pure; any thread.
#pragma once

#include "client/log/LogFormat.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <vector>

class FirstTailMerge {
public:
    // `out` gets lines ready to print, with the source they came from (lines of one source at a
    // time). `format` reads the times; null: detected from each source's first tail.
    FirstTailMerge(int sources, LogFormatPtr format, std::function<void(int source, QByteArrayView lines)> out);

    // Whole lines of `source`: its first tail while it has not settled, later lines after that.
    void take(int source, QByteArrayView lines);
    // `source`'s first tail is whole (or will not come for now); the merge happens when all are.
    void settle(int source);
    // Merges what has come so far without waiting for the rest (a source that takes too long).
    void release();
    bool released() const { return m_released; }

private:
    void merge();

    struct Held {
        QByteArray first;  // the first tail
        bool settled = false;
    };
    LogFormatPtr m_format;
    std::function<void(int, QByteArrayView)> m_emit;
    std::vector<Held> m_sources;
    std::vector<std::pair<int, QByteArray>> m_later;  // after their first tails, in the order they came
    bool m_released = false;
};

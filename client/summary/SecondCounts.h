// Requests per second of the lines' own times, raised as lines come and lowered as they leave. One
// bucket per minute that has a line: the minute's total and a byte per second (a second with 255 lines
// or more keeps its count apart), so a log spread over days costs about 80 bytes a minute, not a
// node per second, and every figure stays exact to the second. Lines come mostly in time order: the
// bucket used last and the newest one are found without a search. Not thread-safe.
#pragma once

#include <QtGlobal>

#include <array>
#include <deque>
#include <limits>
#include <unordered_map>

class SecondCounts {
public:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();

    void add(qint64 second);
    // One line of `second` less; nothing when none was counted there.
    void remove(qint64 second);
    void clear();

    bool isEmpty() const { return m_minutes.empty(); }
    // The newest / oldest second with a line; kNone when empty.
    qint64 newest() const;
    qint64 oldest() const;
    // Lines whose second lies in [from, to].
    qint64 between(qint64 from, qint64 to) const;

private:
    struct Minute {
        qint64 minute = 0;   // seconds since 1970 / 60, rounded down
        qint64 total = 0;
        std::array<quint8, 60> seconds{};   // kBusy: the count is in m_busy
    };
    static constexpr quint8 kBusy = 255;

    // The bucket of `minute` (created when `create`), or nullptr.
    Minute* find(qint64 minute, bool create);
    qint64 countAt(const Minute& bucket, int second) const;
    void eraseLast();

    std::deque<Minute> m_minutes;   // in minute order
    std::size_t m_last = 0;         // the bucket used last (an index into m_minutes)
    std::unordered_map<qint64, qint64> m_busy;   // second -> count, for seconds of 255 lines or more
};

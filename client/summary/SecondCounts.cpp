/*
 * Keeps line counts in a deque of minute buckets sorted by minute, with a map beside it for
 * seconds whose count no longer fits a byte. add() and remove() split a second into its minute and
 * an offset of 0 to 59, reach the bucket through find() and keep its total equal to the sum of its
 * seconds. A bucket whose total falls to 0 is erased, which lets newest() and oldest() trust the
 * end buckets. between() takes whole minutes from the totals and only cut minutes second by
 * second.
 */
#include "client/summary/SecondCounts.h"

#include <algorithm>

namespace {

qint64 minuteOf(qint64 second)
{
    // Division rounds toward zero, so times before 1970 need one step down: second -1 gives minute
    // 0 with remainder -1, hence minute -1, and add() gets offset 59 rather than a negative index.
    qint64 minute = second / 60;
    if (second % 60 < 0)
        --minute;
    return minute;
}

} // namespace

SecondCounts::Minute* SecondCounts::find(qint64 minute, bool create)
{
    // The size check matters after eraseLast() or clear(), when m_last is 0 and the deque may be
    // empty.
    if (m_last < m_minutes.size() && m_minutes[m_last].minute == minute)
        return &m_minutes[m_last];
    if (m_minutes.empty() || minute > m_minutes.back().minute) {
        if (!create)
            return nullptr;
        m_minutes.push_back(Minute{minute, 0, {}});
        m_last = m_minutes.size() - 1;
        return &m_minutes.back();
    }
    if (m_minutes.back().minute == minute) {
        m_last = m_minutes.size() - 1;
        return &m_minutes.back();
    }
    const auto at = std::lower_bound(m_minutes.begin(), m_minutes.end(), minute,
                                     [](const Minute& bucket, qint64 m) { return bucket.minute < m; });
    if (at == m_minutes.end() || at->minute != minute) {
        if (!create)
            return nullptr;
        const auto made = m_minutes.insert(at, Minute{minute, 0, {}});
        m_last = std::size_t(made - m_minutes.begin());
        return &*made;
    }
    m_last = std::size_t(at - m_minutes.begin());
    return &*at;
}

qint64 SecondCounts::countAt(const Minute& bucket, int second) const
{
    const quint8 small = bucket.seconds[std::size_t(second)];
    if (small != kBusy)
        return small;
    const auto it = m_busy.find(bucket.minute * 60 + second);
    return it == m_busy.end() ? 0 : it->second;
}

void SecondCounts::add(qint64 second)
{
    const qint64 minute = minuteOf(second);
    Minute* bucket = find(minute, true);
    const int s = int(second - minute * 60);
    quint8& small = bucket->seconds[std::size_t(s)];
    // The byte itself counts up to 254. The next line turns it into the kBusy mark and starts the
    // map entry at 255; from then on only the map grows.
    if (small < kBusy - 1)
        ++small;
    else if (small == kBusy - 1)
        small = kBusy, m_busy[second] = kBusy;
    else
        ++m_busy[second];
    ++bucket->total;
}

void SecondCounts::remove(qint64 second)
{
    const qint64 minute = minuteOf(second);
    Minute* bucket = find(minute, false);
    if (!bucket)
        return;
    const int s = int(second - minute * 60);
    quint8& small = bucket->seconds[std::size_t(s)];
    if (small == 0)
        return;
    if (small == kBusy) {
        const auto it = m_busy.find(second);
        // Back at 254 the count returns to the byte and the entry goes. An entry thus exists
        // exactly while the byte is kBusy, which is why `it` needs no check.
        if (--it->second < kBusy) {
            small = quint8(it->second);
            m_busy.erase(it);
        }
    } else {
        --small;
    }
    if (--bucket->total == 0)
        eraseLast();   // find() left m_last at this bucket
}

void SecondCounts::eraseLast()
{
    m_minutes.erase(m_minutes.begin() + std::ptrdiff_t(m_last));
    m_last = 0;
}

void SecondCounts::clear()
{
    m_minutes.clear();
    m_busy.clear();
    m_last = 0;
}

qint64 SecondCounts::newest() const
{
    if (m_minutes.empty())
        return kNone;
    const Minute& bucket = m_minutes.back();
    // Second 0 is not tested: a held bucket has at least one line, so when 59 down to 1 are empty
    // it must be there.
    int s = 59;
    while (s > 0 && bucket.seconds[std::size_t(s)] == 0)
        --s;
    return bucket.minute * 60 + s;
}

qint64 SecondCounts::oldest() const
{
    if (m_minutes.empty())
        return kNone;
    const Minute& bucket = m_minutes.front();
    int s = 0;
    while (s < 59 && bucket.seconds[std::size_t(s)] == 0)
        ++s;
    return bucket.minute * 60 + s;
}

qint64 SecondCounts::between(qint64 from, qint64 to) const
{
    if (from > to || m_minutes.empty())
        return 0;
    const qint64 first = minuteOf(from);
    const qint64 last = minuteOf(to);
    qint64 total = 0;
    auto it = std::lower_bound(m_minutes.begin(), m_minutes.end(), first,
                               [](const Minute& bucket, qint64 m) { return bucket.minute < m; });
    for (; it != m_minutes.end() && it->minute <= last; ++it) {
        const qint64 start = it->minute * 60;
        if (from <= start && start + 59 <= to) {
            total += it->total;
            continue;
        }
        // For between(30, 150), minute 0 gives seconds 30 to 59, minute 1 its total, and minute 2
        // seconds 0 to 30.
        const int lo = from <= start ? 0 : int(from - start);
        const int hi = to >= start + 59 ? 59 : int(to - start);
        for (int s = lo; s <= hi; ++s)
            total += countAt(*it, s);
    }
    return total;
}

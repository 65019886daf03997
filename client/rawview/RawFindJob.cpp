#include "client/rawview/RawFindJob.h"

#include <algorithm>

using RawTextSearch::Direction;

RawFindJob::RawFindJob(LogSnapshotPtr snapshot, const QString& needle, TextPosition from, Direction direction)
    : m_snapshot(snapshot ? std::move(snapshot) : LogSnapshot::empty())
    , m_needle(needle.toUtf8())
    , m_direction(direction)
    , m_start(RawTextSearch::offsetOf(*m_snapshot, from))
    , m_at(m_start)
{
    if (m_needle.isEmpty())
        m_done = true;
}

void RawFindJob::narrowFrom(const RawFindJob& previous)
{
    if (previous.m_snapshot != m_snapshot || previous.m_start != m_start || previous.m_direction != m_direction
        || previous.m_needle.isEmpty() || !m_needle.startsWith(previous.m_needle) || m_done)
        return;
    // Case folding is per byte, so a match of this text is a match of the shorter one at the same
    // place: where the shorter one was looked for in vain, this one is not either.
    m_second = previous.m_second;
    m_scanned = previous.m_scanned;
    if (!previous.m_done) {
        m_at = previous.m_at;   // a search cut short by a newer keystroke: go on from there
        return;
    }
    if (previous.m_found < 0) {
        m_done = true;   // nowhere in the log
        return;
    }
    m_second = previous.m_wrapped;
    m_at = m_direction == Direction::Forward ? previous.m_found : previous.m_found + 1;
}

int RawFindJob::progress() const
{
    if (m_done)
        return 1000;
    const qsizetype total = std::max<qsizetype>(1, m_snapshot->text().size());
    return int(std::min<qsizetype>(999, m_scanned * 1000 / total));
}

void RawFindJob::finishWith(qsizetype at)
{
    m_done = true;
    m_found = at;
    if (at >= 0) {
        m_wrapped = m_second;
        const LogSnapshot& s = *m_snapshot;
        m_match = RawTextSearch::Match{RawTextSearch::positionOf(s, at), RawTextSearch::positionOf(s, at + m_needle.size())};
    }
}

bool RawFindJob::step(qsizetype sliceBytes)
{
    // Going round the end carries on in the same slice with what is left of it.
    qsizetype budget = std::max<qsizetype>(sliceBytes, 1);
    while (!m_done && budget > 0) {
        const qsizetype before = m_scanned;
        scan(budget);
        budget -= std::max<qsizetype>(1, m_scanned - before);
    }
    return m_done;
}

void RawFindJob::scan(qsizetype sliceBytes)
{
    const QByteArrayView text(m_snapshot->text());
    const qsizetype size = text.size();
    const qsizetype n = m_needle.size();
    if (m_direction == Direction::Forward) {
        // Matches starting in [m_at, end) are looked for; the first pass ends at the text's end, the
        // second (from the beginning) where the first began.
        const qsizetype end = m_second ? std::min(m_start, size) : size;
        const qsizetype to = std::min(end, m_at + sliceBytes);
        const qsizetype at = m_at < to
            ? RawTextSearch::findBytes(text.first(std::min(size, to + n - 1)), m_needle, m_at, Direction::Forward)
            : -1;
        m_scanned += std::max<qsizetype>(0, to - m_at);
        if (at >= 0) {
            finishWith(at);
            return;
        }
        m_at = to;
        if (m_at >= end) {
            if (m_second || m_start <= 0) {
                finishWith(-1);
                return;
            }
            m_second = true;
            m_at = 0;
        }
        return;
    }
    // Backwards: matches starting in [from, m_at) are looked for, the last first; the first pass ends
    // at the beginning, the second (from the end) where the first began.
    const qsizetype end = m_second ? std::min(m_start, size) : 0;
    const qsizetype from = std::max(end, m_at - sliceBytes);
    const qsizetype at = from < m_at
        ? RawTextSearch::findBytes(text.sliced(from), m_needle, m_at - from, Direction::Backward)
        : -1;
    m_scanned += std::max<qsizetype>(0, m_at - from);
    if (at >= 0) {
        finishWith(from + at);
        return;
    }
    m_at = from;
    if (m_at <= end) {
        if (m_second || m_start >= size) {
            finishWith(-1);
            return;
        }
        m_second = true;
        m_at = size;
    }
}

// One find in the raw view, done in slices so the window keeps answering while a long log is
// searched: each step() scans at most a slice of bytes and says how far it got. It finds exactly what
// RawTextSearch::find would (going round the end of the log once when the first pass finds nothing),
// because a slice also reads the few bytes a match may reach past its end. A job narrows a finished
// (or cut short) one whose text the new text only extends: a longer text cannot match where the
// shorter one did not. Pure; any thread.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/rawview/RawTextSearch.h"

#include <QByteArray>

#include <optional>

class RawFindJob {
public:
    static constexpr qsizetype kSliceBytes = 4 << 20;   // about 10 ms of scanning on our machines

    // A search for `needle` (the user's text) from `from` in `direction` over `snapshot`.
    RawFindJob(LogSnapshotPtr snapshot, const QString& needle, TextPosition from, RawTextSearch::Direction direction);

    // Starts from what `previous` (same snapshot, start and direction; finished or cut short) learnt
    // when this job's text extends its text.
    void narrowFrom(const RawFindJob& previous);

    // Scans one slice; true when the job is finished.
    bool step(qsizetype sliceBytes = kSliceBytes);
    bool finished() const { return m_done; }
    // Share of the work done, 0 to 1000.
    int progress() const;

    // When finished: the match (nullopt: none), and whether it was found after going round the end.
    const std::optional<RawTextSearch::Match>& match() const { return m_match; }
    bool wrapped() const { return m_wrapped; }
    const QByteArray& needle() const { return m_needle; }
    RawTextSearch::Direction direction() const { return m_direction; }
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }

private:
    void scan(qsizetype sliceBytes);   // one pass's part, at most sliceBytes
    void finishWith(qsizetype at);

    LogSnapshotPtr m_snapshot;
    QByteArray m_needle;
    RawTextSearch::Direction m_direction;
    qsizetype m_start;       // byte offset the search began at
    qsizetype m_at;          // next byte to look at (forwards), or one past it (backwards)
    bool m_second = false;   // going round: from the other end back to m_start
    qsizetype m_scanned = 0;
    bool m_done = false;
    bool m_wrapped = false;
    qsizetype m_found = -1;  // byte offset of the match
    std::optional<RawTextSearch::Match> m_match;
};

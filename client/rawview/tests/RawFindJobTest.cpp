/*
 * Checks the sliced search against a plain search of the whole text, which serves as the
 * reference. wholeScan gives the expected match and whether it went round the end, and runToEnd
 * drives a job's step() until it reports that it is done. The tests vary the slice size, start a
 * job from what a shorter text's job learnt, whether finished or not, and read the progress
 * between slices.
 */
#include "client/rawview/RawFindJob.h"

#include <gtest/gtest.h>

namespace {

using RawTextSearch::Direction;

// The whole-scan find with the find bar's going round the end once.
std::optional<RawTextSearch::Match> wholeScan(const LogSnapshot& s, const QString& needle, TextPosition from,
                                             Direction direction, bool* wrapped)
{
    *wrapped = false;
    auto match = RawTextSearch::find(s, needle, from, direction);
    if (!match) {
        // Backward starts on the line after the last one, so the whole text lies before it.
        const TextPosition other = direction == Direction::Forward ? TextPosition{0, 0} : TextPosition{s.lineCount(), 0};
        match = RawTextSearch::find(s, needle, other, direction);
        *wrapped = match.has_value();
    }
    return match;
}

// Takes the job by value and returns the finished copy, so a caller who wants to keep the outcome
// has to assign it back.
RawFindJob runToEnd(RawFindJob job, qsizetype slice)
{
    int steps = 0;
    while (!job.step(slice))
        EXPECT_LT(++steps, 100000);
    return job;
}

const QByteArray kText = "GET /Index.html 200\r\nget /other 404\r\n\r\nNo match here\r\nlast GET /index line\r\nGE";

TEST(RawFindJob, FindsWhatAWholeScanFindsWhateverTheSlice)
{
    const auto log = LogSnapshot::fromText(kText);
    const char* needles[] = {"get /", "index", "GE", "e", "line\r\nGE", "missing", "\r\n"};
    // The starts include the inside of a match ({0, 1} and {4, 9}), the empty line, the very end
    // of the text ({5, 2}) and the line after the last.
    const TextPosition starts[] = {{0, 0}, {0, 1}, {1, 3}, {2, 0}, {4, 9}, {5, 2}, {6, 0}};
    for (const char* needle : needles) {
        for (const TextPosition from : starts) {
            for (const Direction direction : {Direction::Forward, Direction::Backward}) {
                bool wrapped = false;
                const auto want = wholeScan(*log, QString::fromUtf8(needle), from, direction, &wrapped);
                // A slice of 1 puts a cut inside every longer needle, while 1000 takes in the
                // whole 78-byte text at once.
                for (const qsizetype slice : {qsizetype(1), qsizetype(3), qsizetype(7), qsizetype(1000)}) {
                    const RawFindJob job = runToEnd(RawFindJob(log, QString::fromUtf8(needle), from, direction), slice);
                    const auto& got = job.match();
                    const std::string where = std::string(needle) + " from " + std::to_string(from.line) + ":"
                        + std::to_string(from.column) + (direction == Direction::Forward ? " fwd" : " back")
                        + " slice " + std::to_string(slice);
                    ASSERT_EQ(got.has_value(), want.has_value()) << where;
                    // Without a match there are no ends to compare, and wrapped() is left out too.
                    if (want) {
                        EXPECT_EQ(got->start, want->start) << where;
                        EXPECT_EQ(got->end, want->end) << where;
                        EXPECT_EQ(job.wrapped(), wrapped) << where;
                    }
                }
            }
        }
    }
}

TEST(RawFindJob, AGrownTextNarrowsTheFinishedSearch)
{
    const auto log = LogSnapshot::fromText(kText);
    for (const Direction direction : {Direction::Forward, Direction::Backward}) {
        for (const TextPosition from : {TextPosition{0, 1}, TextPosition{4, 0}}) {
            const QString typed = QStringLiteral("get /index");
            std::optional<RawFindJob> previous;
            // Types the text one character at a time. Forward from {0, 1}, "g" to "get /" stop at
            // {1, 0}; "get /i" no longer fits there and has to move on to {4, 5}.
            for (int length = 1; length <= typed.size(); ++length) {
                RawFindJob job(log, typed.left(length), from, direction);
                if (previous)
                    job.narrowFrom(*previous);
                job = runToEnd(job, 2);
                bool wrapped = false;
                const auto want = wholeScan(*log, typed.left(length), from, direction, &wrapped);
                ASSERT_EQ(job.match().has_value(), want.has_value()) << length;
                if (want) {
                    EXPECT_EQ(job.match()->start, want->start) << length;
                    EXPECT_EQ(job.wrapped(), wrapped) << length;
                }
                // The next length narrows from a job that was itself narrowed, so a wrong place
                // would carry on down the chain.
                previous = job;
            }
        }
    }
    // A text that matched nowhere cannot match once it grows: done at once.
    RawFindJob none(log, QStringLiteral("zz"), {0, 0}, Direction::Forward);
    none = runToEnd(none, 1000);
    RawFindJob longer(log, QStringLiteral("zzz"), {0, 0}, Direction::Forward);
    longer.narrowFrom(none);
    // Finished without a single step() of its own.
    EXPECT_TRUE(longer.finished());
    EXPECT_FALSE(longer.match().has_value());
}

TEST(RawFindJob, ReportsProgressAcrossSlices)
{
    const auto log = LogSnapshot::fromText(QByteArray(10000, 'a'));
    RawFindJob job(log, QStringLiteral("b"), {0, 0}, Direction::Forward);
    EXPECT_EQ(job.progress(), 0);
    job.step(2500);
    // Progress is in thousandths of the text: 2500 of 10000 bytes gives 250.
    EXPECT_EQ(job.progress(), 250);
    while (!job.step(2500)) {
    }
    EXPECT_EQ(job.progress(), 1000);
    EXPECT_FALSE(job.match().has_value());
}

} // namespace

namespace {

TEST(RawFindJob, ASearchCutShortIsNarrowedFromWhereItStopped)
{
    const auto log = LogSnapshot::fromText(kText);
    for (const Direction direction : {Direction::Forward, Direction::Backward}) {
        RawFindJob cut(log, QStringLiteral("ge"), {2, 0}, direction);
        cut.step(1);
        cut.step(1);
        // The nearest "ge" is 22 bytes ahead or 16 back, so two steps of 1 must leave the job
        // unfinished for this test to mean anything.
        ASSERT_FALSE(cut.finished());
        RawFindJob job(log, QStringLiteral("get"), {2, 0}, direction);
        job.narrowFrom(cut);
        job = runToEnd(job, 3);
        bool wrapped = false;
        const auto want = wholeScan(*log, QStringLiteral("get"), {2, 0}, direction, &wrapped);
        ASSERT_TRUE(want && job.match());
        EXPECT_EQ(job.match()->start, want->start);
        EXPECT_EQ(job.wrapped(), wrapped);
    }
}

} // namespace

#include "client/rawview/RawViewPlace.h"

#include <gtest/gtest.h>

namespace {

LogSnapshotPtr lines(int from, int to)
{
    QByteArray text;
    for (int i = from; i < to; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    return LogSnapshot::fromText(text);
}

TEST(RawViewPlace, FollowsTheEndOnlyWhenTheEndWasShown)
{
    // Lines 0..99 (and the empty last line), then the tail moved on by 10 lines.
    const auto before = lines(0, 100);
    const auto after = lines(10, 110);
    const qsizetype visible = 20;
    const qsizetype end = RawViewPlace::lastTopLine(before->lineCount(), visible);
    EXPECT_EQ(RawViewPlace::topLineAfter(*before, end, visible, *after),
              RawViewPlace::lastTopLine(after->lineCount(), visible));
    // "line 40" was on top: it is line 30 of the new tail.
    EXPECT_EQ(RawViewPlace::topLineAfter(*before, 40, visible, *after), 30);
    // Scrolled off the top: nothing to hold on to, the index stays.
    EXPECT_EQ(RawViewPlace::topLineAfter(*before, 5, visible, *after), 5);
    // A short text that fits shows its end and keeps following it.
    EXPECT_EQ(RawViewPlace::topLineAfter(*lines(0, 3), 0, visible, *after),
              RawViewPlace::lastTopLine(after->lineCount(), visible));
}

TEST(RawViewPlace, RepeatedLinesMatchOnSeveralLines)
{
    const auto before = LogSnapshot::fromText("a\r\nb\r\na\r\nc\r\nd\r\n");
    const auto after = LogSnapshot::fromText("a\r\nc\r\nd\r\ne\r\n");
    // Line 2 of before ("a", "c", "d") is line 0 of after, though "a" alone also matches nearer.
    EXPECT_EQ(RawViewPlace::movedLine(*before, 2, *after), 0);
    EXPECT_EQ(RawViewPlace::movedLine(*before, 1, *after), -1);
}

} // namespace

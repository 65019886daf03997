/*
 * Checks the text a selection yields, the columns it covers on a given line, and how it moves when
 * lines leave or join the log. Positions are {line, column}.
 */
#include "client/rawview/RawSelection.h"

#include <gtest/gtest.h>

namespace {

TEST(RawSelection, TextAcrossLinesInEitherDirection)
{
    const auto snapshot = LogSnapshot::fromText("first line\r\nsecond\r\nthird line\r\n");
    const RawSelection down({0, 6}, {2, 5});
    EXPECT_EQ(down.text(*snapshot), QStringLiteral("line\nsecond\nthird"));
    const RawSelection up({2, 5}, {0, 6});
    EXPECT_EQ(up.text(*snapshot), down.text(*snapshot));
    EXPECT_TRUE(RawSelection({1, 2}, {1, 2}).text(*snapshot).isEmpty());
}

TEST(RawSelection, AllKeepsEveryLineBreakAndDecodesEachLineByItself)
{
    // The first line is Latin-1 and the second UTF-8, so no single decoding would fit the whole
    // text.
    const auto snapshot = LogSnapshot::fromText("caf\xE9\r\n\xC3\xA9t\xC3\xA9\r\n");
    EXPECT_EQ(RawSelection::all(*snapshot).text(*snapshot), QString::fromUtf8("café\nété\n"));
}

TEST(RawSelection, ColumnsOnLine)
{
    // Given end first: the start is still {1, 2}.
    const RawSelection s({3, 4}, {1, 2});
    EXPECT_EQ(s.columnsOnLine(0), (std::pair<qsizetype, qsizetype>{0, 0}));
    EXPECT_EQ(s.columnsOnLine(1), (std::pair<qsizetype, qsizetype>{2, RawSelection::kLineEnd}));
    EXPECT_EQ(s.columnsOnLine(2), (std::pair<qsizetype, qsizetype>{0, RawSelection::kLineEnd}));
    EXPECT_EQ(s.columnsOnLine(3), (std::pair<qsizetype, qsizetype>{0, 4}));
}

TEST(RawSelection, ShiftedStaysInsideTheNewText)
{
    const RawSelection s({5, 1}, {6, 2});
    EXPECT_EQ(s.shifted(-3, 10).start(), (TextPosition{2, 1}));
    EXPECT_TRUE(s.shifted(-6, 10).isEmpty());
    EXPECT_TRUE(s.shifted(4, 10).isEmpty());
}

} // namespace

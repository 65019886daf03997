/*
 * Checks the search at two levels: findBytes on raw bytes, compared with QByteArray's own search
 * over lower-cased text, and find, which turns byte offsets into lines and columns of a snapshot.
 */
#include "client/rawview/RawTextSearch.h"

#include <gtest/gtest.h>

namespace {

using RawTextSearch::Direction;

TEST(RawTextSearch, FindBytesAgreesWithANaiveSearchBothWays)
{
    // Every start position over a text with overlapping, case-varied matches.
    const QByteArray haystack = "aAbaABAbxabAB ab";
    const QByteArray needle = "aB";
    const QByteArray lower = haystack.toLower();
    // Runs one past the size, so a start beyond the end is covered as well; the reference clamps
    // it.
    for (qsizetype from = 0; from <= haystack.size() + 1; ++from) {
        SCOPED_TRACE(from);
        qsizetype forward = lower.indexOf("ab", std::min(from, haystack.size()));
        EXPECT_EQ(RawTextSearch::findBytes(haystack, needle, from, Direction::Forward), forward);
        // Backward takes the last match that starts before `from`, even if it ends after it. With
        // matches at 1 and 4, from 4 gives 1 and from 5 gives 4; from 0 nothing can start earlier.
        qsizetype backward = from > 0 ? lower.lastIndexOf("ab", std::min(from, haystack.size()) - 1) : -1;
        EXPECT_EQ(RawTextSearch::findBytes(haystack, needle, from, Direction::Backward), backward);
    }
    EXPECT_EQ(RawTextSearch::findBytes("abc", "abcd", 0, Direction::Forward), -1);
    EXPECT_EQ(RawTextSearch::findBytes("abc", "", 0, Direction::Forward), -1);
}

TEST(RawTextSearch, MatchesAreLinePositionsInColumns)
{
    const auto snapshot = LogSnapshot::fromText("GET /\xC3\xA9t\xC3\xA9 x\r\nPOST /Form\r\nget /form\r\n");
    auto m = RawTextSearch::find(*snapshot, QStringLiteral("/form"), {0, 0}, Direction::Forward);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, (TextPosition{1, 5}));
    EXPECT_EQ(m->end, (TextPosition{1, 10}));
    // Next from the end of that match, then back from its start.
    m = RawTextSearch::find(*snapshot, QStringLiteral("/form"), m->end, Direction::Forward);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, (TextPosition{2, 4}));
    m = RawTextSearch::find(*snapshot, QStringLiteral("/form"), m->start, Direction::Backward);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, (TextPosition{1, 5}));
    // Columns after a two-byte character count it once.
    m = RawTextSearch::find(*snapshot, QString::fromUtf8("é x"), {0, 0}, Direction::Forward);
    ASSERT_TRUE(m);
    // The "é" of this match is at byte 8, but the two-byte one before it makes that column 7.
    EXPECT_EQ(m->start, (TextPosition{0, 7}));
    EXPECT_FALSE(RawTextSearch::find(*snapshot, QStringLiteral("absent"), {0, 0}, Direction::Forward));
}

} // namespace

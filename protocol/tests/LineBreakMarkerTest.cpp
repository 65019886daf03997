/*
 * Checks the three operations on the text marker that stands for a line break: finding a whole
 * one, measuring a beginning left at the end of a piece, and decoding in place.
 */
#include "protocol/LineBreakMarker.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Six bytes long, which the expected positions rest on: in M + "b" + M the second marker starts at
// 6 + 1 = 7.
const QByteArray M = "<|br\\>";

TEST(LineBreakMarker, FindsTheFirstWholeMarkerFromAPosition)
{
    struct Case {
        QByteArray text;
        qsizetype from;
        qsizetype at;
    } const cases[] = {
        {"", 0, -1},
        {"a" + M, 0, 1},
        {M + "b" + M, 1, 7},
        {"<|br\\", 0, -1},          // cut: not whole
        {"<<|br\\>", 0, 1},         // a stray first byte before it
        {"<|br\\<|br\\>", 0, 5},    // a cut one, then a whole one
        {"x<|b", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(protocol::findLineBreakMarker(c.text, c.from), c.at) << c.text.constData() << " from " << c.from;
}

TEST(LineBreakMarker, TellsTheBeginningOfAMarkerThatEndsAPiece)
{
    struct Case {
        QByteArray text;
        // How many bytes at the end could still grow into a marker. A whole marker counts 0, as
        // nothing is left open, and "<<" counts 1 because only the second byte can start one.
        qsizetype cut;
    } const cases[] = {
        {"", 0},           {"abc", 0},       {"a<", 1},          {"a<|", 2},     {"a<|br\\", 5},
        {M, 0},            {M + "<", 1},     {"<|bx", 0},        {"<<", 1},      {"<|br\\>x<|", 2},
        {"<", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(protocol::lineBreakMarkerCutAtEnd(c.text), c.cut) << c.text.constData();
}

TEST(LineBreakMarker, DecodesWholeMarkersInPlaceAndLeavesACutOneAtTheEnd)
{
    struct Case {
        QByteArray encoded;
        QByteArray decoded;
    } const cases[] = {
        {"", ""},
        {"a" + M + "b" + M, "a\r\nb\r\n"},
        {M + M + M, "\r\n\r\n\r\n"},
        {"<|br>" + M + "<", "<|br>\r\n<"},
        {"x<|br\\", "x<|br\\"},
        {"no marker", "no marker"},
    };
    for (const Case& c : cases) {
        QByteArray text = c.encoded;
        // The decoder returns the new length and leaves the array's size alone, so the caller has
        // to truncate. Six bytes shrink to two, so writing cannot overtake reading: "a" + M + "b"
        // + M goes from 14 bytes to 6.
        text.truncate(protocol::decodeLineBreakMarkers(text.data(), text.size()));
        EXPECT_EQ(text, c.decoded) << c.encoded.constData();
    }
}

}  // namespace

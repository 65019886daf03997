#include "client/rawview/RawLineText.h"

#include <gtest/gtest.h>

namespace {

struct ColumnCase {
    const char* name;
    QByteArray line;
    qsizetype byte;
    qsizetype column;
};

// "é" is 2 bytes and 1 column, "😀" 4 bytes and 2 columns (a surrogate pair); a lone 0xE9 makes the
// line Latin-1, where every byte is one column.
const ColumnCase kColumnCases[] = {
    {"ascii", "GET /a", 4, 4},
    {"after two-byte character", "x\xC3\xA9y", 3, 2},
    {"after four-byte character", "\xF0\x9F\x98\x80z", 4, 2},
    {"latin-1 line", "caf\xE9 ok", 5, 5},
    {"past the end", "abc", 9, 3},
};

TEST(RawLineText, MapsBytesToColumnsAndBack)
{
    for (const ColumnCase& c : kColumnCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawLineText::columnOfByte(c.line, c.byte), c.column);
        EXPECT_EQ(RawLineText::byteOfColumn(c.line, c.column), std::min(c.byte, c.line.size()));
    }
    // A column inside a surrogate pair maps to the start of its character.
    EXPECT_EQ(RawLineText::byteOfColumn("\xF0\x9F\x98\x80z", 1), 0);
}

TEST(RawLineText, DecodesUtf8ElseLatin1)
{
    EXPECT_EQ(RawLineText::decode("ni\xC3\xB1o"), QString::fromUtf8("niño"));
    EXPECT_EQ(RawLineText::decode("ni\xF1o"), QString::fromUtf8("niño"));
    // A range of a Latin-1 line stays Latin-1 even when the range alone would be valid UTF-8.
    EXPECT_EQ(RawLineText::decodeRange("\xC3\xA9 \xFF", 0, 2), QString::fromLatin1("\xC3\xA9"));
    EXPECT_EQ(RawLineText::decodePrefix("a\xC3\xA9" "bcd", 3), QString::fromUtf8("aéb"));
    EXPECT_EQ(RawLineText::decodePrefix(QByteArray(1 << 20, 'x'), 10).size(), 10);
}

} // namespace

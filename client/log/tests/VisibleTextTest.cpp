/*
 * Tables of input and expected output pin down how hidden characters are spelt out as escapes.
 * escapeForTerminal takes raw bytes and leaves a zero-width joiner alone, while visibleText takes
 * decoded text and escapes it. visibleColumn is checked against visibleText, so that positions and
 * shown text cannot drift apart.
 */
#include "client/log/VisibleText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TerminalEscape, ControlsAndBidiBecomeVisibleEverythingElseStays)
{
    // The NUL row passes its length, 8, because a plain literal would end at the NUL.
    const struct {
        const char* name;
        QByteArray line;
        QByteArray shown;
    } cases[] = {
        {"plain text and TAB", "GET /a\tb 200", "GET /a\tb 200"},
        {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"title and cursor report", "\x1b]0;owned\x07\x1b[6n", "\\x1b]0;owned\\x07\\x1b[6n"},
        {"NUL, CR, LF, DEL", QByteArray("a\0b\rc\nd\x7f", 8), "a\\x00b\\x0dc\\x0ad\\x7f"},
        {"C1 as UTF-8 (CSI, NEL)", "x\xc2\x9b" "31mz\xc2\x85", "x\\u009b31mz\\u0085"},
        {"C1 as a lone byte", "x\x9b" "31m", "x\\x9b31m"},
        {"right-to-left override", "/bidi-\xe2\x80\xaegnp.exe", "/bidi-\\u202egnp.exe"},
        {"every bidirectional control",
         "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa7"
         "\xe2\x81\xa8\xe2\x81\xa9",
         "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069"},
        {"other UTF-8 unchanged", "caf\xc3\xa9 \xe2\x80\x8d \xf0\x9f\x98\x80 \xe2\x80\xaf",
         "caf\xc3\xa9 \xe2\x80\x8d \xf0\x9f\x98\x80 \xe2\x80\xaf"},
        {"Latin-1 bytes unchanged", "caf\xe9 \xa0", "caf\xe9 \xa0"},
        {"a sequence cut at the end", "x\xe2\x80", "x\xe2\\x80"},
        {"overlong encoding of ESC", "\xc0\x9b", "\xc0\\x9b"},
        {"a backslash stays one", "C:\\x1b", "C:\\x1b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeForTerminal(c.line), c.shown) << c.name;
}

TEST(VisibleText, InvisibleCharactersBecomeEscapesForTheViews)
{
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"plain text, TAB and Latin-1 stay", u"GET /caf\u00e9\tb 200"_s, u"GET /caf\u00e9\tb 200"_s},
        {"right-to-left override", u"/bidi-\u202egnp.exe"_s, uR"(/bidi-\u202egnp.exe)"_s},
        {"isolates and marks", u"\u2066a\u2069\u200e\u200f\u061c"_s, uR"(\u2066a\u2069\u200e\u200f\u061c)"_s},
        {"zero-width, joiner, word joiner, BOM, soft hyphen", u"a\u200bb\u200dc\u2060d\ufeffe\u00adf"_s,
         uR"(a\u200bb\u200dc\u2060d\ufeffe\u00adf)"_s},
        {"C0, DEL and C1", u"\u001b[2J\u007f\u0085\u009b"_s, uR"(\x1b[2J\x7f\u0085\u009b)"_s},
        {"line and paragraph separators", u"a\u2028b\u2029"_s, uR"(a\u2028b\u2029)"_s},
        {"a format character beyond the BMP (tag)", u"x\U000E0041y"_s, uR"(x\ue0041y)"_s},
        {"an emoji beyond the BMP stays", u"\U0001F600"_s, u"\U0001F600"_s},
        {"non-breaking space and Arabic letters stay", u"\u00a0\u0627\u0644"_s, u"\u00a0\u0627\u0644"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(needsVisibleEscapes(c.text), c.text != c.shown) << c.name;
        EXPECT_EQ(visibleText(c.text), c.shown) << c.name;
        // The column past the last unit must land on the end of the escaped text, so a miscounted
        // escape width shows up here.
        EXPECT_EQ(visibleColumn(c.text, c.text.size()), c.shown.size()) << c.name;
    }
}

TEST(VisibleText, ColumnsMoveByTheEscapesBeforeThem)
{
    // Columns count UTF-16 units. The override is one unit shown as six characters, so b moves
    // from 2 to 7; the tag at 4 is a surrogate pair shown as seven, so d moves from 6 to 16.
    // Columns outside the text clamp to 0 or 17.
    const QString text = u"a\u202ebc\U000E0041d"_s;   // shown as a\u202ebc\ue0041d
    const struct {
        qsizetype column;
        qsizetype shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 7}, {3, 8}, {4, 9}, {6, 16}, {7, 17}, {99, 17}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(visibleColumn(text, c.column), c.shown) << c.column;
}

}  // namespace

/*
 * Runs escapeForTerminal over a table of byte strings and compares the result byte for byte.
 * Control bytes and bidirectional controls must come out as visible text, while TAB, backslashes
 * and other text pass through.
 */
#include "tools/hvtail/TerminalEscape.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalEscape, ControlsAndBidiBecomeVisibleEverythingElseStays)
{
    const struct {
        const char* name;
        // A string holding NUL needs its explicit length of 8, or it would end at the NUL.
        // Literals are split after some hex escapes because a following digit would be read as
        // part of the escape.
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

}  // namespace

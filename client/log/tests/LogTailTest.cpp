/*
 * Checks the summary of a log's tail: whether its first line was cut, and the lines and bytes that
 * remain. Sizes are counted as in the file, where a line end is one byte, not the two received.
 */
#include "client/log/LogTail.h"

#include <gtest/gtest.h>

namespace {

TEST(LogTail, CutFirstLineTrueLineCountAndSize)
{
    // The third text is 7 bytes in the file against 6 asked for, so its first line counts as cut
    // and only "def" with its line end is left: 1 line, 4 bytes.
    const struct {
        const char* name;
        QByteArray text;
        qint64 requested;
        bool cut;
        qsizetype lines;
        qint64 bytes;
    } cases[] = {
        // "abc\ndef\n" is 8 bytes in the file, 10 as received.
        {"whole file, shorter than asked", "abc\r\ndef\r\n", 2000, false, 2, 8},
        {"whole file of exactly N bytes", "abc\r\ndef\r\n", 8, false, 2, 8},
        {"N + 1 bytes: reading began inside the first line", "bc\r\ndef\r\n", 6, true, 1, 4},
        {"a tail that is one cut line", "ef\r\n", 2, true, 0, 0},
        {"no final line end", "abc\r\ndef", 2000, false, 2, 7},
        {"empty", "", 100, false, 0, 0},
        {"a million lines count a million", QByteArray("x\r\n").repeated(1000000), 100000000, false, 1000000,
         2000000},
    };
    for (const auto& c : cases) {
        const LogTailSummary s = SummarizeTail(*LogSnapshot::fromText(c.text), c.requested);
        EXPECT_EQ(s.firstLineCut, c.cut) << c.name;
        EXPECT_EQ(s.lines, c.lines) << c.name;
        EXPECT_EQ(s.bytes, c.bytes) << c.name;
    }
}

} // namespace

// Which lines of a new tail are new: tails made from real file contents as the service cuts them.
#include "tools/hvtail/TailAlignment.h"

#include "service/tests/TailReference.h"

#include <gtest/gtest.h>

namespace {

// The running number goes into the path, so neighbouring calls join into one log: numbered(0, 40)
// + numbered(40, 3) equals numbered(0, 43). The address repeats after 250 lines, but the path does
// not.
QByteArray numbered(int first, int count, const char* word = "GET")
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += "10.0.0." + QByteArray::number(i % 250) + " - - \"" + word + " /p" + QByteArray::number(i) + "\" 200\n";
    return out;
}

// Cuts the file with the reference helper and wraps the result as a received snapshot, so both
// sides of a comparison have gone through the same cut.
LogSnapshotPtr tailOf(const QByteArray& file, qint64 n)
{
    return LogSnapshot::fromReceived(referenceTail(file, n));
}

// The lines that would be printed after `before`, joined with LF; "<whole>" first when not aligned.
QByteArray printedAfter(const QByteArray& before, const QByteArray& after, qint64 n)
{
    const LogSnapshotPtr previous = tailOf(before, n);
    const LogSnapshotPtr next = tailOf(after, n);
    const TailAlignment a = TailAlignment::align(*previous, *next);
    QByteArray out = a.continues ? "" : "<whole>";
    // The index counts lines of the newer tail. Without alignment it starts at 0, so the marker is
    // followed by every printable line.
    for (qsizetype i = a.continues ? a.firstNewLine : 0; i < printableLines(*next); ++i)
        out += next->line(i).toByteArray() + "\n";
    return out;
}

TEST(TailAlignment, PrintsOnlyWhatIsNew)
{
    const QByteArray base = numbered(0, 40);
    // Identical lines can't be told apart by content, so that case expects exactly one more copy
    // to be printed, neither none nor all three.
    const QByteArray same(30, 'x');
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
        qint64 n;
        QByteArray printed;
    } cases[] = {
        {"a few lines appended", base, base + numbered(40, 3), 1000, numbered(40, 3)},
        {"the whole file in both tails", base, base + numbered(40, 1), 100000, numbered(40, 1)},
        {"nothing appended", base, base, 1000, ""},
        {"grown by almost the tail length", base, base + numbered(40, 30), 1000, numbered(40, 30)},
        {"grown by more than the tail length", base, base + numbered(40, 60), 1000,
         "<whole>" + QByteArray(tailOf(base + numbered(40, 60), 1000)->text()).replace("\r\n", "\n")},
        {"replaced by another log", base, numbered(500, 40, "POST"), 1000,
         "<whole>" + QByteArray(tailOf(numbered(500, 40, "POST"), 1000)->text()).replace("\r\n", "\n")},
        {"cut to nothing", base, "", 1000, "<whole>"},
        {"from an empty log", "", numbered(0, 2), 1000, numbered(0, 2)},
        {"identical lines appended to identical lines", base + same + "\n" + same + "\n",
         base + same + "\n" + same + "\n" + same + "\n", 1000, same + "\n"},
        {"a last line completed since", base + numbered(99, 1).left(20), base + numbered(99, 2), 1000,
         numbered(99, 2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printedAfter(c.before, c.after, c.n), c.printed) << c.name;
}

// A final line break does not open another line, an unfinished last line counts, and so do blank
// lines.
TEST(TailAlignment, LinesOfATail)
{
    EXPECT_EQ(printableLines(*LogSnapshot::fromText("")), 0);
    EXPECT_EQ(printableLines(*LogSnapshot::fromText("a\r\n")), 1);
    EXPECT_EQ(printableLines(*LogSnapshot::fromText("a\r\nb")), 2);
    EXPECT_EQ(printableLines(*LogSnapshot::fromText("\r\n\r\n")), 2);
}

}  // namespace

/*
 * Checks that LineEnds turns LF, CR LF and lone CR into the one line end chosen at construction,
 * and reports how many raw bytes each line end took. The object carries its state from one
 * append() to the next, so the same input is fed in three pieces at all positions.
 */
#include "protocol/LineEnds.h"

#include <gtest/gtest.h>

// Raw bytes in any pieces give the same text and the same raw sizes of the line ends, with either
// line end written.
TEST(LineEnds, EveryLineEndBecomesOneKindWhateverThePieces)
{
    const struct {
        const char* name;
        QByteArray raw;
        QByteArray crlfText;
        QByteArray lfText;
        // Raw bytes per line end, so "\r\r\n" is {1, 2}: a lone CR, then a pair. No call closes
        // the input, so a CR that ends a piece is counted as 1 at once, and an LF opening the next
        // piece has to raise that entry to 2 without writing a second line end.
        std::vector<quint8> ends;
        bool inLine;
    } cases[] = {
        {"LF", "a\nbb\n", "a\r\nbb\r\n", "a\nbb\n", {1, 1}, false},
        {"CR LF", "a\r\nbb\r\n", "a\r\nbb\r\n", "a\nbb\n", {2, 2}, false},
        {"lone CR", "a\rb\r", "a\r\nb\r\n", "a\nb\n", {1, 1}, false},
        {"CR CR LF", "a\r\r\n", "a\r\n\r\n", "a\n\n", {1, 2}, false},
        {"LF CR", "a\n\rb", "a\r\n\r\nb", "a\n\nb", {1, 1}, true},
        {"unfinished last line", "a\nbc", "a\r\nbc", "a\nbc", {1}, true},
        {"marker text stays text", "x<|br\\>y\n", "x<|br\\>y\r\n", "x<|br\\>y\n", {1}, false},
        {"nothing but line ends (the text doubles)", "\r\r\r\r\n\n", "\r\n\r\n\r\n\r\n\r\n", "\n\n\n\n\n",
         {1, 1, 1, 2, 1}, false},
        {"empty", "", "", "", {}, false},
    };
    for (const auto& c : cases) {
        for (const LineEnds::Ending ending : {LineEnds::Ending::CrLf, LineEnds::Ending::Lf}) {
            const QByteArray& want = ending == LineEnds::Ending::CrLf ? c.crlfText : c.lfText;
            // Equal cuts and cuts at either end are included, so empty pieces are fed too and must
            // not disturb a pending CR.
            for (qsizetype cut = 0; cut <= c.raw.size(); ++cut) {
                for (qsizetype cut2 = cut; cut2 <= c.raw.size(); ++cut2) {
                    LineEnds ends(ending);
                    // Text already in the output shows that append() adds to it rather than
                    // replacing it.
                    QByteArray text = "kept";
                    std::vector<quint8> sizes;
                    ends.append(QByteArrayView(c.raw).first(cut), text, &sizes);
                    ends.append(QByteArrayView(c.raw).sliced(cut, cut2 - cut), text, &sizes);
                    ends.append(QByteArrayView(c.raw).sliced(cut2), text, &sizes);
                    EXPECT_EQ(text, "kept" + want) << c.name << " cut at " << cut << "," << cut2;
                    EXPECT_EQ(sizes, c.ends) << c.name << " cut at " << cut << "," << cut2;
                    EXPECT_EQ(ends.inLine(), c.inLine) << c.name;
                }
            }
        }
    }
}

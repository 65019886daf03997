#include "protocol/LineEnds.h"

#include <gtest/gtest.h>

// Raw bytes in any pieces give the same text and the same raw sizes of the line ends.
TEST(LineEnds, EveryLineEndBecomesCrLfWhateverThePieces)
{
    const struct {
        const char* name;
        QByteArray raw;
        QByteArray text;
        std::vector<quint8> ends;
        bool inLine;
    } cases[] = {
        {"LF", "a\nbb\n", "a\r\nbb\r\n", {1, 1}, false},
        {"CR LF", "a\r\nbb\r\n", "a\r\nbb\r\n", {2, 2}, false},
        {"lone CR", "a\rb\r", "a\r\nb\r\n", {1, 1}, false},
        {"CR CR LF", "a\r\r\n", "a\r\n\r\n", {1, 2}, false},
        {"LF CR", "a\n\rb", "a\r\n\r\nb", {1, 1}, true},
        {"unfinished last line", "a\nbc", "a\r\nbc", {1}, true},
        {"marker text stays text", "x<|br\\>y\n", "x<|br\\>y\r\n", {1}, false},
        {"empty", "", "", {}, false},
    };
    for (const auto& c : cases) {
        for (qsizetype cut = 0; cut <= c.raw.size(); ++cut) {
            for (qsizetype cut2 = cut; cut2 <= c.raw.size(); ++cut2) {
                LineEnds ends;
                QByteArray text;
                std::vector<quint8> sizes;
                ends.append(QByteArrayView(c.raw).first(cut), text, &sizes);
                ends.append(QByteArrayView(c.raw).sliced(cut, cut2 - cut), text, &sizes);
                ends.append(QByteArrayView(c.raw).sliced(cut2), text, &sizes);
                EXPECT_EQ(text, c.text) << c.name << " cut at " << cut << "," << cut2;
                EXPECT_EQ(sizes, c.ends) << c.name << " cut at " << cut << "," << cut2;
                EXPECT_EQ(ends.inLine(), c.inLine) << c.name;
            }
        }
    }
}

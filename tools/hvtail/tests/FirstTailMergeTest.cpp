// The merging of several sources' first tails by time, and the order of everything after them.
#include "tools/hvtail/FirstTailMerge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A combined line from "host" at second `second` of a day (another zone when asked: same instant).
QByteArray at(const char* host, int second, bool otherZone = false)
{
    const int hour = otherZone ? 8 : 6;
    return QByteArray(host) + " - - [15/Dec/2026:" + QByteArray::number(hour).rightJustified(2, '0') + ":00:" +
           QByteArray::number(second).rightJustified(2, '0') + (otherZone ? " +0200" : " +0000") +
           "] \"GET / HTTP/1.1\" 200 5 \"-\" \"x\"\n";
}

// What the merge printed, each line as "SOURCE:line".
struct Printed {
    std::vector<QByteArray> lines;
    std::vector<int> pieces;  // sources of the pieces given to the output, in order
    std::function<void(int, QByteArrayView)> sink()
    {
        return [this](int source, QByteArrayView text) {
            pieces.push_back(source);
            for (const QByteArrayView line : QByteArray(text.toByteArray()).split('\n'))
                if (!line.isEmpty())
                    lines.push_back(QByteArray::number(source) + ":" + line.toByteArray());
        };
    }
};

QByteArray tagged(int source, const QByteArray& line) { return QByteArray::number(source) + ":" + line.chopped(1); }

}  // namespace

TEST(FirstTailMerge, MergesFirstTailsByTimeKeepingEachSourcesOrder)
{
    const QByteArray noTime = "a line of no format at all\n";
    const struct {
        const char* name;
        std::vector<QByteArray> tails;
        std::vector<std::pair<int, QByteArray>> expected;
    } cases[] = {
        {"interleaved",
         {at("10.0.0.1", 1) + at("10.0.0.1", 3) + at("10.0.0.1", 5), at("10.0.0.2", 2) + at("10.0.0.2", 4)},
         {{0, at("10.0.0.1", 1)}, {1, at("10.0.0.2", 2)}, {0, at("10.0.0.1", 3)}, {1, at("10.0.0.2", 4)},
          {0, at("10.0.0.1", 5)}}},
        {"a line without a time stays after the line before it",
         {at("10.0.0.1", 1) + noTime + at("10.0.0.1", 5), at("10.0.0.2", 2) + at("10.0.0.2", 4)},
         {{0, at("10.0.0.1", 1)}, {0, noTime}, {1, at("10.0.0.2", 2)}, {1, at("10.0.0.2", 4)}, {0, at("10.0.0.1", 5)}}},
        {"lines without a time before any time go first",
         {at("10.0.0.1", 1), noTime + at("10.0.0.2", 0)},
         {{1, noTime}, {1, at("10.0.0.2", 0)}, {0, at("10.0.0.1", 1)}}},
        {"a source's own order is kept even when its times go back",
         {at("10.0.0.1", 4) + at("10.0.0.1", 1), at("10.0.0.2", 2) + at("10.0.0.2", 3)},
         {{1, at("10.0.0.2", 2)}, {1, at("10.0.0.2", 3)}, {0, at("10.0.0.1", 4)}, {0, at("10.0.0.1", 1)}}},
        {"zones: the instant counts, ties go to the source named first",
         {at("10.0.0.1", 2, true), at("10.0.0.2", 1) + at("10.0.0.2", 2)},
         {{1, at("10.0.0.2", 1)}, {0, at("10.0.0.1", 2, true)}, {1, at("10.0.0.2", 2)}}},
        {"an empty source and a third one",
         {"", at("10.0.0.2", 3), at("10.0.0.3", 1) + at("10.0.0.3", 9)},
         {{2, at("10.0.0.3", 1)}, {1, at("10.0.0.2", 3)}, {2, at("10.0.0.3", 9)}}},
    };
    for (const auto& c : cases) {
        Printed printed;
        FirstTailMerge merge(int(c.tails.size()), nullptr, printed.sink());
        for (int s = 0; s < int(c.tails.size()); ++s) {
            // In pieces of whole lines, as the connections bring them.
            for (const QByteArray& line : c.tails[std::size_t(s)].split('\n'))
                if (!line.isEmpty())
                    merge.take(s, line + '\n');
        }
        for (int s = 0; s < int(c.tails.size()); ++s) {
            EXPECT_TRUE(printed.lines.empty()) << c.name << ": printed before every source settled";
            merge.settle(s);
        }
        EXPECT_TRUE(merge.released()) << c.name;
        std::vector<QByteArray> expected;
        for (const auto& [source, line] : c.expected)
            expected.push_back(tagged(source, line));
        EXPECT_EQ(printed.lines, expected) << c.name;
    }
}

TEST(FirstTailMerge, AnExplicitFormatReadsTheTimes)
{
    // ISO times at the start of each line, in nginx's $time_iso8601: read only through the format told.
    const LogFormatPtr format = LogFormat::fromText("$time_iso8601 $remote_addr \"$request\"");
    ASSERT_TRUE(format);
    Printed printed;
    FirstTailMerge merge(2, format, printed.sink());
    merge.take(0, "2026-12-15T06:00:05+00:00 10.0.0.1 \"GET / HTTP/1.1\"\n");
    merge.take(1, "2026-12-15T06:00:01+00:00 10.0.0.2 \"GET / HTTP/1.1\"\n");
    merge.settle(0);
    merge.settle(1);
    ASSERT_EQ(printed.lines.size(), 2u);
    EXPECT_TRUE(printed.lines[0].startsWith("1:")) << printed.lines[0].toStdString();
}

TEST(FirstTailMerge, LaterLinesWaitForTheMergeThenPassStraightThrough)
{
    Printed printed;
    FirstTailMerge merge(3, nullptr, printed.sink());
    merge.take(0, at("10.0.0.1", 5));
    merge.settle(0);
    merge.take(0, at("10.0.0.1", 1));  // later, even with an earlier time
    merge.take(1, at("10.0.0.2", 2));
    merge.settle(1);
    merge.take(1, at("10.0.0.2", 7));
    merge.take(0, at("10.0.0.1", 8));
    EXPECT_TRUE(printed.lines.empty());
    // The third source takes too long: what came is printed, then its lines as they come.
    merge.take(2, at("10.0.0.3", 3));
    merge.release();
    const std::vector<QByteArray> expected{tagged(1, at("10.0.0.2", 2)), tagged(2, at("10.0.0.3", 3)),
                                           tagged(0, at("10.0.0.1", 5)), tagged(0, at("10.0.0.1", 1)),
                                           tagged(1, at("10.0.0.2", 7)), tagged(0, at("10.0.0.1", 8))};
    EXPECT_EQ(printed.lines, expected);
    merge.take(2, at("10.0.0.3", 4));
    merge.settle(2);
    merge.take(1, at("10.0.0.2", 9));
    EXPECT_EQ(printed.lines.size(), expected.size() + 2);
    EXPECT_EQ(printed.lines.back(), tagged(1, at("10.0.0.2", 9)));
    // Lines of one source that follow each other without another's between are one piece.
    Printed runs;
    FirstTailMerge whole(2, nullptr, runs.sink());
    whole.take(0, at("10.0.0.1", 1) + at("10.0.0.1", 2) + at("10.0.0.1", 3));
    whole.take(1, at("10.0.0.2", 4));
    whole.settle(0);
    whole.settle(1);
    EXPECT_EQ(runs.pieces, (std::vector<int>{0, 1}));
}

/*
 * Checks the merging of several servers' log tails into one log that remembers which server each
 * line came from. Each test names the servers first, then hands in tails by server number with
 * `take`, and reads the result through `picture`. The returned update tells whether the old merged
 * text was continued, in which case a `LogIndex` can be extended by the same byte counts instead
 * of being read again. Tails arrive as whole texts, so a server's new tail stands in for its
 * previous one.
 */
#include "client/log/MergedLog.h"

#include "client/log/LogIndex.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A combined line of `host` at 10:00:SS, with a path naming it.
QByteArray line(const char* host, int second, const QByteArray& path)
{
    // Adding 100 and keeping the last two digits pads the seconds: 4 becomes 104, then "04". Only
    // 0 to 59 gives a valid time.
    return QByteArray(host) + " - - [06/May/2006:10:00:" + QByteArray::number(100 + second).right(2)
        + " +0000] \"GET /" + path + " HTTP/1.1\" 200 5 \"-\" \"a\"";
}

// Every line gets its CR LF, the last one too, so the merged log takes all of them as finished.
QByteArray lines(std::initializer_list<QByteArray> list)
{
    QByteArray text;
    for (const QByteArray& l : list)
        text += l + "\r\n";
    return text;
}

// The merged log as "server:path" per line (the empty last line left out), checked for agreement
// between the text and the servers.
std::vector<std::string> picture(const MergedLog& merged)
{
    const LogSnapshot& log = *merged.snapshot();
    const LineServers& servers = *merged.servers();
    std::vector<std::string> out;
    EXPECT_TRUE(log.text().isEmpty() || log.text().endsWith("\r\n"));
    EXPECT_EQ(servers.lineCount(), log.text().isEmpty() ? 0 : log.lineCount() - 1);
    // Tallied by hand from `serverOf`, to be compared with the counts the merged log keeps itself.
    std::vector<qsizetype> counts(std::size_t(servers.serverCount()), 0);
    for (qsizetype i = 0; i < servers.lineCount(); ++i) {
        const QByteArrayView l = log.line(i);
        const qsizetype get = l.indexOf("GET /");
        // The path lies between "GET /" (5 bytes, hence the + 5) and the next blank. Without a
        // request both ends fall on the line's end, so the path is empty and the line shows as
        // "web1:".
        const qsizetype from = get < 0 ? l.size() : get + 5;
        const qsizetype blank = get < 0 ? l.size() : l.indexOf(' ', from);
        out.push_back(servers.nameOf(i).toByteArray().toStdString() + ":"
                      + l.sliced(from, blank - from).toByteArray().toStdString());
        ++counts[std::size_t(servers.serverOf(i))];
    }
    EXPECT_EQ(counts, servers.counts());
    // The empty line after the final CR LF belongs to no server.
    EXPECT_EQ(servers.serverOf(log.lineCount() - 1), -1);
    return out;
}

using Picture = std::vector<std::string>;

TEST(MergedLog, TailsMergeByTimeAndEachLineKeepsItsBytesAndServer)
{
    // The second tail has lines at seconds 2, 4 and 5, which fall between the first tail's 1, 4
    // and 6. The merged text therefore changes in the middle, and the update may not be called an
    // append.
    MergedLog merged;
    merged.setServers({"web1", "web2"});
    const QByteArray one = lines({line("10.0.0.1", 1, "a1"), line("10.0.0.1", 4, "a4"), "no time here",
                                  line("10.0.0.1", 6, "a6")});
    const QByteArray two = lines({line("10.0.0.2", 2, "b2"), line("10.0.0.2", 4, "b4"), line("10.0.0.2", 5, "b5")});
    merged.take(0, LogSnapshot::fromText(one), false);
    EXPECT_EQ(picture(merged), (Picture{"web1:a1", "web1:a4", "web1:", "web1:a6"}));
    const MergedLog::Update update = merged.take(1, LogSnapshot::fromText(two), false);
    EXPECT_TRUE(update.changed);
    EXPECT_FALSE(update.appended);
    // Equal times: the lower server first; a line without a time stays after the line before it.
    EXPECT_EQ(picture(merged), (Picture{"web1:a1", "web2:b2", "web1:a4", "web1:", "web2:b4", "web2:b5", "web1:a6"}));
    // Every line of each log once, byte for byte.
    EXPECT_EQ(merged.snapshot()->text().size(), one.size() + two.size());
    EXPECT_EQ(merged.snapshot()->line(3), QByteArrayView("no time here"));
}

TEST(MergedLog, AppendedLinesComeAtTheEndAndContinueTheSnapshot)
{
    // Lines already shown keep their places: a0, at second 0, is older than both of them but still
    // goes to the end. New lines are put in only after the old text, which lets the index keep
    // what it has read.
    MergedLog merged;
    merged.setServers({"web1", "web2"});
    const QByteArray one = lines({line("10.0.0.1", 1, "a1")});
    merged.take(0, LogSnapshot::fromText(one), false);
    merged.take(1, LogSnapshot::fromText(lines({line("10.0.0.2", 2, "b2")})), false);
    LogIndex index;
    index.update(merged.snapshot());

    // Told by the connection (a shift of the front included), then found by comparing the texts.
    const QByteArray grown = one + lines({line("10.0.0.1", 0, "a0"), line("10.0.0.1", 9, "a9")});
    // The last three arguments say that this tail continues the previous one, with 0 bytes dropped
    // from its front and `one.size()` bytes kept.
    MergedLog::Update update = merged.take(0, LogSnapshot::fromText(grown), false, true, 0, one.size());
    ASSERT_TRUE(update.appended);
    EXPECT_EQ(picture(merged), (Picture{"web1:a1", "web2:b2", "web1:a0", "web1:a9"}));
    LogIndex::Change change = index.updateAppended(merged.snapshot(), update.droppedBytes, update.keptBytes);
    EXPECT_FALSE(change.rebuilt);
    // The kept lines are a1 and b2; the empty last line is not among them, as new text now starts
    // there.
    EXPECT_EQ(change.keptLines, 2);

    // No shift is told here, so the continuation has to be found from the texts. b3, at second 3,
    // lands after a9 for the same reason as a0 did.
    update = merged.take(1, LogSnapshot::fromText(lines({line("10.0.0.2", 2, "b2"), line("10.0.0.2", 3, "b3")})), false);
    ASSERT_TRUE(update.appended);
    EXPECT_EQ(picture(merged), (Picture{"web1:a1", "web2:b2", "web1:a0", "web1:a9", "web2:b3"}));
    // Nothing new: nothing to show.
    EXPECT_FALSE(
        merged.take(1, LogSnapshot::fromText(lines({line("10.0.0.2", 2, "b2"), line("10.0.0.2", 3, "b3")})), false)
            .changed);
}

TEST(MergedLog, AnUnfinishedLineWaitsForItsEnd)
{
    // The second tail completes the very line the first one broke off. The fragment must neither
    // show up alone nor remain beside the finished line.
    MergedLog merged;
    merged.setServers({"web1", "web2"});
    const QByteArray whole = lines({line("10.0.0.1", 1, "a1")});
    merged.take(0, LogSnapshot::fromText(whole + "10.0.0.1 - - [06/May"), false);
    EXPECT_EQ(picture(merged), (Picture{"web1:a1"}));
    merged.take(0, LogSnapshot::fromText(whole + lines({line("10.0.0.1", 2, "a2")})), false);
    EXPECT_EQ(picture(merged), (Picture{"web1:a1", "web1:a2"}));
}

TEST(MergedLog, ANewTailOfOneServerReplacesOnlyItsLines)
{
    // A tail that does not continue the old one takes away a1 and a5 and leaves web2's b3 in
    // place. Text in the middle of the log is gone, so this is no append.
    MergedLog merged;
    merged.setServers({"web1", "web2", "web3"});
    merged.take(0, LogSnapshot::fromText(lines({line("10.0.0.1", 1, "a1"), line("10.0.0.1", 5, "a5")})), false);
    merged.take(1, LogSnapshot::fromText(lines({line("10.0.0.2", 3, "b3")})), false);
    // Rotated: the new file holds other lines.
    const MergedLog::Update update
        = merged.take(0, LogSnapshot::fromText(lines({line("10.0.0.1", 7, "new7")})), false);
    EXPECT_FALSE(update.appended);
    EXPECT_EQ(picture(merged), (Picture{"web2:b3", "web1:new7"}));
    // Emptied (truncated), then forgotten.
    merged.take(1, LogSnapshot::fromText(QByteArray()), false);
    EXPECT_EQ(picture(merged), (Picture{"web1:new7"}));
    merged.forget(0);
    EXPECT_EQ(picture(merged), (Picture{}));
    EXPECT_TRUE(merged.snapshot()->text().isEmpty());
}

TEST(MergedLog, ACutFirstLineIsLeftOut)
{
    // The last argument says that the first line of the tail was cut. web1 loses only the rest of
    // a line before a1, while web2 loses its one line and contributes nothing.
    MergedLog merged;
    merged.setServers({"web1", "web2"});
    merged.take(0, LogSnapshot::fromText("Mozilla\"\r\n" + lines({line("10.0.0.1", 1, "a1")})), true);
    merged.take(1, LogSnapshot::fromText(lines({line("10.0.0.2", 2, "b2")})), true);
    EXPECT_EQ(picture(merged), (Picture{"web1:a1"}));
}

TEST(MergedLog, LinesThatLeaveEveryServersTailLeaveTheMergedLog)
{
    // Each round drops web1's oldest line and adds a newer one, while web2 stays at its single
    // line. The index must follow every round without a rebuild, and the merged log must not
    // outgrow the tails.
    MergedLog merged;
    merged.setServers({"web1", "web2"});
    QByteArray one;
    for (int i = 0; i < 10; ++i)
        one += lines({line("10.0.0.1", i, "a" + QByteArray::number(i))});
    merged.take(0, LogSnapshot::fromText(one), false);
    const QByteArray two = lines({line("10.0.0.2", 0, "b0")});
    merged.take(1, LogSnapshot::fromText(two), false);
    LogIndex index;
    index.update(merged.snapshot());
    // The first server keeps a tail of 10 lines: the oldest go as new ones come.
    for (int i = 10; i < 40; ++i) {
        // The length of the oldest line with its CR LF, which is also how far the tail moves;
        // `kept` is the part that both the old and the new tail hold.
        const qsizetype firstBreak = one.indexOf("\r\n") + 2;
        const qsizetype kept = one.size() - firstBreak;
        one = one.mid(firstBreak) + lines({line("10.0.0.1", i % 60, "a" + QByteArray::number(i))});
        const MergedLog::Update update
            = merged.take(0, LogSnapshot::fromText(one), false, true, firstBreak, kept);
        ASSERT_TRUE(update.changed);
        // If the merged log was continued, the index gets the shift from the update. Otherwise it
        // has to find the shift by itself, and even then it may not start over.
        const LogIndex::Change change = update.appended
            ? index.updateAppended(merged.snapshot(), update.droppedBytes, update.keptBytes)
            : index.update(merged.snapshot());
        EXPECT_FALSE(change.rebuilt) << i;
        // Lines that have left web1's tail may not pile up, so the merged text is bounded by the
        // two current tails together.
        EXPECT_LE(merged.snapshot()->text().size(), one.size() + two.size());
    }
    const Picture shown = picture(merged);
    // The bound allows for web1's ten lines and leaves open whether b0 is still shown.
    ASSERT_GE(shown.size(), 10u);
    EXPECT_EQ(shown.back(), "web1:a39");
    EXPECT_EQ(merged.servers()->counts()[0] + merged.servers()->counts()[1], qsizetype(shown.size()));
    EXPECT_EQ(index.lineCount(), merged.snapshot()->lineCount());
}

} // namespace

#include "client/log/ServerPrefixedLog.h"

#include "client/log/LogIndex.h"

#include <gtest/gtest.h>

namespace {

// "server|line" per shown line (the empty last line left out).
std::vector<std::string> picture(const ServerPrefixedLog& log)
{
    std::vector<std::string> out;
    const LogSnapshot& text = *log.snapshot();
    for (qsizetype i = 0; i + 1 < text.lineCount(); ++i)
        out.push_back(log.servers()->nameOf(i).toByteArray().toStdString() + "|" + text.line(i).toByteArray().toStdString());
    EXPECT_EQ(log.servers()->lineCount(), qsizetype(out.size()));
    return out;
}

using Picture = std::vector<std::string>;

TEST(ServerPrefixedLog, NamesBeforeATabGoBesideTheLines)
{
    const QByteArray text = "web1\tA\r\nweb2.example.com\tB\r\nno tab here\r\nhas blank\tX\r\n[::1]:6000\tC\r\nweb1\tD\r\n"
                            "web2.exam";
    EXPECT_TRUE(ServerPrefixedLog::looksPrefixed(text));
    EXPECT_FALSE(ServerPrefixedLog::looksPrefixed("1.2.3.4 - - [x] \"GET / HTTP/1.1\" 200 1\r\nno\ttab\there\r\nx y\r\n"));
    ServerPrefixedLog log;
    log.take(LogSnapshot::fromText(text), false);
    // A text before the tab that is no name keeps its line whole; an unfinished line waits.
    EXPECT_EQ(picture(log), (Picture{"web1|A", "web2.example.com|B", "|no tab here", "|has blank\tX", "[::1]:6000|C", "web1|D"}));
    EXPECT_EQ(log.servers()->counts(), (std::vector<qsizetype>{2, 1, 1}));
}

TEST(ServerPrefixedLog, AGrowingFileContinuesTheSnapshotAndItsFrontLinesLeave)
{
    ServerPrefixedLog log;
    // The tail began inside its first line, which is left out.
    const QByteArray first = "b\tcut\r\nweb1\tA\r\nweb2\tB\r\n";
    log.take(LogSnapshot::fromText(first), true);
    EXPECT_EQ(picture(log), (Picture{"web1|A", "web2|B"}));
    LogIndex index;
    index.update(log.snapshot());

    // Two lines went at the front (the cut one and web1's), two came.
    const QByteArray second = "web2\tB\r\nweb3\tC\r\nweb1\tD\r\n";
    const qsizetype dropped = first.indexOf("web2");
    ServerPrefixedLog::Update update = log.take(LogSnapshot::fromText(second), false, true, dropped, first.size() - dropped);
    ASSERT_TRUE(update.appended);
    EXPECT_EQ(picture(log), (Picture{"web2|B", "web3|C", "web1|D"}));
    EXPECT_EQ(log.servers()->counts(), (std::vector<qsizetype>{1, 1, 1}));
    EXPECT_FALSE(index.updateAppended(log.snapshot(), update.droppedBytes, update.keptBytes).rebuilt);
    EXPECT_EQ(index.lineCount(), 4);

    // Found by comparing the texts (a plain transfer), then a replaced file read again.
    update = log.take(LogSnapshot::fromText(second + "web2\tE\r\n"), false);
    EXPECT_TRUE(update.appended);
    EXPECT_EQ(picture(log).back(), "web2|E");
    update = log.take(LogSnapshot::fromText("web9\tZ\r\n"), false);
    EXPECT_FALSE(update.appended);
    EXPECT_EQ(picture(log), (Picture{"web9|Z"}));
}

} // namespace

#include "client/colors/VisitorColorNumbers.h"
#include "client/colors/modUserColor.h"

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray line(const QByteArray& host, int n)
{
    return host + " - - [06/May/2006:10:00:00 +0200] \"GET /p" + QByteArray::number(n) + " HTTP/1.1\" 200 10 \"-\" \"A\"\r\n";
}

QByteArray text(const std::vector<QByteArray>& hosts, int first = 0)
{
    QByteArray t;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        t += line(hosts[i], first + int(i));
    return t;
}

std::map<QByteArray, qint32> colorsOf(const LogIndex& index)
{
    std::map<QByteArray, qint32> colors;
    for (qint32 id : index.shownVisitors())
        colors[index.visitor(id).host] = index.visitor(id).color;
    return colors;
}

TEST(VisitorColorNumbers, FirstLogIsNumberedDottedHostsFirstThenTheOthers)
{
    modUserColor::GetUserIndex(0, "stale");   // numbers of an earlier log do not count
    LogIndex index;
    index.update(LogSnapshot::fromText(text({"name.example", "10.0.0.2", "10.0.0.1", "::1", "10.0.0.2"})));
    NumberVisitorColors(index);
    const std::map<QByteArray, qint32> want{{"10.0.0.2", 0}, {"10.0.0.1", 1}, {"name.example", 2}, {"::1", 3}};
    EXPECT_EQ(colorsOf(index), want);
    // The shared registry agrees, so anyone asking it finds the same numbers.
    for (const auto& [host, n] : want)
        EXPECT_EQ(modUserColor::GetUserIndex(1, host), n);
}

TEST(VisitorColorNumbers, ColoursStayPutAsTheLogGrowsAndItsFrontDrops)
{
    LogIndex index;
    const std::vector<QByteArray> first{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.1"};
    const QByteArray a = text(first);
    index.update(LogSnapshot::fromText(a));
    NumberVisitorColors(index);
    const auto before = colorsOf(index);

    // The first two lines leave; a new visitor comes before a returning one and a dotted one later.
    const qsizetype drop = a.indexOf("\r\n", a.indexOf("\r\n") + 2) + 2;
    const QByteArray b = a.mid(drop) + text({"host.name", "10.0.0.2", "10.0.0.9"}, 10);
    index.update(LogSnapshot::fromText(b));
    NumberVisitorColors(index);
    const auto after = colorsOf(index);
    EXPECT_EQ(after.at("10.0.0.1"), before.at("10.0.0.1"));
    EXPECT_EQ(after.at("10.0.0.2"), before.at("10.0.0.2"));   // left the log and came back
    EXPECT_EQ(after.at("10.0.0.3"), before.at("10.0.0.3"));
    EXPECT_EQ(after.at("host.name"), 3);
    EXPECT_EQ(after.at("10.0.0.9"), 4);

    // A log that does not continue the old one keeps the numbers too; only a new connection restarts.
    index.update(LogSnapshot::fromText(text({"10.0.0.9", "10.0.0.1"}, 50)));
    NumberVisitorColors(index);
    EXPECT_EQ(colorsOf(index), (std::map<QByteArray, qint32>{{"10.0.0.9", 4}, {"10.0.0.1", 0}}));
    index.reset();
    index.update(LogSnapshot::fromText(text({"10.0.0.9", "10.0.0.1"}, 50)));
    NumberVisitorColors(index);
    EXPECT_EQ(colorsOf(index), (std::map<QByteArray, qint32>{{"10.0.0.9", 0}, {"10.0.0.1", 1}}));
}

TEST(VisitorColorNumbers, AnEmptyFirstLogWaitsForVisitors)
{
    LogIndex index;
    index.update(LogSnapshot::fromText(""));
    NumberVisitorColors(index);
    EXPECT_TRUE(index.freshNumbering());
    index.update(LogSnapshot::fromText(text({"::1", "10.1.1.1"})));
    NumberVisitorColors(index);
    EXPECT_EQ(colorsOf(index), (std::map<QByteArray, qint32>{{"10.1.1.1", 0}, {"::1", 1}}));
}

// A visitor whose last line left is gone from the index and the registry: it comes back as a new
// visitor, and a window that sees ever new visitors keeps numbers only for those in its log.
TEST(VisitorColorNumbers, VisitorsThatLeftAreForgotten)
{
    LogIndex index;
    index.update(LogSnapshot::fromText(text({"10.0.0.1", "10.0.0.2"})));
    NumberVisitorColors(index);
    index.update(LogSnapshot::fromText(text({"10.0.0.3"}, 5)));
    NumberVisitorColors(index);
    index.update(LogSnapshot::fromText(text({"10.0.0.3", "10.0.0.1"}, 5)));
    NumberVisitorColors(index);
    EXPECT_EQ(colorsOf(index), (std::map<QByteArray, qint32>{{"10.0.0.3", 2}, {"10.0.0.1", 3}}));
    for (int i = 0; i < 3000; ++i) {
        const QByteArray a = "10.2." + QByteArray::number(i / 200) + '.' + QByteArray::number(i % 200);
        index.update(LogSnapshot::fromText(text({a, a + "0"}, i)));
        NumberVisitorColors(index);
    }
    EXPECT_EQ(modUserColor::colUsers().size(), 2);
    EXPECT_LE(index.visitorCount(), 4);
}

} // namespace

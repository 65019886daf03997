#include "client/log/LogIndex.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A varied access log: a few hosts that come and go, lines without host or with odd sizes.
QByteArray logLine(int i)
{
    static const char* const hosts[] = {"10.0.0.1", "10.0.0.2", "example.org", "10.0.0.1", "192.168.1.7",
                                        "10.0.0.3", "::1", "10.0.0.1"};
    static const char* const sizes[] = {"2326", "-", "0", "5000000000", "17", "12.5", "4294967294", "999"};
    const unsigned h = unsigned(i) * 2654435761u;
    if (h % 23 == 0)
        return "garbage line " + QByteArray::number(i);
    if (h % 29 == 0)
        return QByteArray();
    const QByteArray host = hosts[(h >> 8) % 8];
    const QByteArray host2 = (h >> 3) % 5 == 0 ? "10.9." + QByteArray::number(i % 50) + ".1" : host;
    return host2 + " - - [06/May/2006:10:00:00 +0200] \"GET /p" + QByteArray::number(i) + " HTTP/1.1\" 200 "
        + sizes[(h >> 12) % 8] + " \"-\" \"Agent/" + QByteArray::number(i % 3) + "\"";
}

QByteArray logText(int from, int to)
{
    QByteArray text;
    for (int i = from; i < to; ++i)
        text += logLine(i) + "\r\n";
    return text;
}

// Everything a view reads from an index, with visitors named by host and lines by position.
struct Picture {
    std::vector<QByteArray> hosts;
    std::vector<double> bytes;   // -1: no count
    std::vector<QByteArray> order;
    std::map<QByteArray, std::tuple<qint64, double, std::vector<qsizetype>>> visitors;

    bool operator==(const Picture&) const = default;
};

Picture pictureOf(const LogIndex& index)
{
    Picture p;
    for (qsizetype i = 0; i < index.lineCount(); ++i) {
        p.hosts.push_back(index.hostOf(i).toByteArray());
        double b = -1;
        index.byteCount(i, &b);
        p.bytes.push_back(b);
    }
    for (qint32 id : index.shownVisitors()) {
        const LogIndex::Visitor& v = index.visitor(id);
        p.order.push_back(v.host);
        std::vector<qsizetype> first;
        for (qint64 line : v.firstRequests)
            first.push_back(index.lineOf(line));
        p.visitors[v.host] = {v.requestCount, v.byteTotal, first};
        EXPECT_EQ(v.firstLine, v.firstRequests.front());
    }
    return p;
}

Picture rebuiltPicture(const LogSnapshotPtr& snapshot)
{
    LogIndex fresh;
    fresh.update(snapshot);
    return pictureOf(fresh);
}

TEST(LogIndex, ReadsHostsByteCountsAndVisitors)
{
    const QByteArray text = logLine(1) + "\r\n" + "10.0.0.1 - - [x] \"GET /a HTTP/1.1\" 200 100 \"-\" \"A\"\r\n"
        + "10.0.0.1 - - [x] \"GET /b HTTP/1.1\" 200 - \"-\" \"A\"\r\n" + "POST line\r\n"
        + "10.0.0.1 - - [x] \"GET /c HTTP/1.1\" 200 5000000000 \"-\" \"A\"";
    LogIndex index;
    index.update(LogSnapshot::fromText(text));
    ASSERT_EQ(index.lineCount(), 5);
    EXPECT_EQ(index.hostOf(1), "10.0.0.1");
    EXPECT_EQ(index.visitorOf(3), -1);
    double bytes = 0;
    EXPECT_TRUE(index.byteCount(1, &bytes));
    EXPECT_EQ(bytes, 100.0);
    EXPECT_FALSE(index.byteCount(2, &bytes));
    EXPECT_TRUE(index.byteCount(4, &bytes));
    EXPECT_EQ(bytes, 5000000000.0);
    const LogIndex::Visitor& v = index.visitor(index.visitorOf(1));
    EXPECT_EQ(v.requestCount, 3);
    EXPECT_EQ(v.byteTotal, 5000000100.0);
    EXPECT_EQ(v.firstRequests, (std::vector<qint64>{1, 2, 4}));
}

TEST(LogIndex, KeepsTheFirstEightRequestsOfAVisitor)
{
    QByteArray text;
    for (int i = 0; i < 12; ++i)
        text += "1.2.3.4 - - [x] \"GET /n" + QByteArray::number(i) + " HTTP/1.1\" 200 1 \"-\" \"A\"\r\n";
    LogIndex index;
    index.update(LogSnapshot::fromText(text));
    ASSERT_EQ(index.shownVisitors().size(), 1u);
    const LogIndex::Visitor& v = index.visitor(index.shownVisitors()[0]);
    EXPECT_EQ(v.requestCount, 12);
    EXPECT_EQ(v.firstRequests, (std::vector<qint64>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The service keeps the last `cap` bytes of a growing log: every step's index, extended from the one
// before, must equal an index read from scratch, whatever line the cut falls in.
TEST(LogIndex, ExtendingEqualsRebuildingAsTheTailMoves)
{
    const QByteArray stream = logText(0, 3000);
    for (const qsizetype cap : {qsizetype(900), qsizetype(5000), qsizetype(40000)}) {
        LogIndex index;
        qsizetype end = 0;
        int step = 0;
        while (end < stream.size()) {
            const qsizetype oldEnd = end;
            end = std::min(stream.size(), end + 37 + (step * 7919) % 3000);   // at times past the old text   // cuts anywhere, CR LF included
            const qsizetype begin = std::max<qsizetype>(0, end - cap);
            const auto snapshot = LogSnapshot::fromText(stream.mid(begin, end - begin));
            const LogIndex::Change change = index.update(snapshot);
            EXPECT_FALSE(change.rebuilt && begin < oldEnd) << "cap " << cap << " step " << step;
            const Picture got = pictureOf(index);
            const Picture want = rebuiltPicture(snapshot);
            EXPECT_EQ(got.hosts, want.hosts);
            EXPECT_EQ(got.bytes, want.bytes);
            EXPECT_EQ(got.order, want.order);
            for (const auto& [host, v] : want.visitors) {
                const auto& [count, total, first] = v;
                const auto& [gotCount, gotTotal, gotFirst] = got.visitors.at(host);
                EXPECT_EQ(gotCount, count) << host.constData();
                EXPECT_EQ(gotTotal, total) << host.constData();
                EXPECT_EQ(gotFirst, first) << host.constData();
            }
            ASSERT_EQ(got, want) << "cap " << cap << " step " << step;
            ++step;
        }
    }
}

TEST(LogIndex, ChangeSaysWhichLinesStayed)
{
    const QByteArray a = logText(0, 10);
    LogIndex index;
    index.update(LogSnapshot::fromText(a));
    // Two lines and a half dropped, three lines appended.
    const qsizetype drop = a.indexOf("\r\n", a.indexOf("\r\n") + 2) + 2 + 5;
    const QByteArray b = a.mid(drop) + logText(10, 13);
    const LogIndex::Change change = index.updateAppended(LogSnapshot::fromText(b), drop);
    EXPECT_FALSE(change.rebuilt);
    EXPECT_EQ(change.droppedLines, 3);
    EXPECT_EQ(change.frontLines, 1);
    EXPECT_EQ(change.keptLines, 7);        // lines 3..9 of the old text (its empty last line is read again)
    EXPECT_EQ(change.appendedLines, 4);    // three lines and the empty last one
    EXPECT_EQ(index.lineCount(), 12);
    EXPECT_EQ(pictureOf(index), rebuiltPicture(index.snapshot()));
}

// The connection may take back the line break that closed an unfinished last line before it appends
// the rest of that line.
TEST(LogIndex, KeptBytesShorterThanTheRestReadTheUnfinishedLineAgain)
{
    const QByteArray lines = logText(0, 6);
    const QByteArray unfinished = logLine(6).left(20);
    LogIndex index;
    index.update(LogSnapshot::fromText(lines + unfinished + "\r\n"));
    const qsizetype drop = lines.indexOf("\r\n") + 2 + 3;
    const QByteArray next = lines.mid(drop) + logLine(6) + "\r\n" + logText(7, 9);
    const qsizetype kept = lines.size() - drop + unfinished.size();
    const LogIndex::Change change = index.updateAppended(LogSnapshot::fromText(next), drop, kept);
    EXPECT_FALSE(change.rebuilt);
    EXPECT_EQ(pictureOf(index), rebuiltPicture(index.snapshot()));
}

TEST(LogIndex, ALogThatDoesNotContinueIsReadAgainAndVisitorsKeepTheirIds)
{
    LogIndex index;
    index.update(LogSnapshot::fromText(logText(0, 50)));
    std::map<QByteArray, qint32> ids;
    for (qint32 id = 0; id < index.visitorCount(); ++id)
        ids[index.visitor(id).host] = id;
    const auto other = LogSnapshot::fromText(logText(200, 260));
    EXPECT_TRUE(index.update(other).rebuilt);
    EXPECT_EQ(pictureOf(index), rebuiltPicture(other));
    for (qint32 id = 0; id < index.visitorCount(); ++id) {
        const auto it = ids.find(index.visitor(id).host);
        if (it != ids.end()) {
            EXPECT_EQ(it->second, id) << index.visitor(id).host.constData();
        }
    }
    index.reset();
    EXPECT_EQ(index.visitorCount(), 0);
    EXPECT_EQ(index.lineCount(), 1);   // the empty log's one empty line
}

// A visitor leaves the index with its last line, so a log of ever new visitors keeps as many as
// it shows; a freed id goes to a newcomer under a new serial.
TEST(LogIndex, VisitorsLeaveWithTheirLastLine)
{
    const auto line = [](int i) {
        return "10.1." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250)
            + " - - [06/May/2006:10:00:00 +0200] \"GET /p HTTP/1.1\" 200 5 \"-\" \"A\"\r\n";
    };
    const auto text = [&](int from, int to) {
        QByteArray t;
        for (int i = from; i < to; ++i)
            t += line(i) + line(i);   // two lines each, so a visitor may also leave half-way
        return t;
    };
    LogIndex index;
    std::map<qint32, quint64> serials;
    int reused = 0;
    for (int from = 0; from < 2000; from += 37) {
        const LogSnapshotPtr next = LogSnapshot::fromText(text(from, from + 100));
        // Half the steps find the shift themselves, half are told it, as by the connection.
        if (from % 2)
            index.update(next);
        else
            index.updateAppended(next, qsizetype(text(from - 37 < 0 ? 0 : from - 37, from).size()));
        ASSERT_EQ(pictureOf(index), rebuiltPicture(next)) << from;
        ASSERT_LE(index.visitorCount(), 2 * 100) << from;
        qint32 live = 0;
        for (qint32 id = 0; id < index.visitorCount(); ++id) {
            const LogIndex::Visitor& v = index.visitor(id);
            ASSERT_EQ(v.serial != 0, v.requestCount > 0) << from << " id " << id;
            if (v.serial == 0)
                continue;
            ++live;
            const auto [it, fresh] = serials.try_emplace(id, v.serial);
            if (!fresh && it->second != v.serial) {
                ++reused;
                it->second = v.serial;
            }
        }
        ASSERT_EQ(live, qint32(index.shownVisitors().size())) << from;
    }
    EXPECT_GT(reused, 100);
}

TEST(LogIndex, FindsTheShiftOfAContinuedText)
{
    const QByteArray a = "aaa\r\nbbb\r\nccc\r\n";
    const struct {
        QByteArray next;
        qsizetype shift;
    } cases[] = {
        {a, 0},
        {a + "ddd", 0},
        {a.mid(5) + "ddd\r\n", 5},
        {a.mid(7) + "d", 7},
        {a.mid(14), 14},
        {"bbb\r\nccX\r\n", -1},
        {"", -1},
        {"xyz", -1},
    };
    const auto previous = LogSnapshot::fromText(a);
    for (const auto& c : cases)
        EXPECT_EQ(LogIndex::appendShift(*previous, *LogSnapshot::fromText(c.next)), c.shift) << c.next.constData();
}

TEST(LogIndex, HoldsEightBytesPerLineWithTheLineStarts)
{
    LogIndex index;
    index.update(LogSnapshot::fromText(logText(0, 10000)));
    EXPECT_LE(index.lineMemoryBytes(), std::size_t(index.lineCount()) * 8);
}

} // namespace

namespace {

QByteArray caddyLine(int i, const char* host)
{
    return R"({"ts":1646861401.5,"request":{"client_ip":")" + QByteArray(host) + R"(","method":"GET","uri":"/p)"
        + QByteArray::number(i) + R"(","headers":{"User-Agent":["A \"q\""]}},"size":)" + QByteArray::number(100 + i)
        + R"(,"status":200})";
}

TEST(LogIndex, DetectsTheFormatAndCountsLinesThatDoNotFit)
{
    LogIndex index;
    // A log that starts empty: the format is looked for again as lines come.
    index.update(LogSnapshot::fromText(QByteArray()));
    EXPECT_EQ(index.format()->key(), "combined");
    QByteArray text = caddyLine(0, "10.0.0.1") + "\r\n" + caddyLine(1, "10.0.0.2") + "\r\n";
    LogIndex::Change change = index.update(LogSnapshot::fromText(text));
    EXPECT_TRUE(change.rebuilt);
    EXPECT_TRUE(index.formatDetected());
    EXPECT_EQ(index.format()->key(), "caddy");
    EXPECT_EQ(index.hostOf(1), "10.0.0.2");
    double bytes = 0;
    ASSERT_TRUE(index.byteCount(1, &bytes));
    EXPECT_EQ(bytes, 101);
    EXPECT_EQ(index.fields(0).agent, "A \"q\"");

    // Appended lines, one of them cut short: read through the same format, the cut one counted.
    text += caddyLine(2, "10.0.0.1") + "\r\n" + caddyLine(3, "10.0.0.3").first(30) + "\r\n";
    change = index.update(LogSnapshot::fromText(text));
    EXPECT_FALSE(change.rebuilt);
    EXPECT_EQ(index.unfitLines(), 1);
    EXPECT_EQ(index.visitor(index.visitorOf(2)).requestCount, 2);
    EXPECT_EQ(index.fields(3).path, caddyLine(3, "10.0.0.3").first(30));   // shown raw
    EXPECT_EQ(index.visitorOf(3), -1);

    // A format told by hand reads every line again; visitors without a line leave, and come back
    // under their ids (the lowest free ones) when the lines are read as before.
    const qint32 first = index.visitorOf(0);
    change = index.setFormat(LogFormat::builtIn(u"common"));
    EXPECT_TRUE(change.rebuilt);
    EXPECT_FALSE(index.formatDetected());
    EXPECT_EQ(index.unfitLines(), 4);
    EXPECT_EQ(index.visitorOf(0), -1);
    index.setFormat(nullptr);
    EXPECT_EQ(index.format()->key(), "caddy");
    EXPECT_EQ(index.visitorOf(0), first);
    EXPECT_EQ(index.unfitLines(), 1);
}

TEST(LogIndex, W3cColumnsComeFromTheLogWhenToldW3c)
{
    const QByteArray text = "#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes\r\n"
                            "2024-03-01 10:00:01 203.0.113.7 GET /a 200 10\r\n"
                            "2024-03-01 10:00:02 203.0.113.8 GET /b 404 -\r\n";
    LogIndex index;
    index.setFormat(LogFormat::builtIn(u"w3c"));
    index.update(LogSnapshot::fromText(text));
    EXPECT_FALSE(index.format()->needsColumns());
    EXPECT_EQ(index.hostOf(2), "203.0.113.8");
    EXPECT_EQ(index.fields(1).status, "200");
    EXPECT_EQ(index.unfitLines(), 0);
}

} // namespace

// The negotiated level against the real service, byte for byte as docs/PROTOCOL.md shows it, and the
// credit holding a transfer back.
#include "RawClient.h"
#include "protocol/NegotiatedStream.h"
#include "protocol/Protocol.h"
#include "service/LogService.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

struct NegotiatedService {
    NegotiatedService()
    {
        ServiceSettings settings;
        settings.allow = {dir.path()};
        settings.port = 0;
        settings.listen = "127.0.0.1";
        service = std::make_unique<LogService>(settings);
    }
    void write(const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile f(log());
        f.open(mode);
        f.write(bytes);
    }
    QString log() const { return dir.filePath("access.log"); }
    std::unique_ptr<RawClient> client()
    {
        auto c = std::make_unique<RawClient>();
        EXPECT_TRUE(c->connectTo(service->ListeningPort()));
        return c;
    }

    QTemporaryDir dir;
    std::unique_ptr<LogService> service;
};

QByteArray readLine(RawClient& client)
{
    QByteArray line;
    while (!line.endsWith('\n')) {
        const QByteArray b = client.read(1);
        if (b.isEmpty())
            break;
        line += b;
    }
    return line;
}

}  // namespace

// The exchange of the protocol document's example.
TEST(NegotiatedService, TheDocumentedExchange)
{
    NegotiatedService s;
    s.write("a\nbb\nccc\ndddd");
    auto c = s.client();
    c->send("hello");
    EXPECT_EQ(c->read(protocol::greeting().size()), protocol::greeting());
    c->send("\\can window=4194304 zlib since\n\\cfg numb=1000;logp=" + QFile::encodeName(s.log()) + ";");
    EXPECT_EQ(readLine(*c), "will window zlib since\n");
    EXPECT_EQ(c->read(4), "cfgk");
    c->send("\\get\n");
    const QRegularExpression whole("^tail whole 0 0 13 ([0-9a-f]+\\.[0-9a-f]+\\.13\\.[0-9a-f]+)\n$");
    const QString header = QString::fromLatin1(readLine(*c));
    const QRegularExpressionMatch first = whole.match(header);
    ASSERT_TRUE(first.hasMatch()) << header.toStdString();
    EXPECT_EQ(c->read(10 + 13 + 8), "data 0 13\na\nbb\nccc\ndddd" "done 13\n");

    s.write("eee\n", QIODevice::Append);
    EXPECT_EQ(c->read(4), "lupd");
    c->send("\\get 13 " + first.captured(1).toLatin1() + "\n");
    const QRegularExpression added("^tail added 0 13 17 [0-9a-f]+\\.[0-9a-f]+\\.17\\.[0-9a-f]+\n$");
    EXPECT_TRUE(added.match(QString::fromLatin1(readLine(*c))).hasMatch());
    EXPECT_EQ(c->read(10 + 4 + 8), "data 13 4\neee\ndone 17\n");
}

// A small credit holds the transfer back; each grant lets about as much more through, and the bytes
// arrive complete and in order.
TEST(NegotiatedService, TheCreditHoldsTheTransferBack)
{
    NegotiatedService s;
    QByteArray log;
    for (int i = 0; i < 20000; ++i)
        log += "10.0.0." + QByteArray::number(i % 250) + " - - \"GET /p" + QByteArray::number(i) + "\" 200 1\n";
    s.write(log);
    auto c = s.client();
    const qint64 credit = protocol::kDataBlock;
    c->send("\\can window=" + QByteArray::number(credit) + "\n\\cfg numb=100000000;logp=" + QFile::encodeName(s.log()) +
            ";\\get\n");
    NegotiatedStream stream;
    QByteArray bytes;
    bool done = false;
    qint64 granted = credit;
    qint64 bodies = 0;
    int grants = 0;
    while (!done && grants < 200) {
        stream.append(c->collectFor(100));
        while (std::optional<NegotiatedStream::Message> m = stream.next()) {
            ASSERT_NE(m->kind, NegotiatedStream::Message::Broken);
            if (m->kind == NegotiatedStream::Message::Data) {
                bytes += m->bytes();
                bodies += m->wireBody;
            }
            done = done || m->kind == NegotiatedStream::Message::Done;
        }
        // Never more than granted, but for the one message that may overrun what is left.
        EXPECT_LE(bodies, granted + protocol::kDataBlock) << "after " << grants << " grants";
        c->send(protocol::creditMessage(credit));
        granted += credit;
        ++grants;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(bytes, log);
    EXPECT_GE(grants, int(log.size() / credit));
}

// A "\get" or "\crd" that cannot be read ends the connection at once instead of leaving the client
// waiting for an answer.
TEST(NegotiatedService, AnUnreadableRequestEndsTheConnection)
{
    NegotiatedService s;
    s.write("a\n");
    for (const QByteArray request : {QByteArray("\\get -5 a.b\n"), QByteArray("\\get 1234567890123456789 a.b\n"),
                                     QByteArray("\\get 12 A!B\n"), QByteArray("\\get 12\n"), QByteArray("\\crd x\n")}) {
        auto c = s.client();
        c->send("\\can window=4096\n\\cfg numb=10;logp=" + QFile::encodeName(s.log()) + ";");
        EXPECT_EQ(readLine(*c), "will window\n");
        EXPECT_EQ(c->read(4), "cfgk");
        c->send(request);
        EXPECT_TRUE(c->waitClosed()) << request.constData();
    }
}

// A configuration during a transfer ends the transfer where it got to, says so with "done", and then
// answers the configuration; the connection goes on.
TEST(NegotiatedService, AReconfigurationEndsTheTransferFirst)
{
    NegotiatedService s;
    s.write(QByteArray(300000, 'x') + "\n");
    auto c = s.client();
    const QByteArray configure = "\\cfg numb=1000000;logp=" + QFile::encodeName(s.log()) + ";";
    c->send("\\can window=1\n" + configure + "\\get\n");
    EXPECT_EQ(readLine(*c), "will window\n");
    EXPECT_EQ(c->read(4), "cfgk");
    EXPECT_TRUE(readLine(*c).startsWith("tail whole 0 0 300001 "));
    // The credit of one byte lets one data message through, then the transfer waits.
    const QList<QByteArray> data = readLine(*c).trimmed().split(' ');
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(data[0], "data");
    const qint64 length = data[2].toLongLong();
    EXPECT_EQ(c->read(length).size(), length);
    c->send(configure);
    const QByteArray expected = protocol::doneMessage(length) + "cfgk";
    EXPECT_EQ(c->read(expected.size()), expected);
    c->send("\\get\n");
    EXPECT_TRUE(readLine(*c).startsWith("tail whole "));
}

// A new connection starts with the configuration another client left, but hears of no change before
// it has configured itself: the answer and the fetch after it come first.
TEST(NegotiatedService, NoNoticeBeforeTheConfiguration)
{
    NegotiatedService s;
    s.write("a\n");
    auto first = s.client();
    const QByteArray configure = "\\cfg numb=100;logp=" + QFile::encodeName(s.log()) + ";";
    EXPECT_EQ(first->ask(configure, 4), "cfgk");
    auto second = s.client();
    EXPECT_EQ(second->ask("hello", protocol::greeting().size()), protocol::greeting());
    s.write("b\n", QIODevice::Append);
    EXPECT_EQ(first->read(4), "lupd");
    EXPECT_EQ(second->collectFor(300), "");
    EXPECT_EQ(second->ask(configure, 4), "cfgk");
    s.write("c\n", QIODevice::Append);
    EXPECT_EQ(second->read(4), "lupd");
}

// With "follow", every byte appended after the first transfer comes on its own, however much; a log
// replaced comes whole; a fetch whose checksum names other bytes than the file holds gets
// the whole tail.
TEST(NegotiatedService, TheFollowStreamSendsEveryAppendedByte)
{
    NegotiatedService s;
    s.write("a\nbb\nccc\ndddd");
    auto c = s.client();
    c->send("\\can window=4194304 since follow\n\\cfg numb=4;logp=" + QFile::encodeName(s.log()) + ";");
    EXPECT_EQ(readLine(*c), "will window since follow\n");
    EXPECT_EQ(c->read(4), "cfgk");
    const auto header = [&](const char* pattern) {
        const QByteArray line = readLine(*c);
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromLatin1(pattern) + " ([0-9a-f.]+)\n$").match(QString::fromLatin1(line));
        EXPECT_TRUE(m.hasMatch()) << line.constData() << " is not " << pattern;
        return m.captured(1).toLatin1();
    };
    c->send("\\get\n");
    header("^tail whole 8 8 13");
    EXPECT_EQ(c->read(9 + 5 + 8), "data 8 5\n\ndddd" "done 13\n");

    s.write("eee\n", QIODevice::Append);
    header("^tail added 12 13 17");
    EXPECT_EQ(c->read(10 + 4 + 8), "data 13 4\neee\ndone 17\n");

    // Far more than the tail: all of it is sent, the copy keeps the last 5 bytes.
    const QByteArray many = QByteArray(99, 'x') + "\n";
    s.write(many, QIODevice::Append);
    header("^tail added 112 17 117");
    EXPECT_EQ(c->read(12 + 100 + 9), "data 17 100\n" + many + "done 117\n");

    // Replaced (written in one step, so the change is seen once).
    {
        QFile next(s.dir.filePath("next.log"));
        ASSERT_TRUE(next.open(QIODevice::WriteOnly));
        next.write("zz\n");
    }
    ASSERT_TRUE(::rename(QFile::encodeName(s.dir.filePath("next.log")).constData(), QFile::encodeName(s.log()).constData()) == 0);
    const QByteArray identity = header("^tail whole 0 0 3");
    EXPECT_EQ(c->read(9 + 3 + 7), "data 0 3\nzz\ndone 3\n");

    c->send("\\get 3 " + identity + " 3 " + QByteArray::number(protocol::checksum("zy\n"), 16) + "\n");
    header("^tail whole 0 0 3");
    EXPECT_EQ(c->read(9 + 3 + 7), "data 0 3\nzz\ndone 3\n");
    c->send("\\get 3 " + identity + " 3 " + QByteArray::number(protocol::checksum("zz\n"), 16) + "\n");
    header("^tail added 0 3 3");
    EXPECT_EQ(c->read(7), "done 3\n");
}

// A tail that compresses to almost nothing (a sparse file: credit and output never hold it back) is
// read a little at a time, between the other clients' turns: a client arriving while it runs is
// greeted before its "done" is sent.
TEST(NegotiatedService, AHugeCompressedTailLetsOthersIn)
{
    NegotiatedService s;
    {
        QFile f(s.log());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(1) << 30));  // 1 GB of holes
        f.seek(f.size() - 6);
        f.write("last\r\n");
    }
    auto big = s.client();
    big->send("\\can window=1073741824 zlib\n\\cfg numb=2147483647;logp=" + QFile::encodeName(s.log()) + ";\\get\n");
    ASSERT_EQ(readLine(*big), "will window zlib\n");
    ASSERT_EQ(big->read(4), protocol::kConfigAccepted);
    ASSERT_TRUE(readLine(*big).startsWith("tail whole 0 0 1073741824 "));

    auto other = s.client();
    EXPECT_EQ(other->ask("hello", protocol::greeting().size()), protocol::greeting());
    EXPECT_FALSE(big->collectFor(0).contains("done ")) << "the whole tail went out before the greeting";
}

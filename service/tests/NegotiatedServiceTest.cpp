// The negotiated level against the real service, byte for byte as docs/PROTOCOL.md shows it, and the
// credit holding a transfer back.
#include "RawClient.h"
#include "protocol/NegotiatedStream.h"
#include "protocol/Protocol.h"
#include "service/clsMain.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct NegotiatedService {
    NegotiatedService()
    {
        ServiceSettings settings;
        settings.allow = {dir.path()};
        settings.port = 0;
        settings.listen = "127.0.0.1";
        service = std::make_unique<clsMain>(settings);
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
    std::unique_ptr<clsMain> service;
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

// The negotiated level between the client connection and the service: new and old peers in every
// pairing, windowed transfers, fetches of only what was appended, and what a window is told about them.
#include "client/connection/ClientConnection.h"

#include "ConnectionTestSupport.h"
#include "protocol/Protocol.h"
#include "service/LogTailStream.h"
#include "service/RequestFramer.h"
#include "service/tests/TailReference.h"

#include <gtest/gtest.h>

namespace {

QByteArray expectedLog(const QByteArray& file, qint64 n)
{
    return LogSnapshot::fromReceived(referenceTail(file, n))->text();
}

// A service that speaks only the plain messages, as they are defined: it either frames what it reads
// and drops what it does not know (the announcement and the other negotiated lines among it), or
// takes each read as one message. A change notice goes out when the test says so.
class OldService {
public:
    enum Framing { DropsUnknown, OneReadOneMessage };

    explicit OldService(Framing framing) : m_framing(framing)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer.reset(m_server.nextPendingConnection());
            QObject::connect(m_peer.get(), &QTcpSocket::readyRead, [this] { read(); });
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    void notify() { send(protocol::kLogUpdated); }
    QByteArray received;  // everything the client sent

private:
    void read()
    {
        const QByteArray data = m_peer->readAll();
        received += data;
        if (m_framing == OneReadOneMessage) {
            handle(data.trimmed());
            return;
        }
        m_framer.append(data);
        while (const std::optional<Request> r = m_framer.next()) {
            if (r->kind != RequestKind::Announce && r->kind != RequestKind::Fetch && r->kind != RequestKind::Credit)
                handle(r->bytes.trimmed());
        }
    }
    // The commands by containment, "hello" and "exit" by equality, keys by their first occurrence.
    void handle(const QByteArray& message)
    {
        const QByteArray lower = message.toLower();
        if (lower == protocol::kHello) {
            send(protocol::greeting());
        } else if (lower.contains(protocol::kConfigure)) {
            const auto value = [&](const char* key) {
                const qsizetype at = message.indexOf(key, 5);
                const qsizetype end = at < 0 ? -1 : message.indexOf(';', at);
                return end < 0 ? QByteArray() : message.mid(at + 5, end - at - 5);
            };
            m_numb = value(protocol::kKeyTailLength).toLongLong();
            m_path = value(protocol::kKeyLogPath);
            send(QFile::exists(QFile::decodeName(m_path)) ? protocol::kConfigAccepted : protocol::kConfigRefused);
        } else if (lower.contains(protocol::kSendLog)) {
            m_tail.open(m_path, m_numb);
            send(protocol::logDataMessage(m_tail.nextChunk()));
        } else if (lower.contains(protocol::kNextChunk)) {
            send(m_tail.atEnd() ? QByteArray(protocol::kLogEnd) : protocol::logDataMessage(m_tail.nextChunk()));
        } else if (lower == protocol::kExit) {
            send(protocol::kDisconnect);
        }
    }
    void send(const QByteArray& bytes)
    {
        m_peer->write(bytes);
        m_peer->flush();
    }

    Framing m_framing;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    RequestFramer m_framer;
    LogTailStream m_tail;
    QByteArray m_path;
    qint64 m_numb = 0;
};

}  // namespace

// Old and new clients with old and new services: each pair fetches the log, and again after a change,
// exactly as a full fetch; only a new pair negotiates, and an old peer never sees a negotiated word.
TEST(NegotiatedConnection, EveryPairOfOldAndNewPeers)
{
    enum ServiceKind { NewService, OldDropsUnknown, OldOneReadOneMessage };
    const struct {
        const char* name;
        bool newClient;
        ServiceKind service;
    } pairs[] = {
        {"new client, new service", true, NewService},
        {"old client, new service", false, NewService},
        {"new client, old service that drops unknown messages", true, OldDropsUnknown},
        {"new client, old service that takes a read as a message", true, OldOneReadOneMessage},
        {"old client, old service that drops unknown messages", false, OldDropsUnknown},
        {"old client, old service that takes a read as a message", false, OldOneReadOneMessage},
    };
    for (const auto& pair : pairs) {
        RealService real;  // its folder holds the log for every pair
        real.write(sampleLines(0, 150));  // three chunks at the plain level
        std::unique_ptr<OldService> old;
        if (pair.service != NewService)
            old = std::make_unique<OldService>(pair.service == OldDropsUnknown ? OldService::DropsUnknown
                                                                               : OldService::OneReadOneMessage);
        ClientConnection connection;
        connection.setNegotiation(pair.newClient);
        ConnectionRecorder rec(connection);
        connection.currentFields = [&] { return ClientConnection::Fields{"12000", real.logPath()}; };
        connection.connect(old ? old->address() : real.address());
        ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; })) << pair.name;
        EXPECT_EQ(rec.logs[0]->text(), expectedLog(real.content(), 12000)) << pair.name;
        EXPECT_EQ(connection.isNegotiated(), pair.newClient && !old) << pair.name;

        real.append(sampleLines(500, 3));
        if (old)
            old->notify();
        ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 2; })) << pair.name;
        EXPECT_EQ(rec.logs[1]->text(), expectedLog(real.content(), 12000)) << pair.name;
        EXPECT_EQ(connection.lastChange().added, pair.newClient && !old) << pair.name;
        if (old) {
            // Beyond the announcement that rode with the configuration, nothing new was said.
            const QByteArray sent = old->received;
            EXPECT_EQ(sent.contains("\\can "), pair.newClient) << pair.name;
            EXPECT_FALSE(sent.contains(protocol::kFetchWord)) << pair.name;
            EXPECT_FALSE(sent.contains(protocol::kCreditWord)) << pair.name;
        }
        EXPECT_TRUE(std::all_of(rec.lines.begin(), rec.lines.end(),
                                [](const QString& l) { return !l.startsWith("Error"); })) << pair.name;
    }
}

TEST(NegotiatedConnection, FollowsAGrowingLogWithAppendedBytesOnly)
{
    RealService service;
    service.write(sampleLines(0, 300));
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    connection.currentFields = [&] { return ClientConnection::Fields{"20000", service.logPath()}; };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; })) << rec.lines.join("\n").toStdString();
    EXPECT_TRUE(connection.isNegotiated());
    EXPECT_EQ(rec.logs[0]->text(), expectedLog(service.content(), 20000));
    for (int round = 1; round <= 3; ++round) {
        service.append(sampleLines(1000 * round, 5) + "unfinished " + QByteArray::number(round));
        ASSERT_TRUE(waitUntil([&] { return int(rec.logs.size()) == round + 1; })) << rec.lines.join("\n").toStdString();
        EXPECT_EQ(rec.logs.back()->text(), expectedLog(service.content(), 20000)) << round;
        EXPECT_TRUE(connection.lastChange().added) << round;
    }
}

TEST(NegotiatedConnection, WithoutAKeptLogTheTextArrivesInPieces)
{
    RealService service;
    service.write(sampleLines(0, 5));
    ClientConnection connection;
    connection.setKeepLog(false);
    ConnectionRecorder rec(connection);
    QByteArray text;
    int ends = 0;
    connection.onTransferText = [&](QByteArrayView piece) { text += piece; };
    connection.onTransferEnd = [&] { ++ends; };
    connection.currentFields = [&] { return ClientConnection::Fields{"2000", service.logPath()}; };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return ends == 1; })) << rec.lines.join("\n").toStdString();
    service.append(sampleLines(5, 1));
    ASSERT_TRUE(waitUntil([&] { return ends == 2; })) << rec.lines.join("\n").toStdString();
    EXPECT_EQ(text, expectedLog(service.content(), 2000).replace("\r\n", "\n"));
    EXPECT_TRUE(rec.logs.empty());
}

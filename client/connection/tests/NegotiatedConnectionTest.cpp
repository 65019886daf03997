// The negotiated level between the client connection and the service: new and old peers in every
// pairing, windowed transfers, fetches of only what was appended, and what a window is told about them.
#include "client/connection/ClientConnection.h"

#include "ConnectionTestSupport.h"
#include "protocol/Protocol.h"
#include "service/LogTailStream.h"
#include "protocol/ClientRequestReader.h"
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
        while (const std::optional<protocol::ClientRequest> r = m_framer.next()) {
            if (r->kind != protocol::RequestKind::Announce && r->kind != protocol::RequestKind::Fetch && r->kind != protocol::RequestKind::Credit)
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
    protocol::ClientRequestReader m_framer;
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

namespace {

// What the client should make of the last `n` bytes of `file`, worked out from the file itself: when
// the file is longer, the service reads from one byte before those n, and everything up to the first
// line end from there on is the cut line.
struct ExpectedTail {
    bool cut = false;
    qsizetype lines = 0;
    qint64 bytes = 0;
    QByteArray firstLine;
};

ExpectedTail expectedTail(const QByteArray& file, qint64 n)
{
    ExpectedTail e;
    qsizetype from = 0;
    if (n < file.size()) {
        e.cut = true;
        qsizetype p = file.size() - n - 1;
        while (p < file.size() && file[p] != '\n' && file[p] != '\r')
            ++p;
        from = p + 1;
        if (p < file.size() && file[p] == '\r' && from < file.size() && file[from] == '\n')
            ++from;
    }
    const QByteArray kept = file.mid(from);
    e.bytes = kept.size();
    QByteArray lf = kept;
    lf.replace("\r\n", "\n").replace('\r', '\n');
    e.lines = lf.count('\n') + (lf.isEmpty() || lf.endsWith('\n') ? 0 : 1);
    e.firstLine = lf.left(lf.indexOf('\n'));
    return e;
}

}  // namespace

// Logs with every kind of line end, tails cut inside a line, on a line end, inside a CR LF, and not at
// all, through the real service at both levels: the first line shown is a whole line of the file, and
// the counts are the file's own. The plain level sees only the text, so its counts are exact for LF
// and lone-CR logs alone; the negotiated level is exact for all, also after an appended fetch.
TEST(NegotiatedConnection, TailCutAndCountsForEveryLineEnd)
{
    const struct {
        const char* name;
        QByteArray end;
    } ends[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"lone CR", "\r"}};
    for (const auto& le : ends) {
        QByteArray file;
        for (int i = 0; i < 12; ++i)
            file += "line " + QByteArray::number(i) + QByteArray(i % 5, 'x') + le.end;
        const qint64 size = file.size();
        const qsizetype lastStart = file.lastIndexOf(le.end, size - le.end.size() - 1) + le.end.size();
        const struct {
            const char* name;
            qint64 n;
        } tails[] = {
            {"whole file, shorter than asked", size + 10},
            {"whole file of exactly N bytes", size},
            {"reading begins inside a line", size - 20},
            {"reading begins on the last byte of a line end", size - lastStart},
            {"reading begins on the first byte of a line end", size - lastStart + le.end.size() - 1},
            {"the tail is one line end", qint64(le.end.size()) - 1},
        };
        for (const bool negotiate : {true, false}) {
            for (const auto& t : tails) {
                const std::string what = std::string(le.name) + (negotiate ? ", negotiated: " : ", plain: ") + t.name;
                RealService service;
                service.write(file);
                ClientConnection connection;
                connection.setNegotiation(negotiate);
                ConnectionRecorder rec(connection);
                LogTailSummary summary;
                connection.onLogComplete = [&](const LogSnapshotPtr& log) {
                    rec.logs.push_back(log);
                    summary = connection.lastTail() ? *connection.lastTail() : SummarizeTail(*log, t.n);
                    EXPECT_EQ(connection.lastTail().has_value(), negotiate) << what;
                };
                connection.currentFields = [&] {
                    return ClientConnection::Fields{QString::number(t.n), service.logPath()};
                };
                connection.connect(service.address());
                ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; })) << what;
                const bool exact = negotiate || le.end != "\r\n";
                ExpectedTail e = expectedTail(file, t.n);
                if (exact) {
                    EXPECT_EQ(summary.firstLineCut, e.cut) << what;
                    EXPECT_EQ(summary.lines, e.lines) << what;
                    EXPECT_EQ(summary.bytes, e.bytes) << what;
                    const qsizetype shown = summary.firstLineCut ? 1 : 0;
                    if (e.lines > 0)
                        EXPECT_EQ(rec.logs[0]->line(shown), e.firstLine) << what;
                }
                if (!negotiate)
                    continue;
                // An appended fetch moves the tail's start: still exact.
                const QByteArray more = "appended" + le.end + "and more" + le.end;
                service.append(more);
                ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 2; })) << what;
                e = expectedTail(file + more, t.n);
                EXPECT_EQ(summary.firstLineCut, e.cut) << what << " (appended)";
                EXPECT_EQ(summary.lines, e.lines) << what << " (appended)";
                EXPECT_EQ(summary.bytes, e.bytes) << what << " (appended)";
                if (e.lines > 0)
                    EXPECT_EQ(rec.logs[1]->line(summary.firstLineCut ? 1 : 0), e.firstLine) << what << " (appended)";
            }
        }
    }
}

// A fetch asked for before the greeting (the soak's first find: "Pedir log ahora" right after
// "Conectar") waits for the configuration's answer, so it goes out at the level the service grants
// instead of as a plain "\slg" the negotiated reader cannot take.
TEST(NegotiatedConnection, AFetchAskedBeforeTheLevelIsKnownWaitsForIt)
{
    RealService service;
    service.write(sampleLines(0, 40));
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    connection.onStateChange = [&](bool connected) {
        if (connected)
            connection.requestLog();
    };
    connection.currentFields = [&] { return ClientConnection::Fields{"2000", service.logPath()}; };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1 || connection.lastFault(); }))
        << rec.lines.join("\n").toStdString();
    EXPECT_FALSE(connection.lastFault().has_value()) << rec.lines.join("\n").toStdString();
    EXPECT_TRUE(connection.isNegotiated());
    EXPECT_EQ(rec.logs[0]->text(), expectedLog(service.content(), 2000));
}

// On the follow stream, every append reaches the kept copy without a fetch, however much more than the
// tail it is; the copy keeps the newest tail.
TEST(NegotiatedConnection, TheFollowStreamKeepsTheNewestTail)
{
    RealService service;
    service.write(sampleLines(0, 10));
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    connection.currentFields = [&] { return ClientConnection::Fields{"300", service.logPath()}; };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; }));
    ASSERT_TRUE(connection.granted().follow);
    service.append(sampleLines(100, 50));  // about 7 KB: far more than the tail
    ASSERT_TRUE(waitUntil([&] { return rec.logs.back()->text() == expectedLog(service.content(), 300); }))
        << rec.logs.back()->text().constData();
    EXPECT_TRUE(connection.lastChange().added);
    EXPECT_EQ(rec.count(QStringLiteral("Cambio del log...")), 0);  // no notice: the stream brought it
}

// "Actualizar" with a changed tail while the follow stream runs, then "Pedir log ahora" before the
// answer (the soak's find): the fetch waits for the answer. Sent at once it named the old copy, and
// its "added" transfer reached a copy the answer had reset ("transferencia inesperada").
TEST(NegotiatedConnection, AFetchAskedAfterAChangedConfigurationWaitsForItsAnswer)
{
    RealService service;
    service.write(sampleLines(0, 40));
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    QString numb = "2000";
    connection.currentFields = [&] { return ClientConnection::Fields{numb, service.logPath()}; };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; }));
    ASSERT_TRUE(connection.granted().follow);
    numb = "150";
    connection.sendConfiguration(numb, service.logPath());
    connection.requestLog();
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() >= 2 || connection.lastFault(); }))
        << rec.lines.join("\n").toStdString();
    EXPECT_FALSE(connection.lastFault().has_value()) << rec.lines.join("\n").toStdString();
    EXPECT_EQ(rec.logs.back()->text(), expectedLog(service.content(), 150));
    // Nothing more arrives that breaks the copy.
    service.append(sampleLines(100, 3));
    ASSERT_TRUE(waitUntil([&] { return rec.logs.back()->text() == expectedLog(service.content(), 150) || connection.lastFault(); }));
    EXPECT_FALSE(connection.lastFault().has_value()) << rec.lines.join("\n").toStdString();
}

// "Actualizar" with the same fields while the follow stream runs, and with changed ones before the
// answer: the stream may still bring a transfer of the old configuration until the service has the
// new one, so that transfer is dropped (it once reached a copy the change had reset), and the answer
// brings one whole fetch.
TEST(NegotiatedConnection, AChangeBeforeTheAnswerToAnUnchangedConfigurationDropsTheStreamsTransfer)
{
    ScriptedService peer;
    ClientConnection connection;
    connection.setNegotiation(true, ClientConnection::Compression::Off);
    ConnectionRecorder rec(connection);
    connection.currentFields = [] { return ClientConnection::Fields{"100", "/x.log"}; };
    connection.connect(peer.address());
    ASSERT_TRUE(peer.waitConnected());
    ASSERT_TRUE(peer.waitFor("hello"));
    peer.send(protocol::greeting());
    ASSERT_TRUE(peer.waitFor("logp=/x.log;"));
    peer.send(protocol::answer({true, 0, false, true, true}) + protocol::kConfigAccepted);
    ASSERT_TRUE(peer.waitFor(protocol::fetchMessage({})));
    peer.send(protocol::transferMessage({false, 0, 0, 8, "1.2.3"}) + protocol::dataMessage(0, "one\ntwo\n") +
              protocol::doneMessage(8));
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; }));

    peer.takeReceived();
    connection.sendConfiguration("100", "/x.log");
    connection.sendConfiguration("150", "/x.log");
    peer.send(protocol::transferMessage({true, 0, 8, 12, "1.2.3"}) + protocol::dataMessage(8, "thr\n") +
              protocol::doneMessage(12) + protocol::kConfigAccepted + protocol::kConfigAccepted);
    ASSERT_TRUE(peer.waitFor(protocol::fetchMessage({}))) << peer.received().constData();
    peer.send(protocol::transferMessage({false, 0, 0, 12, "1.2.3"}) + protocol::dataMessage(0, "one\ntwo\nthr\n") +
              protocol::doneMessage(12));
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 2 || connection.lastFault(); }));
    EXPECT_FALSE(connection.lastFault().has_value()) << rec.lines.join("\n").toStdString();
    EXPECT_EQ(rec.logs.back()->text(), QByteArray("one\r\ntwo\r\nthr\r\n"));
    EXPECT_EQ(peer.received().count("\\get"), 1) << peer.received().constData();  // one fetch for both
}

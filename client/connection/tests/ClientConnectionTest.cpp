// The client connection against the real service on 127.0.0.1 and against a scripted stand-in for
// what the real one never sends.
#include "client/connection/ClientConnection.h"

#include "ConnectionTestSupport.h"
#include "StreamRelay.h"
#include "protocol/Protocol.h"
#include "service/tests/TailReference.h"
#include "socket/modSocketMaster.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

// What the client shows for the tail of `n` bytes of a log of LF-ended lines: the file from one byte
// before the last `n` (where the service starts, so the first line is whole when a line ends there),
// every line ended by CR LF.
QByteArray shownTail(const QByteArray& file, qint64 n)
{
    // QByteArray::right() returns the whole array when n + 1 is past its size, so a log shorter
    // than the request is expected complete. With "ab\ncd\n" and n = 3 it takes "\ncd\n", and the
    // text expected is "\r\ncd\r\n": the byte before the tail shows as an empty first line.
    QByteArray text = file.right(n + 1);
    return text.replace("\n", "\r\n");
}

// The order matters: the first field becomes numb= and the second logp= in the configuration
// message. The number travels as decimal text.
ClientConnection::Fields fieldsFor(const RealService& service, qint64 n)
{
    return {QString::number(n), service.logPath()};
}

// No fetch is asked for by hand here. The greeting leads to the configuration, its acceptance to
// the fetch, and the service's change notice to the second fetch, so waiting for the number of
// logs is enough to follow the whole exchange.
TEST(ClientConnection, FetchesTheTailByItselfAndAgainOnEveryChange)
{
    RealService service;
    service.write(sampleLines(0, 100));
    ClientConnection connection;
    connection.setNegotiation(false);  // the plain level, as an older client speaks it
    ConnectionRecorder rec(connection);
    connection.currentFields = [&] { return fieldsFor(service, 7000); };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; }));
    EXPECT_EQ(rec.logs[0]->text(), shownTail(service.content(), 7000));
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(rec.states, std::vector<bool>{true});
    // The receiving line comes once per chunk, not once per transfer, and this tail fills one
    // chunk and part of a second. Another tail size or other sample lines can change how often it
    // appears.
    const QStringList firstFetch{"Halvoran v1.0.12 Ready", "Configuración correcta", "Recibiendo paquetes...",
                                 "Recibiendo paquetes...", "Recepción terminada"};
    EXPECT_EQ(rec.lines, firstFetch);
    EXPECT_EQ(rec.progress.front(), 0);
    // Progress counts bytes as they travel, where a line end is the six-byte marker "<|br\>", and
    // not the shown text, where it is the two bytes CR LF. Comparing with the size of the log's
    // text would therefore fail.
    EXPECT_EQ(rec.progress.back(), referenceTail(service.content(), 7000).size());

    service.append(sampleLines(100, 3));
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 2; }));
    EXPECT_EQ(rec.logs[1]->text(), shownTail(service.content(), 7000));
    // The list goes on from the first fetch, so its size is the index of the first line that the
    // change caused.
    EXPECT_EQ(rec.lines.mid(firstFetch.size(), 2), (QStringList{"Cambio del log...", "Pidiendo actualización..."}));

    connection.disconnect();
    ASSERT_TRUE(waitUntil([&] { return !connection.isConnected(); }));
    EXPECT_EQ(rec.states, (std::vector<bool>{true, false}));
    EXPECT_EQ(connection.socket().State(), sckClosed);
}

TEST(ClientConnection, SendsTheDefaultConfigurationByteForByte)
{
    ScriptedService peer;
    ClientConnection connection;
    connection.setNegotiation(false);  // the plain level, as an older client speaks it
    connection.connect(peer.address());
    ASSERT_TRUE(peer.waitConnected());
    ASSERT_TRUE(peer.waitFor("hello"));
    peer.send(protocol::greeting());
    ASSERT_TRUE(peer.waitFor(";"));
    peer.send(protocol::kConfigAccepted);
    ASSERT_TRUE(peer.waitFor("\\slg"));
    // Nothing was taken out of the received bytes before, so this compares the client's entire
    // side of the exchange. It also shows that no separator stands between messages: the
    // configuration ends with its own semicolon and the other two have no terminator.
    EXPECT_EQ(peer.received(), QByteArray("hello\\cfg numb=2000;logp=/var/log/apache2/access.log;\\slg"));
}

// Each message as one read, on a fresh connection: what it logs, what the client answers, the log it
// completes and whether the connection stays.
TEST(ClientConnection, HandlesEachMessageByItsKind)
{
    // The path holds a semicolon on purpose: it goes out as it is, without any escape, although
    // the same character ends each field.
    const QByteArray config = "\\cfg numb=3000;logp=/logs/a;b.log;";
    // The payload is exactly kChunkSize bytes, its last three being the first half of a line
    // marker. The next chunk starts with the other half, "r\>", so the CR LF can come out right
    // only if the marker is put together across the two messages.
    const QByteArray fullChunk = "logd " + QByteArray(protocol::kChunkSize - 3, 'a') + "<|b";
    const struct {
        const char* name;
        bool fetching;  // "\slg" sent before
        QByteArray read;
        QStringList lines;
        QByteArray answer;
        std::optional<QByteArray> log;  // the completed log's text
        int refusals;
        bool connected;
    } cases[] = {
        {"greeting in capitals", false, "HELO HALVORAN V1.0.12 READY", {"HALVORAN V1.0.12 READY"}, config, std::nullopt, 0, true},
        {"greeting with a Latin-1 byte", false, "helo caf\xe9" " Ready", {QStringLiteral("caf\u00e9 Ready")}, config, std::nullopt, 0, true},
        {"configuration accepted", false, "cfgk", {"Configuración correcta"}, "\\slg", std::nullopt, 0, true},
        {"configuration refused", false, "CFG!", {"Error en la configuración"}, "", std::nullopt, 1, true},
        {"change notice", false, "lupd", {"Cambio del log...", "Pidiendo actualización..."}, "\\slg", std::nullopt, 0, true},
        {"an empty chunk, then the end", true, "logd log.", {"Recibiendo paquetes...", "Recepción terminada"},
         "\\sl!", QByteArray(), 0, true},
        {"a marker cut by a chunk border", true, fullChunk + "logd r\\>second<|br\\>log.",
         {"Recibiendo paquetes...", "Recibiendo paquetes...", "Recepción terminada"}, "\\sl!\\sl!",
         QByteArray(protocol::kChunkSize - 3, 'a') + "\r\nsecond\r\n", 0, true},
        {"refusal of the fetch", true, "cfg!", {"Error en la configuración"}, "", std::nullopt, 1, true},
        {"bytes that start no message", false, "what?", {"Error de protocolo: bytes que no forman ningún mensaje"}, "",
         std::nullopt, 0, false},
        {"several messages in one read", false, "cfg!lupd", {"Error en la configuración", "Cambio del log...",
         "Pidiendo actualización..."}, "\\slg", std::nullopt, 1, true},
        {"disconnect, and nothing after it", false, "disclupd", {}, "", std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        ScriptedService peer;
        ClientConnection connection;
        connection.setNegotiation(false);  // the plain level, whose words these are
        ConnectionRecorder rec(connection);
        connection.currentFields = [] { return ClientConnection::Fields{"3000", "/logs/a;b.log"}; };
        connection.connect(peer.address());
        ASSERT_TRUE(peer.waitConnected()) << c.name;
        ASSERT_TRUE(peer.waitFor("hello")) << c.name;
        if (c.fetching) {
            connection.sendConfiguration("3000", "/logs/a;b.log");
            connection.requestLog();
            ASSERT_TRUE(peer.waitFor("\\slg")) << c.name;
        }
        // Drops "hello" and whatever the setup sent, so that the comparison at the end of the case
        // sees the answer to this row's bytes and nothing older.
        peer.takeReceived();
        rec.lines.clear();

        // Handing the bytes over directly, past the socket, keeps them one read; TCP could split
        // or join them. The effects are complete when the call returns, which is why the checks
        // below don't wait.
        connection.receive(c.read);
        EXPECT_EQ(rec.lines, c.lines) << c.name;
        EXPECT_EQ(rec.refusals, c.refusals) << c.name;
        EXPECT_EQ(connection.isConnected(), c.connected) << c.name;
        // An optional that holds an empty text differs from one that holds nothing. The row with
        // the empty chunk expects a completed log of no bytes, while nullopt means that no log was
        // completed.
        if (c.log) {
            ASSERT_EQ(rec.logs.size(), 1u) << c.name;
            EXPECT_EQ(rec.logs[0]->text(), *c.log) << c.name;
        } else {
            EXPECT_TRUE(rec.logs.empty()) << c.name;
        }
        if (c.connected) {
            // Whatever the client sent arrives before a configuration sent after it.
            connection.sendConfiguration("1", "/end");
            ASSERT_TRUE(peer.waitFor("/end;")) << c.name;
            // For rows with an empty answer this proves silence without a timeout: after "cfg!"
            // the received bytes must be just "\cfg numb=1;logp=/end;".
            EXPECT_EQ(peer.received(), c.answer + "\\cfg numb=1;logp=/end;") << c.name;
        } else {
            // The connection must be down as soon as receive() returns. In the row "disclupd" the
            // notice behind the goodbye is still in the buffer at that moment and must cause
            // neither a line nor a fetch.
            EXPECT_EQ(connection.socket().State(), sckClosed) << c.name;
            EXPECT_EQ(rec.states, (std::vector<bool>{true, false})) << c.name;
        }
    }
}

// A fetch sent in the middle of a transfer would mix two logs in one stream. Requests made
// meanwhile are held and merged into one, which goes out after "log.".
TEST(ClientConnection, FetchesOnceAfterATransferWhatWasAskedDuringIt)
{
    ScriptedService peer;
    ClientConnection connection;
    connection.setNegotiation(false);  // the plain level, as an older client speaks it
    ConnectionRecorder rec(connection);
    connection.currentFields = [] { return ClientConnection::Fields{"20000", "/x.log"}; };
    connection.connect(peer.address());
    ASSERT_TRUE(peer.waitConnected());
    ASSERT_TRUE(peer.waitFor("hello"));
    peer.send(protocol::greeting());
    ASSERT_TRUE(peer.waitFor(";"));
    peer.send(protocol::kConfigAccepted);
    ASSERT_TRUE(peer.waitFor("\\slg"));
    // Clears the opening exchange, so the comparisons below start with the acknowledgement of the
    // first chunk.
    peer.takeReceived();
    peer.send(protocol::logDataMessage(QByteArray(protocol::kChunkSize, 'x')));
    ASSERT_TRUE(peer.waitFor("\\sl!"));
    // An older service's change notices, a button press and a repeated configuration mid-transfer.
    peer.send("lupd");
    peer.send("lupd");
    connection.requestLog();
    connection.sendConfiguration("2000", "/x.log");
    peer.send("cfgk");
    // The first acceptance was logged during the opening exchange, this is the second. As TCP
    // keeps the order, both notices have been handled too once it shows, and the transfer can go
    // on with all requests pending.
    ASSERT_TRUE(waitUntil([&] { return rec.count("Configuración correcta") == 2; }));
    peer.send("logd tail<|br\\>");
    ASSERT_TRUE(peer.waitFor("\\sl!"));
    // The new configuration goes out at once, between two acknowledgements, but no "\slg" does,
    // not even for the "cfgk" that normally brings one.
    EXPECT_EQ(peer.received(), "\\sl!\\cfg numb=2000;logp=/x.log;\\sl!");
    peer.send("log.");
    ASSERT_TRUE(peer.waitFor("\\slg"));
    ASSERT_EQ(rec.logs.size(), 1u);
    // The first chunk ended without a line end, so "tail" continues the same line.
    EXPECT_EQ(rec.logs[0]->text(), QByteArray(protocol::kChunkSize, 'x') + "tail\r\n");
    // The new transfer starts from nothing.
    peer.send("logd new<|br\\>");
    ASSERT_TRUE(peer.waitFor("\\slg\\sl!"));
    peer.send("log.");
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 2; }));
    EXPECT_EQ(rec.logs[1]->text(), "new\r\n");
    // Four reasons to fetch (two notices, the button and the accepted configuration) led to a
    // single "\slg", and the second transfer left no further request behind.
    EXPECT_EQ(peer.received(), "\\sl!\\cfg numb=2000;logp=/x.log;\\sl!\\slg\\sl!");
}

// The table fixes these rules: blanks around the field are dropped, a missing port means 5998, and
// a given port must be a number from 1 to 65535. An IPv6 address without brackets is taken whole,
// so a port needs the brackets, and brackets accept nothing but IPv6.
TEST(ClientConnection, ReadsTheAddressField)
{
    const struct {
        const char* field;
        QString host;
        int port;  // 0: refused
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 5998},
        {"  logs.example.org ", "logs.example.org", 5998},
        {"10.0.0.1:6000", "10.0.0.1", 6000},
        {"host:1", "host", 1},
        {"host:65535", "host", 65535},
        {"host:0", "", 0},
        {"host:65536", "", 0},
        {"host:", "", 0},
        {"host:12a", "", 0},
        {"host:-5", "", 0},
        {":5998", "", 0},
        {"", "", 0},
        {"a b", "", 0},
        {"::1", "::1", 5998},
        {" 2001:db8::5 ", "2001:db8::5", 5998},
        {"[::1]", "::1", 5998},
        {"[::1]:6000", "::1", 6000},
        {"[fe80::1%eth0]:7", "fe80::1%eth0", 7},
        {"[::1]:", "", 0},
        {"[::1]:0", "", 0},
        {"[::1]6000", "", 0},
        {"[::1", "", 0},
        {"[]:6000", "", 0},
        {"[10.0.0.1]:6000", "", 0},
        {"[host]:6000", "", 0},
        {"::1:6000x", "", 0},
        {"a:b:c", "", 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ClientConnection::parseHostField(c.field);
        if (c.port == 0) {
            EXPECT_FALSE(parsed) << c.field;
        } else {
            ASSERT_TRUE(parsed) << c.field;
            EXPECT_EQ(parsed->first, c.host) << c.field;
            EXPECT_EQ(parsed->second, c.port) << c.field;
        }
    }
    ClientConnection connection;
    connection.setNegotiation(false);  // the plain level, as an older client speaks it
    ConnectionRecorder rec(connection);
    // A bad address is turned down before the socket is used: the line is there and the state is
    // closed without any waiting.
    connection.connect("127.0.0.1:99999");
    EXPECT_EQ(rec.lines, QStringList{"Dirección no válida: 127.0.0.1:99999"});
    EXPECT_EQ(connection.socket().State(), sckClosed);
}

// Listening on port 0 makes the system pick a free port. The server is destroyed on return, which
// closes the port again, so a connection to it is refused.
int unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Over IPv6: the address field in brackets with a port, and a name whose address is IPv6.
TEST(ClientConnection, FetchesOverIPv6ByAddressAndByName)
{
    // The probing server is a temporary that is gone before the body of the test runs, so it holds
    // no port while the real service starts.
    if (!QTcpServer().listen(QHostAddress(QStringLiteral("::1")), 0))
        GTEST_SKIP() << "IPv6 loopback ::1 is not available on this machine: IPv6 not tested";
    RealService service([](ServiceSettings& s) { s.listen = QStringLiteral("::1"); });
    service.write(sampleLines(0, 20));
    // A name server stand-in: every name is ::1.
    modSocketMaster::SetLookupStarter([](int id, const QString&) {
        // The answer comes from the event loop and not from inside the starter, as with a real
        // lookup that takes time. The id is captured by value because the starter has returned by
        // then.
        QTimer::singleShot(0, [id] { modSocketMaster::FinishLookup(id, 0, QStringLiteral("::1")); });
    });
    for (const QString& field : {service.address(), QStringLiteral("logs.example:%1").arg(service.port())}) {
        SCOPED_TRACE(field.toStdString());
        ClientConnection connection;
        ConnectionRecorder rec(connection);
        connection.currentFields = [&] { return fieldsFor(service, 7000); };
        connection.connect(field);
        ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; }));
        EXPECT_EQ(rec.logs[0]->text(), shownTail(service.content(), 7000));
        EXPECT_EQ(connection.socket().RemoteHostIP(), "::1");
    }
    // The starter belongs to no single connection and outlives this test. Left in place it would
    // resolve the unknown host of the next test to ::1.
    modSocketMaster::SetLookupStarter(nullptr);
}

// Every failure ends in the disconnected state with one line naming the error, and the next
// "Conectar" works.
TEST(ClientConnection, SocketErrorsLeaveItReadyToConnectAgain)
{
    RealService service;
    service.write(sampleLines(0, 5));
    ClientConnection connection;
    connection.setNegotiation(false);  // the plain level, as an older client speaks it
    ConnectionRecorder rec(connection);
    connection.currentFields = [&] { return ClientConnection::Fields{"2000", service.logPath()}; };
    const struct {
        const char* name;
        QString address;
        int number;
        QString line;
    } cases[] = {
        {"refused", QStringLiteral("127.0.0.1:%1").arg(unusedPort()), 10061,
         "Error de conexión 10061: Connection refused."},
        {"unknown host", "nohost.invalid", 11001, "Error de conexión 11001: Host not found."},
    };
    for (const auto& c : cases) {
        rec.lines.clear();
        rec.errors.clear();
        connection.connect(c.address);
        connection.connect(c.address);  // again while the attempt runs: ignored
        ASSERT_TRUE(waitUntil([&] { return !rec.errors.empty(); })) << c.name;
        // Comparing the whole list also covers the second connect() above: had it started another
        // attempt, there could be a second error.
        EXPECT_EQ(rec.errors, std::vector<int>{c.number}) << c.name;
        EXPECT_EQ(rec.lines, QStringList{c.line}) << c.name;
        EXPECT_EQ(connection.socket().State(), sckClosed) << c.name;
        // The connection was never up, so neither "connected" nor "disconnected" may be reported.
        EXPECT_TRUE(rec.states.empty()) << c.name;

        connection.connect(service.address());
        ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; })) << c.name;
        EXPECT_EQ(rec.logs[0]->text(), shownTail(service.content(), 2000)) << c.name;
        connection.disconnect();
        ASSERT_TRUE(waitUntil([&] { return !connection.isConnected(); })) << c.name;
        // The next case waits for exactly one log and expects no state changes, so both lists must
        // be empty again. The lines and errors are cleared at the top of the loop.
        rec.logs.clear();
        rec.states.clear();
    }
}

// A service that closes a fresh connection before its greeting (at its limit, or not accepting this
// address) is reported as such, not as a bare reset or close.
TEST(ClientConnection, TurnedAwayBeforeTheGreetingSaysWhy)
{
    RealService full([](ServiceSettings& s) { s.maxClients = 1; });
    full.write(sampleLines(0, 5));
    ClientConnection occupant;
    ConnectionRecorder occupantRec(occupant);
    occupant.currentFields = [&] { return fieldsFor(full, 2000); };
    occupant.connect(full.address());
    // A received log proves that the occupant holds the single slot. Without this wait the first
    // case could take it instead.
    ASSERT_TRUE(waitUntil([&] { return occupantRec.logs.size() == 1; }));

    RealService closed([](ServiceSettings& s) {
        QString why;
        s.clients = *ClientAllowList::parse("10.0.0.1", why);
    });
    ScriptedService closing;
    const struct {
        const char* name;
        QString address;
    } cases[] = {
        {"every slot taken", full.address()},
        {"address not accepted", closed.address()},
        {"closed by a stand-in", closing.address()},
    };
    for (const auto& c : cases) {
        ClientConnection connection;
        ConnectionRecorder rec(connection);
        connection.currentFields = [&] { return fieldsFor(full, 2000); };
        connection.connect(c.address);
        if (c.address == closing.address()) {
            ASSERT_TRUE(closing.waitConnected());
            closing.peer().close();
        }
        // The TCP connection does come up before it is closed, so the first state may be
        // "connected". The wait therefore looks at the last one.
        ASSERT_TRUE(waitUntil([&] { return !rec.states.empty() && !rec.states.back(); })) << c.name;
        EXPECT_TRUE(connection.wasTurnedAway()) << c.name;
        EXPECT_EQ(rec.lines, QStringList{ClientConnection::kTurnedAwayText}) << c.name;
        EXPECT_TRUE(rec.errors.empty()) << c.name;
    }
    // The slot is free again: served, and no longer "turned away".
    occupant.disconnect();
    ASSERT_TRUE(waitUntil([&] { return !occupant.isConnected(); }));
    ClientConnection next;
    ConnectionRecorder rec(next);
    next.currentFields = [&] { return fieldsFor(full, 2000); };
    next.connect(full.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; }));
    EXPECT_FALSE(next.wasTurnedAway());
    EXPECT_EQ(occupantRec.count(ClientConnection::kTurnedAwayText), 0);
}

// While it waits for changes the client shows the service that it is there, so an idle limit does not
// cut it off; without that, the same limit closes the connection.
TEST(ClientConnection, SaysItIsThereWhileItWaitsForChanges)
{
    RealService service([](ServiceSettings& s) { s.idleTimeoutSeconds = 1; });
    service.write(sampleLines(0, 5));
    ClientConnection present;
    ClientConnection quiet;
    ConnectionRecorder presentRec(present);
    ConnectionRecorder quietRec(quiet);
    // Four signs of presence fit into the one second of the idle limit. The other client keeps its
    // default interval, which is too long for that limit.
    present.setPresenceInterval(250);
    for (ClientConnection* c : {&present, &quiet}) {
        c->currentFields = [&] { return fieldsFor(service, 2000); };
        c->connect(service.address());
    }
    ASSERT_TRUE(waitUntil([&] { return presentRec.logs.size() == 1 && quietRec.logs.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !quiet.isConnected(); })) << "the idle limit did not close it";
    // Past the moment the quiet one was closed, and again as long: still there, nothing fetched anew.
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(present.isConnected());
    EXPECT_EQ(presentRec.logs.size(), 1u);
    EXPECT_TRUE(presentRec.errors.empty());
}

TEST(ClientConnection, AResetMidTransferIsAnErrorLineAndLeavesNoStaleChunks)
{
    ScriptedService peer;
    ClientConnection connection;
    connection.setNegotiation(false);  // the plain level, as an older client speaks it
    ConnectionRecorder rec(connection);
    connection.connect(peer.address());
    ASSERT_TRUE(peer.waitConnected());
    ASSERT_TRUE(peer.waitFor("hello"));
    connection.sendConfiguration("20000", "/x.log");
    connection.requestLog();
    ASSERT_TRUE(peer.waitFor("\\slg"));
    // A full chunk without "log." leaves the transfer open with kChunkSize bytes held, the ones
    // that must be gone after the reset.
    peer.send(protocol::logDataMessage(QByteArray(protocol::kChunkSize, 's')));
    ASSERT_TRUE(peer.waitFor("\\sl!"));
    // Lingering switched on with a time of 0 makes the close send a reset instead of an orderly
    // end, so the client sees an error and not a normal close.
    linger reset{1, 0};
    ::setsockopt(int(peer.peer().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    peer.peer().abort();
    ASSERT_TRUE(waitUntil([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.errors, std::vector<int>{10054});
    EXPECT_EQ(rec.lines.back(), "Error de conexión 10054: Connection reset by peer.");
    EXPECT_EQ(rec.states, (std::vector<bool>{true, false}));
    // Leftover bytes would become the start of the next log fetched with this object.
    EXPECT_EQ(connection.receivedBytes(), 0);
    EXPECT_FALSE(connection.isTransferring());
}

TEST(ClientConnection, AServiceStoppedMidTransferThenAFreshFetch)
{
    RealService service;
    service.write(sampleLines(0, 400));
    ClientConnection connection;
    connection.setNegotiation(false);  // the plain level, as an older client speaks it
    ConnectionRecorder rec(connection);
    connection.currentFields = [&] { return fieldsFor(service, 30000); };
    bool stopped = false;
    connection.onTransferProgress = [&](qint64 bytes) {
        // Progress is also reported as 0 when a transfer starts; a value above 0 means that log
        // bytes have arrived. The flag keeps the second transfer from being stopped too.
        if (bytes > 0 && !stopped) {
            stopped = true;
            service.stop();
        }
    };
    connection.connect(service.address());
    // The two states are "connected" and "disconnected". The partial text must not be handed out
    // as a log.
    ASSERT_TRUE(waitUntil([&] { return rec.states.size() == 2; }));
    EXPECT_TRUE(rec.logs.empty());
    EXPECT_EQ(connection.receivedBytes(), 0);

    service.start();
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; }));
    EXPECT_EQ(rec.logs[0]->text(), shownTail(service.content(), 30000));
}

// The service's stream reaches the client in pieces: every message is still handled once.
struct RelayRun {
    LogSnapshotPtr log;
    int acknowledgements = 0;
};
// The cutter gets the offset in the service's stream and the number of bytes waiting, and returns
// how many to pass on now. The relay is declared before the connection and so outlives it.
RelayRun fetchThroughRelay(RealService& service, qint64 n, StreamRelay::Cutter cutter)
{
    StreamRelay relay(service.port(), std::move(cutter));
    ClientConnection connection;
    connection.setNegotiation(false);  // the plain level, as an older client speaks it
    ConnectionRecorder rec(connection);
    relay.watchClient(&connection);
    connection.currentFields = [&] { return fieldsFor(service, n); };
    connection.connect(relay.address());
    // A fatal ASSERT needs a function that returns void, so a failure here goes on and leaves the
    // log null. Callers have to check it before use.
    EXPECT_TRUE(waitUntil([&] { return !rec.logs.empty(); }));
    RelayRun run{rec.logs.empty() ? nullptr : rec.logs[0], relay.acknowledgements()};
    connection.disconnect();
    EXPECT_TRUE(waitUntil([&] { return !connection.isConnected(); }));
    return run;
}

TEST(ClientConnection, RandomPiecesOfLongTransfers)
{
    RealService service;
    service.write(sampleLines(0, 2000));
    QRandomGenerator random(7);
    for (qint64 n : {0, 1, 4999, 20000, 60000, 150000}) {
        const QByteArray tail = referenceTail(service.content(), n);
        // The upper bound is excluded, so pieces have 1 to 1500 bytes; a full chunk with its "logd
        // " therefore arrives in at least four. The fixed seed repeats the same cuts on each run.
        const RelayRun run = fetchThroughRelay(service, n, [&](qint64, qsizetype) { return random.bounded(1, 1501); });
        ASSERT_TRUE(run.log) << n;
        EXPECT_EQ(run.log->text(), shownTail(service.content(), n)) << n;
        // One acknowledgement per chunk, however many pieces it came in.
        EXPECT_EQ(run.acknowledgements, referenceChunks(tail).size()) << n;
    }
}

// Texts of 5001 to 5005 bytes: the last chunk holds only the end of the last line's marker.
TEST(ClientConnection, ALastChunkOfAFewBytes)
{
    RealService service;
    for (int k = 1; k < protocol::kLineBreakMarkerLength; ++k) {
        // The line end grows from one byte to the six of its marker, so the text sent has
        // kChunkSize + k bytes. For k = 1 that is 4995 letters and the marker: the first chunk
        // ends with "<|br\" and the second is just ">".
        service.write(QByteArray(protocol::kChunkSize + k - protocol::kLineBreakMarkerLength, 'a') + "\n");
        ASSERT_EQ(referenceTail(service.content(), 100000).size(), protocol::kChunkSize + k);
        const RelayRun run = fetchThroughRelay(service, 100000, [](qint64, qsizetype waiting) { return waiting; });
        ASSERT_TRUE(run.log) << k;
        EXPECT_EQ(run.log->text(), shownTail(service.content(), 100000)) << k;
        EXPECT_EQ(run.acknowledgements, 2) << k;
    }
}

TEST(ClientConnection, EveryCutOfASmallExchange)
{
    RealService service;
    service.write("1.2.3.4 - - \"GET /a\" 200 1\n5.6.7.8 - - \"GET /b\" 200 2\n");
    const qint64 n = 2000;
    const QByteArray expected = "1.2.3.4 - - \"GET /a\" 200 1\r\n5.6.7.8 - - \"GET /b\" 200 2\r\n";
    // The service's whole stream: the greeting, "cfgk" (4), "logd " (5), the tail with its markers
    // and "log." (4). The cuts thus fall inside each word and each marker, and on the borders
    // between messages.
    const qint64 streamLength = protocol::greeting().size() + 4 + 5 + referenceTail(service.content(), n).size() + 4;
    for (qint64 cut = 1; cut < streamLength; ++cut) {
        const RelayRun run = fetchThroughRelay(service, n, [cut](qint64 offset, qsizetype waiting) {
            // Just the piece that spans the cut is shortened. With cut = 30, offset 10 and 40
            // bytes waiting, 20 are passed on; the rest then starts at 30 and goes through
            // undivided.
            return offset < cut && offset + waiting > cut ? qsizetype(cut - offset) : waiting;
        });
        ASSERT_TRUE(run.log) << "cut at " << cut;
        ASSERT_EQ(run.log->text(), expected) << "cut at " << cut;
        ASSERT_EQ(run.acknowledgements, 1) << "cut at " << cut;
    }
}

}  // namespace

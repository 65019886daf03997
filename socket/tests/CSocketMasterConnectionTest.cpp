// Real connections on 127.0.0.1 through the real event loop: connecting, accepting, exchanging,
// closing, failures, and sending with progress.
#include "SocketTestSupport.h"

#include "socket/AcceptQueue.h"
#include "socket/PendingConnection.h"
#include "socket/modSocketMaster.h"

#include <QDateTime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(CSocketMasterConnection, ConnectAcceptAndExchangeBothWays)
{
    CSocketMaster listener;
    CSocketMaster server;
    CSocketMaster client;
    EventRecorder listenerEvents, serverEvents, clientEvents;
    listenerEvents.attach(listener);
    serverEvents.attach(server);
    clientEvents.attach(client);
    const int port = listenOnAnyPort(listener);
    ASSERT_GT(port, 0);
    EXPECT_EQ(listener.State(), sckListening);

    int requestPeerPort = -1;
    QString requestPeerIP;
    listener.onConnectionRequest = [&](int id) {
        requestPeerPort = listener.RemotePort();
        requestPeerIP = listener.RemoteHostIP();
        server.Accept(id);
    };
    client.Connect(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(client.State(), sckConnecting);
    ASSERT_TRUE(waitFor([&] { return client.State() == sckConnected && server.State() == sckConnected; }));

    EXPECT_EQ(clientEvents.events, QStringList{"Connect"});
    EXPECT_TRUE(client.RemoteHost().isEmpty());
    EXPECT_EQ(client.RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(client.RemotePort(), port);
    EXPECT_EQ(server.RemotePort(), client.LocalPort());
    EXPECT_EQ(requestPeerPort, client.LocalPort());
    EXPECT_EQ(requestPeerIP, "127.0.0.1");
    EXPECT_EQ(server.LocalPort(), port);
    EXPECT_EQ(server.LocalIP(), "127.0.0.1");
    // The listener's own values come back once the request has been handled.
    EXPECT_EQ(listener.State(), sckListening);
    EXPECT_TRUE(listener.RemoteHostIP().isEmpty());

    client.SendData(QVariant(QStringLiteral("hello ñ")));
    ASSERT_TRUE(waitFor([&] { return server.BytesReceived() == 8; }));
    QVariant text = QString();
    server.PeekData(text, {}, 5);
    EXPECT_EQ(text.toString(), "hello");
    EXPECT_EQ(server.BytesReceived(), 8);
    server.GetData(text);
    EXPECT_EQ(text.toString(), QStringLiteral("hello ñ"));
    EXPECT_EQ(server.BytesReceived(), 0);

    // Bytes that are not UTF-8 still arrive as text, read as Latin-1.
    client.SendData(QByteArray("\xe9t\xe9"));
    ASSERT_TRUE(waitFor([&] { return server.BytesReceived() == 3; }));
    server.GetData(text);
    EXPECT_EQ(text.toString(), QStringLiteral("été"));

    server.SendData(QByteArray("\x00\x01reply", 7));
    ASSERT_TRUE(waitFor([&] { return client.BytesReceived() == 7; }));
    EXPECT_EQ(client.GetData(), QByteArray("\x00\x01reply", 7));
    EXPECT_TRUE(clientEvents.has("DataArrival 7"));
}

// Fixed-size values travel little-endian with their fixed sizes and come back as the same values;
// a value that is not complete yet leaves the variable unchanged.
TEST(CSocketMasterConnection, FixedSizeValuesRoundTrip)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    const QDateTime when(QDate(2024, 2, 29), QTime(12, 30));
    pair.client->SendData(QVariant(0x01020304));
    pair.client->SendData(QVariant::fromValue<short>(-2));
    pair.client->SendData(QVariant(true));
    pair.client->SendData(QVariant(2.5));
    pair.client->SendData(QVariant(1.5f));
    pair.client->SendData(QVariant::fromValue<uchar>(200));
    pair.client->SendData(QVariant(when));
    pair.client->SendData(QVariant(QString()));  // empty text sends nothing
    const int total = 4 + 2 + 2 + 8 + 4 + 1 + 8;
    ASSERT_TRUE(waitFor([&] { return pair.server->BytesReceived() == total; }));

    QVariant raw;
    pair.server->PeekData(raw, {}, 4);
    EXPECT_EQ(raw.toByteArray(), QByteArray("\x04\x03\x02\x01"));
    QVariant i = 0, s = QVariant::fromValue<short>(0), b = false, d = 0.0, f = 0.0f;
    QVariant u = QVariant::fromValue<uchar>(0), t = QDateTime();
    pair.server->GetData(i);
    pair.server->GetData(s);
    pair.server->GetData(b);
    pair.server->GetData(d);
    pair.server->GetData(f);
    pair.server->GetData(u);
    pair.server->GetData(t);
    EXPECT_EQ(i.toInt(), 0x01020304);
    EXPECT_EQ(s.value<short>(), -2);
    EXPECT_TRUE(b.toBool());
    EXPECT_EQ(d.toDouble(), 2.5);
    EXPECT_EQ(f.toFloat(), 1.5f);
    EXPECT_EQ(u.value<uchar>(), 200);
    EXPECT_EQ(t.toDateTime(), when);
    EXPECT_EQ(pair.server->BytesReceived(), 0);

    QVariant untouched = 77;
    pair.server->GetData(untouched);
    EXPECT_EQ(untouched.toInt(), 77);
    // The type can also come from varType; maxLen 0 gives an empty result.
    QVariant byType;
    pair.server->GetData(byType, QVariant::fromValue(QMetaType::fromType<QString>()), 0);
    EXPECT_EQ(byType.typeId(), QMetaType::QString);
    EXPECT_TRUE(byType.toString().isEmpty());
}

TEST(CSocketMasterConnection, RefusedConnectionIsReportedFromTheNotification)
{
    const int port = unusedPort();
    CSocketMaster client;
    EventRecorder events;
    events.attach(client);
    QStringList shown;
    SetErrorDisplay([&](const QString& description, const QString& source) {
        shown << source + ": " + description;
    });
    events.cancelDisplay = false;
    client.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return client.State() == sckError; }));
    SetErrorDisplay(nullptr);
    EXPECT_EQ(events.events, QStringList{"Error 10061"});
    EXPECT_EQ(events.errorDescription, "Connection refused.");
    EXPECT_EQ(events.errorSource, "CSocketMaster.PostSocket");
    EXPECT_EQ(shown, QStringList{"CSocketMaster.PostSocket: Connection refused."});

    // State 9 stays until CloseSck; then the object can connect again.
    EXPECT_THROW(client.Connect(), SocketError);
    client.CloseSck();
    EXPECT_EQ(client.State(), sckClosed);
    EXPECT_EQ(client.SocketHandle(), -1);
}

TEST(CSocketMasterConnection, ErrorIsNotShownWhileCancelDisplayStaysTrue)
{
    const int port = unusedPort();
    CSocketMaster client;
    EventRecorder events;
    events.attach(client);
    int shown = 0;
    SetErrorDisplay([&](const QString&, const QString&) { ++shown; });
    client.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return client.State() == sckError; }));
    SetErrorDisplay(nullptr);
    EXPECT_EQ(shown, 0);
}

TEST(CSocketMasterConnection, HostNameIsResolvedThenConnected)
{
    CSocketMaster listener;
    CSocketMaster server;
    CSocketMaster client;
    const int port = listenOnAnyPort(listener);
    listener.onConnectionRequest = [&](int id) { server.Accept(id); };
    EventRecorder events;
    events.attach(client);
    client.Connect(QStringLiteral("localhost"), port);
    EXPECT_EQ(client.State(), sckResolvingHost);
    ASSERT_TRUE(waitFor([&] { return client.State() == sckConnected && server.State() == sckConnected; }));
    EXPECT_EQ(events.events, QStringList{"Connect"});
    // The listener takes IPv6 and IPv4: whichever the resolver puts first for "localhost".
    EXPECT_TRUE(QStringList({"127.0.0.1", "::1"}).contains(client.RemoteHostIP())) << qPrintable(client.RemoteHostIP());

    // The unconnected socket was readable (hung up) while the name was looked up; the connection
    // must still hear what arrives.
    server.SendData(QByteArray("reply"));
    ASSERT_TRUE(waitFor([&] { return client.BytesReceived() == 5; }));
    EXPECT_TRUE(events.has("DataArrival 5"));
}

// A socket bound first and made to listen only later, after the event loop has run, still accepts.
TEST(CSocketMasterConnection, BoundSocketListeningLaterAcceptsRequests)
{
    CSocketMaster listener;
    CSocketMaster server;
    CSocketMaster client;
    listener.Bind(0, QStringLiteral("127.0.0.1"));
    ASSERT_EQ(listener.State(), sckOpen);
    // A bound, unconnected socket reads as hung up: the loop stops watching it meanwhile.
    ASSERT_TRUE(waitFor([&] { return !modSocketMaster::ReadNotificationEnabled(listener.SocketHandle()); }));
    listener.Listen();
    listener.onConnectionRequest = [&](int id) { server.Accept(id); };
    client.Connect(QStringLiteral("127.0.0.1"), listener.LocalPort());
    ASSERT_TRUE(waitFor([&] { return client.State() == sckConnected && server.State() == sckConnected; }));
}

// A failed lookup ends in state 9 with one Error event naming the lookup's failure.
TEST(CSocketMasterConnection, FailedLookupIsReportedWithItsCode)
{
    const struct {
        int code;
        const char* description;
    } cases[] = {
        {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."},
        {11004, "Valid name, no data record of requested type."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ScriptedResolver resolver;
        CSocketMaster client;
        EventRecorder events;
        events.attach(client);
        client.Connect(QStringLiteral("no-such-host.invalid"), 5998);
        EXPECT_EQ(client.State(), sckResolvingHost);
        EXPECT_EQ(resolver.names, QStringList{"no-such-host.invalid"});
        resolver.finish(c.code);
        EXPECT_EQ(client.State(), sckError);
        EXPECT_EQ(events.events, QStringList{QStringLiteral("Error %1").arg(c.code)});
        EXPECT_EQ(events.errorDescription, c.description);
        EXPECT_EQ(events.errorSource, "CSocketMaster.ConnectToIP");
    }
}

// The address a lookup gives is the one connected to.
TEST(CSocketMasterConnection, LookupAnswerIsConnectedTo)
{
    ScriptedResolver resolver;
    CSocketMaster listener;
    CSocketMaster server;
    CSocketMaster client;
    const int port = listenOnAnyPort(listener);
    listener.onConnectionRequest = [&](int id) { server.Accept(id); };
    client.Connect(QStringLiteral("service.example"), port);
    resolver.finish(0, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitFor([&] { return client.State() == sckConnected && server.State() == sckConnected; }));
    EXPECT_EQ(client.RemoteHostIP(), "127.0.0.1");
}

// A lookup cancelled by CloseSck never reaches the object, even when its answer comes later.
TEST(CSocketMasterConnection, CloseSckCancelsPendingLookup)
{
    ScriptedResolver resolver;
    const int lookupsBefore = modSocketMaster::PendingLookupCount();
    CSocketMaster client;
    EventRecorder events;
    events.attach(client);
    client.Connect(QStringLiteral("localhost"), 9);
    EXPECT_EQ(modSocketMaster::PendingLookupCount(), lookupsBefore + 1);
    client.CloseSck();
    EXPECT_EQ(client.State(), sckClosed);
    EXPECT_EQ(modSocketMaster::PendingLookupCount(), lookupsBefore);
    resolver.finish(0, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(events.events.isEmpty());
    EXPECT_EQ(client.State(), sckClosed);
}

// Data and the end of stream arrive together: the data is announced first, then the close; in
// state 8 the data can no longer be read.
TEST(CSocketMasterConnection, PeerClosingRightAfterSendingGivesDataThenClose)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    EventRecorder events;
    events.attach(*pair.client);
    pair.server->SendData(QByteArray("bye"));
    pair.server->CloseSck();
    ASSERT_TRUE(waitFor([&] { return pair.client->State() == sckClosing; }));
    EXPECT_EQ(events.events, (QStringList{"DataArrival 3", "CloseSck"}));
    // The end of stream stays readable: it must no longer be watched.
    EXPECT_FALSE(modSocketMaster::ReadNotificationEnabled(pair.client->SocketHandle()));
    EXPECT_EQ(pair.client->BytesReceived(), 3);
    try {
        pair.client->GetData();
        FAIL() << "GetData in state 8 must raise";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.number(), 40006);
        EXPECT_EQ(error.source(), "CSocketMaster.GetData");
    }
    pair.client->CloseSck();
    EXPECT_EQ(pair.client->State(), sckClosed);
}

// A single-connection server may close its own listener and take the request into it.
TEST(CSocketMasterConnection, ListenerClosesItselfAndAcceptsTheRequest)
{
    CSocketMaster listener;
    CSocketMaster client;
    const int port = listenOnAnyPort(listener);
    listener.onConnectionRequest = [&](int id) {
        listener.CloseSck();
        listener.Accept(id);
    };
    client.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return client.State() == sckConnected && listener.State() == sckConnected; }));
    EXPECT_EQ(listener.RemotePort(), client.LocalPort());
    listener.SendData(QByteArray("one"));
    ASSERT_TRUE(waitFor([&] { return client.BytesReceived() == 3; }));
    client.SendData(QByteArray("two"));
    ASSERT_TRUE(waitFor([&] { return listener.BytesReceived() == 3; }));
    EXPECT_EQ(listener.GetData(), QByteArray("two"));
}

TEST(CSocketMasterConnection, UnacceptedRequestIsClosedAfterTheHandler)
{
    CSocketMaster listener;
    CSocketMaster client;
    const int port = listenOnAnyPort(listener);
    const int registeredBefore = modSocketMaster::RegisteredSocketCount();
    int offered = -1;
    bool pendingInHandler = false;
    listener.onConnectionRequest = [&](int id) {
        offered = id;
        pendingInHandler = AcceptQueue::Find(id) != nullptr;
    };
    EventRecorder events;
    events.attach(client);
    client.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return client.State() == sckClosing; }));
    EXPECT_EQ(events.events, (QStringList{"Connect", "CloseSck"}));
    EXPECT_TRUE(pendingInHandler);
    EXPECT_EQ(AcceptQueue::Find(offered), nullptr);
    // Only the client's socket was added; the request's socket is gone again.
    EXPECT_EQ(modSocketMaster::RegisteredSocketCount(), registeredBefore + 1);
    EXPECT_EQ(listener.State(), sckListening);
}

// Bytes (and even the close) that arrive between the system's accept and the owner's Accept are
// kept by the holder and handed over by Accept, announced from inside it.
TEST(CSocketMasterConnection, DataArrivingBeforeAcceptIsHandedOver)
{
    for (const bool peerClosesToo : {false, true}) {
        SCOPED_TRACE(peerClosesToo ? "peer closes too" : "peer stays");
        CSocketMaster listener;
        CSocketMaster server;
        CSocketMaster client;
        const int port = listenOnAnyPort(listener);
        client.onConnect = [&] {
            client.SendData(QByteArray("early"));
            if (peerClosesToo)
                client.CloseSck();
        };
        EventRecorder events;
        events.attach(server);
        QStringList eventsAtAccept;
        listener.onConnectionRequest = [&](int id) {
            // Keep the request pending while the client's bytes reach the pending connection.
            ASSERT_TRUE(waitFor([&] {
                const PendingConnection* pending = AcceptQueue::Find(id);
                return pending && pending->bytesReceived() == 5 &&
                       (!peerClosesToo || pending->peerClosed());
            }));
            server.Accept(id);
            eventsAtAccept = events.events;
        };
        client.Connect(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(waitFor([&] { return server.SocketHandle() != -1; }));
        QStringList expected{"DataArrival 5"};
        if (peerClosesToo)
            expected << "CloseSck";
        EXPECT_EQ(eventsAtAccept, expected);
        EXPECT_EQ(server.State(), peerClosesToo ? sckClosing : sckConnected);
        if (!peerClosesToo) {
            EXPECT_EQ(server.GetData(), QByteArray("early"));
            client.SendData(QByteArray("late"));
            ASSERT_TRUE(waitFor([&] { return server.BytesReceived() == 4; }));
            EXPECT_EQ(server.GetData(), QByteArray("late"));
        }
    }
}

TEST(CSocketMasterConnection, SmallSendReportsProgressThenComplete)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    EventRecorder events;
    events.attach(*pair.client);
    pair.client->SendData(QByteArray("0123456789"));
    EXPECT_EQ(events.events, (QStringList{"SendProgress 10 0", "SendComplete"}));
    ASSERT_TRUE(waitFor([&] { return pair.server->BytesReceived() == 10; }));
}

// A send far larger than the socket buffers would block: it goes out in passes as the socket
// drains, with progress reports, and every byte arrives intact and in order.
TEST(CSocketMasterConnection, LargeSendArrivesIntactWithProgress)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    const int size = 48 * 1024 * 1024;
    QByteArray payload(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        payload[i] = static_cast<char>(x >> 24);
    }
    QByteArray received;
    received.reserve(size);
    pair.server->onDataArrival = [&](int) { received += pair.server->GetData(); };
    qint64 reportedSent = 0;
    int progressWithRemaining = 0;
    int lastRemaining = -1;
    int completes = 0;
    pair.client->onSendProgress = [&](int sent, int remaining) {
        reportedSent += sent;
        lastRemaining = remaining;
        if (remaining > 0)
            ++progressWithRemaining;
    };
    pair.client->onSendComplete = [&] { ++completes; };
    const int fd = pair.client->SocketHandle();
    EXPECT_FALSE(modSocketMaster::WriteNotificationEnabled(fd));
    pair.client->SendData(payload);
    // Write readiness is watched exactly while bytes wait, so the loop never spins on it.
    EXPECT_TRUE(modSocketMaster::WriteNotificationEnabled(fd));
    ASSERT_TRUE(waitFor([&] { return received.size() >= size && completes == 1; }, 4 * kWaitMs));
    EXPECT_FALSE(modSocketMaster::WriteNotificationEnabled(fd));
    EXPECT_EQ(received.size(), size);
    EXPECT_TRUE(received == payload);
    EXPECT_EQ(reportedSent, size);
    EXPECT_GT(progressWithRemaining, 0);
    EXPECT_EQ(lastRemaining, 0);
}

// A reset connection shows as an Error event instead of going unnoticed.
TEST(CSocketMasterConnection, ResetByPeerIsReported)
{
    const int raw = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(raw, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(raw, 1), 0);
    ASSERT_EQ(::getsockname(raw, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    CSocketMaster client;
    EventRecorder events;
    events.attach(client);
    client.Connect(QStringLiteral("127.0.0.1"), ntohs(addr.sin_port));
    ASSERT_TRUE(waitFor([&] { return client.State() == sckConnected; }));
    const int peer = ::accept(raw, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const linger abort{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(peer);
    ::close(raw);
    ASSERT_TRUE(waitFor([&] { return client.State() == sckError; }));
    EXPECT_EQ(events.errorNumber, 10054);
    EXPECT_EQ(events.errorDescription, "Connection reset by peer.");
    EXPECT_EQ(events.errorSource, "CSocketMaster.PostSocket");
}

// A restarted server gets its port back at once, although its last connection lingers in TIME_WAIT.
TEST(CSocketMasterConnection, ListenerCanReuseItsPortRightAfterClosing)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    const int port = pair.listener->LocalPort();
    pair.server->CloseSck();  // the server closes first: its side keeps TIME_WAIT
    ASSERT_TRUE(waitFor([&] { return pair.client->State() == sckClosing; }));
    pair.client->CloseSck();
    pair.listener->CloseSck();

    CSocketMaster again;
    again.setLocalPort(port);
    EXPECT_NO_THROW(again.Listen());
    EXPECT_EQ(again.State(), sckListening);
    EXPECT_EQ(again.LocalPort(), port);
}

TEST(CSocketMasterConnection, KeepAliveOnConnectedSocket)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    EXPECT_NO_THROW(pair.server->SetKeepAlive(60, 10, 3, 90000));
    const int fd = pair.server->SocketHandle();
    const auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        EXPECT_EQ(::getsockopt(fd, level, name, &value, &size), 0);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 90000);
    EXPECT_THROW(pair.server->SetKeepAlive(0, 10, 3, 90000), SocketError);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
}

// One end of a socketpair taken over: Connect from the loop (not inside the call), bytes both ways,
// the peer's close as CloseSck, and the descriptor closed with the object. Taken in any other state
// than 0 it is refused and closed.
TEST(CSocketMasterConnection, AdoptedConnectedDescriptorBehavesAsAConnection)
{
    const int before = openDescriptorCount();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    {
        CSocketMaster socket;
        EventRecorder events;
        events.attach(socket);
        socket.AdoptConnected(pair[0], QStringLiteral("ssh"));
        EXPECT_EQ(socket.State(), sckConnected);
        EXPECT_EQ(socket.RemoteHostIP(), QStringLiteral("ssh"));
        EXPECT_TRUE(events.events.isEmpty()) << qPrintable(events.events.join(' '));
        ASSERT_TRUE(waitFor([&] { return events.has(QStringLiteral("Connect")); }));

        socket.SendData(QByteArray("hello"));
        char got[16] = {};
        ASSERT_TRUE(waitFor([&] { return ::recv(pair[1], got, sizeof got, MSG_DONTWAIT) == 5; }));
        EXPECT_EQ(QByteArray(got, 5), QByteArray("hello"));
        ASSERT_EQ(::send(pair[1], "helo", 4, MSG_NOSIGNAL), 4);
        ASSERT_TRUE(waitFor([&] { return socket.BytesReceived() == 4; }));
        EXPECT_EQ(socket.GetData(), QByteArray("helo"));

        CSocketMaster busy;
        int other[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
        busy.AdoptConnected(other[0], QString());
        EXPECT_THROW(busy.AdoptConnected(other[1], QString()), SocketError);

        ::close(pair[1]);
        ASSERT_TRUE(waitFor([&] { return events.has(QStringLiteral("CloseSck")); }));
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

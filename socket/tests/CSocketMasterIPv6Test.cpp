// IPv6: listening and connecting on ::1, the dual-stack listener that also takes IPv4 callers (named
// in their IPv4 form), and a name with several addresses tried one after the other. Skipped where
// the machine has no IPv6 loopback.
#include "SocketTestSupport.h"

#include <gtest/gtest.h>

namespace {

#define SKIP_WITHOUT_IPV6()                                                                   \
    if (!ipv6LoopbackAvailable())                                                             \
        GTEST_SKIP() << "IPv6 loopback ::1 is not available on this machine: IPv6 not tested";

// Listens on `address` (empty: the default) and accepts every request into `servers`.
struct Listener {
    CSocketMaster socket;
    std::vector<std::unique_ptr<CSocketMaster>> servers;

    int listen(const QString& address)
    {
        socket.onConnectionRequest = [this](int id) {
            servers.push_back(std::make_unique<CSocketMaster>());
            servers.back()->Accept(id);
        };
        socket.Bind(0, address.isEmpty() ? QVariant() : QVariant(address));
        socket.Listen();
        return socket.LocalPort();
    }
};

} // namespace

// Where each kind of listener can be reached, and how the caller's address reads on the accepted side.
TEST(CSocketMasterIPv6, ListenersAndTheCallersTheyTake)
{
    SKIP_WITHOUT_IPV6();
    const struct {
        const char* listenOn;  // "" = the default: every address
        const char* connectTo;
        bool connects;
        const char* peerSeen;  // the caller's address on the accepted side
    } cases[] = {
        {"::1", "::1", true, "::1"},
        {"::1", "[::1]", true, "::1"},
        {"::1", "127.0.0.1", false, ""},
        {"", "::1", true, "::1"},
        {"", "127.0.0.1", true, "127.0.0.1"},  // not ::ffff:127.0.0.1
        {"::", "127.0.0.1", true, "127.0.0.1"},
        {"::", "::1", true, "::1"},
        {"127.0.0.1", "::1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.listenOn) + " <- " + c.connectTo);
        Listener listener;
        const int port = listener.listen(QString::fromLatin1(c.listenOn));
        QString requestIP;
        const auto accept = listener.socket.onConnectionRequest;
        listener.socket.onConnectionRequest = [&](int id) {
            requestIP = listener.socket.RemoteHostIP();
            accept(id);
        };
        CSocketMaster client;
        EventRecorder events;
        events.attach(client);
        client.Connect(QString::fromLatin1(c.connectTo), port);
        ASSERT_TRUE(waitFor([&] { return !events.events.isEmpty(); }));
        if (!c.connects) {
            EXPECT_EQ(events.events, QStringList{"Error 10061"});
            continue;
        }
        ASSERT_EQ(events.events, QStringList{"Connect"});
        ASSERT_TRUE(waitFor([&] { return listener.servers.size() == 1; }));
        CSocketMaster& server = *listener.servers.front();
        EXPECT_EQ(requestIP, c.peerSeen);
        EXPECT_EQ(server.RemoteHostIP(), c.peerSeen);
        EXPECT_EQ(server.RemotePort(), client.LocalPort());
        EXPECT_EQ(client.RemoteHostIP(), c.peerSeen);  // loopback: the same address both ways
        EXPECT_EQ(client.LocalIP(), c.peerSeen);

        // Bytes both ways.
        client.SendData(QByteArray("over ") + c.connectTo);
        ASSERT_TRUE(waitFor([&] { return server.BytesReceived() > 0; }));
        EXPECT_EQ(server.GetData(), QByteArray("over ") + c.connectTo);
        server.SendData(QByteArray("back"));
        ASSERT_TRUE(waitFor([&] { return client.BytesReceived() == 4; }));
        EXPECT_EQ(client.GetData(), QByteArray("back"));
    }
}

// A name with several addresses: each is tried in the resolver's order until one takes the call;
// when none does, the last failure is reported once.
TEST(CSocketMasterIPv6, NameWithSeveralAddressesTriesThemInTurn)
{
    SKIP_WITHOUT_IPV6();
    const struct {
        const char* name;
        const char* listenOn;
        QStringList answer;
        const char* reached;  // "" when none answers
    } cases[] = {
        {"IPv6 first, only IPv4 listens", "127.0.0.1", {"::1", "127.0.0.1"}, "127.0.0.1"},
        {"IPv4 first, only IPv6 listens", "::1", {"127.0.0.1", "::1"}, "::1"},
        {"IPv6 only", "::1", {"::1"}, "::1"},
        {"both listen: the first wins", "", {"::1", "127.0.0.1"}, "::1"},
        {"nobody listens", nullptr, {"::1", "127.0.0.1"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        const int port = c.listenOn ? listener.listen(QString::fromLatin1(c.listenOn)) : unusedPort();
        ScriptedResolver resolver;
        CSocketMaster client;
        EventRecorder events;
        events.attach(client);
        client.Connect(QStringLiteral("service.example"), port);
        ASSERT_EQ(client.State(), sckResolvingHost);
        resolver.finish(0, c.answer);
        ASSERT_TRUE(waitFor([&] { return !events.events.isEmpty(); }));
        if (*c.reached == '\0') {
            EXPECT_EQ(events.events, QStringList{"Error 10061"});
            EXPECT_EQ(client.State(), sckError);
            continue;
        }
        EXPECT_EQ(events.events, QStringList{"Connect"});
        EXPECT_EQ(client.RemoteHostIP(), c.reached);
        ASSERT_TRUE(waitFor([&] { return listener.servers.size() == 1; }));
        client.SendData(QByteArray("hi"));
        ASSERT_TRUE(waitFor([&] { return listener.servers.front()->BytesReceived() == 2; }));
    }
}

// Objects that are closed or destroyed from inside their own event handlers, and many objects
// created and destroyed without leaking descriptors. Meant to run under AddressSanitizer too.
#include "SocketTestSupport.h"

#include "socket/modSocketMaster.h"

#include <QTest>

#include <stdexcept>

#include <cerrno>
#include <fcntl.h>

#include <gtest/gtest.h>

namespace {

enum class Victim { Client, Server, Listener };

// Whether a descriptor number is open in this process.
bool descriptorOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

struct DestroyCase {
    const char* name;
    Victim victim;
    // Installs the handler that destroys the victim; `destroy` resets the victim's pointer.
    std::function<void(CSocketMaster& victim, const std::function<void()>& destroy)> arm;
    // Makes the armed event happen.
    std::function<void(ConnectedPair& pair)> trigger;
    // Whether what shows from outside that the victim's socket is gone comes to show.
    std::function<bool(ConnectedPair& pair)> gone;
};

bool clientSawClose(ConnectedPair& p) { return waitFor([&] { return p.client->State() == sckClosing; }); }
bool serverSawClose(ConnectedPair& p) { return waitFor([&] { return p.server->State() == sckClosing; }); }

// Test names and failure messages show the case by its name.
void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

const DestroyCase kDestroyCases[] = {
    {"InDataArrival", Victim::Server,
     [](CSocketMaster& v, const std::function<void()>& destroy) {
         v.onDataArrival = [destroy](int) { destroy(); };
     },
     [](ConnectedPair& p) { p.client->SendData(QByteArray("x")); }, clientSawClose},
    {"InCloseSck", Victim::Server,
     [](CSocketMaster& v, const std::function<void()>& destroy) {
         v.onCloseSck = [destroy] { destroy(); };
     },
     [](ConnectedPair& p) { p.client->CloseSck(); },
     [](ConnectedPair&) { return true; }},  // both ends are closed: the descriptor check is all
    {"InSendComplete", Victim::Client,
     [](CSocketMaster& v, const std::function<void()>& destroy) {
         v.onSendComplete = [destroy] { destroy(); };
     },
     [](ConnectedPair& p) { p.client->SendData(QByteArray("x")); }, serverSawClose},
    {"InSendProgressOfLargeSend", Victim::Client,
     [](CSocketMaster& v, const std::function<void()>& destroy) {
         v.onSendProgress = [destroy](int, int) { destroy(); };
     },
     [](ConnectedPair& p) { p.client->SendData(QByteArray(16 * 1024 * 1024, 'z')); },
     serverSawClose},
    {"InError", Victim::Client,
     [](CSocketMaster& v, const std::function<void()>& destroy) {
         v.onError = [destroy](int16_t, const QString&, int, const QString&, const QString&, int,
                               bool&) { destroy(); };
     },
     [](ConnectedPair& p) {
         p.client->CloseSck();
         p.client->Connect(QStringLiteral("127.0.0.1"), unusedPort());
     },
     [](ConnectedPair&) { return true; }},  // it never connected: the descriptor check is all
    {"InConnectionRequest", Victim::Listener,
     [](CSocketMaster& v, const std::function<void()>& destroy) {
         v.onConnectionRequest = [destroy](int) { destroy(); };
     },
     [](ConnectedPair& p) {
         p.client->CloseSck();
         p.client->Connect(QStringLiteral("127.0.0.1"), p.listener->LocalPort());
     },
     // Its port refuses the next caller (the server side shares the port).
     [](ConnectedPair& p) { return refusesConnections(p.server->LocalPort()); }},
};

class DestroyInHandlerTest : public ::testing::TestWithParam<DestroyCase> {};

TEST_P(DestroyInHandlerTest, ObjectSurvivesBeingDestroyedByItsHandler)
{
    const DestroyCase& c = GetParam();
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    std::unique_ptr<CSocketMaster>& victim = c.victim == Victim::Client ? pair.client
                                             : c.victim == Victim::Server ? pair.server
                                                                           : pair.listener;
    const int victimFd = victim->SocketHandle();
    const int socketsBefore = modSocketMaster::RegisteredSocketCount();
    c.arm(*victim, [&victim] { victim.reset(); });
    c.trigger(pair);
    ASSERT_TRUE(waitFor([&] { return victim == nullptr; }));
    // Its descriptor is closed and no longer watched, and the other end (or the next caller) sees it
    // gone; meanwhile notifications still queued for it come and go without reaching it.
    EXPECT_FALSE(descriptorOpen(victimFd));
    EXPECT_FALSE(modSocketMaster::IsSocketRegistered(victimFd));
    EXPECT_LT(modSocketMaster::RegisteredSocketCount(), socketsBefore);
    EXPECT_TRUE(c.gone(pair));
}

INSTANTIATE_TEST_SUITE_P(Events, DestroyInHandlerTest, ::testing::ValuesIn(kDestroyCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(CSocketMasterLifetime, CloseSckInsideHandlersStopsFurtherEvents)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    EventRecorder events;
    events.attach(*pair.server);
    pair.server->onDataArrival = [&](int total) {
        events.events << QStringLiteral("DataArrival %1").arg(total);
        pair.server->CloseSck();
    };
    pair.client->SendData(QByteArray("abc"));
    pair.client->CloseSck();
    ASSERT_TRUE(waitFor([&] { return pair.server->State() == sckClosed && !events.events.isEmpty(); }));
    // The close of the client is due by now: had the server still listened, it would be reported.
    deliverDueEvents();
    EXPECT_EQ(events.events, QStringList{"DataArrival 3"});
}

// A SendComplete handler that keeps feeding the stream does not recurse once per piece.
TEST(CSocketMasterLifetime, FeedingFromSendCompleteDoesNotRecurse)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    qint64 received = 0;
    pair.server->onDataArrival = [&](int) { received += pair.server->GetData().size(); };
    const QByteArray piece(100, 'p');
    int piecesLeft = 20000;
    int depth = 0;
    int maxDepth = 0;
    pair.client->onSendComplete = [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (--piecesLeft > 0)
            pair.client->SendData(piece);
        --depth;
    };
    pair.client->SendData(piece);
    ASSERT_TRUE(waitFor([&] { return received == 20000 * 100; }));
    EXPECT_EQ(maxDepth, 1);
}

TEST(CSocketMasterLifetime, ThousandsOfSocketsLeakNoDescriptor)
{
    CSocketMaster listener;
    const int port = listenOnAnyPort(listener);
    std::vector<std::unique_ptr<CSocketMaster>> accepted;
    listener.onConnectionRequest = [&](int id) {
        accepted.push_back(std::make_unique<CSocketMaster>());
        accepted.back()->Accept(id);
    };
    // Warm up whatever the event loop opens once.
    {
        CSocketMaster warm;
        warm.Connect(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(waitFor([&] { return warm.State() == sckConnected && !accepted.empty(); }));
    }
    accepted.clear();
    deliverDueEvents();
    const int before = openDescriptorCount();
    const int objectsBefore = modSocketMaster::ObjectCount();

    for (int round = 0; round < 10; ++round) {
        // Created, connecting, destroyed before anything completes.
        for (int i = 0; i < 200; ++i) {
            CSocketMaster quick;
            quick.Connect(QStringLiteral("127.0.0.1"), port);
        }
        // Full connections, accepted and closed from both ends.
        std::vector<std::unique_ptr<CSocketMaster>> clients;
        for (int i = 0; i < 20; ++i) {
            clients.push_back(std::make_unique<CSocketMaster>());
            clients.back()->Connect(QStringLiteral("127.0.0.1"), port);
        }
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->State() == sckConnected; });
        }));
        for (auto& c : clients)
            c->CloseSck();
        clients.clear();
        accepted.clear();
        // Bound and listening objects too.
        for (int i = 0; i < 50; ++i) {
            CSocketMaster bound;
            bound.Bind(0, QStringLiteral("127.0.0.1"));
            CSocketMaster listening;
            listening.Listen();
        }
    }
    // Requests of the quick objects may still be queued at the listener: take and drop them all
    // until the count is back where it was (a leak keeps it above for ever).
    const bool settled = waitFor([&] {
        accepted.clear();
        return openDescriptorCount() == before;
    });
    EXPECT_TRUE(settled) << openDescriptorCount() << " descriptors open, " << before << " before";
    EXPECT_EQ(modSocketMaster::ObjectCount(), objectsBefore);
}

// An object destroyed while its host lookup runs is never reached by the lookup's result.
TEST(CSocketMasterLifetime, DestroyedDuringHostLookup)
{
    auto doomed = std::make_unique<CSocketMaster>();
    doomed->onError = [](int16_t, const QString&, int, const QString&, const QString&, int, bool&) {
        ADD_FAILURE() << "event of a destroyed object";
    };
    ScriptedResolver resolver;
    doomed->Connect(QStringLiteral("localhost"), 9);
    ASSERT_EQ(doomed->State(), sckResolvingHost);
    doomed.reset();
    resolver.finish(0, QStringLiteral("127.0.0.1"));
}

// A handler that throws does not take the program down: the loop goes on and the socket keeps
// working, but the failure is logged as critical with the event's name.
TEST(CSocketMasterLifetime, ThrowingHandlerIsLoggedByEventAndTheSocketCarriesOn)
{
    static QStringList criticals;
    criticals.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg)
                criticals << text;
        });
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    pair.server->onDataArrival = [](int) { throw std::runtime_error("no room for the bytes"); };
    pair.client->SendData(QByteArray("one"));
    const bool logged = waitFor([] { return !criticals.isEmpty(); });
    pair.server->onDataArrival = nullptr;
    pair.client->SendData(QByteArray("two"));
    const bool carriedOn = waitFor([&] { return pair.server->BytesReceived() == 6; });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(logged);
    EXPECT_TRUE(carriedOn);
    ASSERT_EQ(criticals.size(), 1);
    EXPECT_TRUE(criticals[0].contains("DataArrival")) << qPrintable(criticals[0]);
    EXPECT_TRUE(criticals[0].contains("no room for the bytes")) << qPrintable(criticals[0]);
    EXPECT_EQ(pair.server->GetData(), QByteArray("onetwo"));
}

/*
 * Gives the socket tests their common tools, all built on running the Qt event loop until a
 * condition holds. waitFor() is the base: opening a pair, checking for a refusal and delivering
 * due events each set up handlers or timers and then wait through it. ScriptedResolver works
 * differently, as it takes over the start of host lookups and lets the test answer them in the
 * order they were asked.
 */
#include "SocketTestSupport.h"

#include "socket/modSocketMaster.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QTimer>

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// The handlers hold a pointer to this recorder and replace those set before, so the recorder must
// stay in place for as long as the socket can raise events.
void EventRecorder::attach(CSocketMaster& socket)
{
    socket.onCloseSck = [this] { events << QStringLiteral("CloseSck"); };
    socket.onConnect = [this] { events << QStringLiteral("Connect"); };
    socket.onConnectionRequest = [this](int id) {
        events << QStringLiteral("ConnectionRequest %1").arg(id);
    };
    socket.onDataArrival = [this](int total) { events << QStringLiteral("DataArrival %1").arg(total); };
    socket.onError = [this](int16_t number, const QString& description, int sCode,
                            const QString& source, const QString& helpFile, int helpContext,
                            bool& cancelDisplayArg) {
        events << QStringLiteral("Error %1").arg(number);
        errorNumber = number;
        errorDescription = description;
        errorSource = source;
        EXPECT_EQ(sCode, 0);
        EXPECT_TRUE(helpFile.isEmpty());
        EXPECT_EQ(helpContext, 0);
        // The flag must arrive as true; only then is it overwritten with the value the test chose.
        EXPECT_TRUE(cancelDisplayArg);
        cancelDisplayArg = cancelDisplay;
    };
    socket.onSendComplete = [this] { events << QStringLiteral("SendComplete"); };
    socket.onSendProgress = [this](int sent, int remaining) {
        events << QStringLiteral("SendProgress %1 %2").arg(sent).arg(remaining);
    };
}

bool ConnectedPair::open()
{
    const int port = listenOnAnyPort(*listener);
    listener->onConnectionRequest = [this](int id) { server->Accept(id); };
    bool connected = false;
    client->onConnect = [&connected] { connected = true; };
    client->Connect(QStringLiteral("127.0.0.1"), port);
    // Both ends are awaited because the client can report its connection before the server object
    // has accepted it.
    const bool ok = waitFor([&] { return connected && server->State() == sckConnected; });
    // This handler refers to a local variable, so it must be gone before the function returns.
    client->onConnect = nullptr;
    listener->onConnectionRequest = nullptr;
    return ok;
}

int listenOnAnyPort(CSocketMaster& listener)
{
    // Port 0 lets the system choose, so the number can be read only after the call that binds.
    listener.setLocalPort(0);
    listener.Listen();
    return listener.LocalPort();
}

int unusedPort()
{
    CSocketMaster probe;
    probe.Bind(0, QStringLiteral("127.0.0.1"));
    return probe.LocalPort();
}

bool refusesConnections(int port)
{
    CSocketMaster caller;
    EventRecorder events;
    events.attach(caller);
    caller.Connect(QStringLiteral("127.0.0.1"), port);
    if (!waitFor([&] { return !events.events.isEmpty(); }))
        return false;
    // The whole list is compared: a connection, a different error or a second event gives false,
    // as does a timeout.
    return events.events == QStringList{QStringLiteral("Error 10061")};
}

void deliverDueEvents()
{
    // The second round gives a turn to events that handlers queued during the first.
    for (int round = 0; round < 2; ++round) {
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        waitFor([&fired] { return fired; });
    }
}

bool ipv6LoopbackAvailable()
{
    try {
        CSocketMaster probe;
        probe.Bind(0, QStringLiteral("::1"));
        return probe.State() == sckOpen;
    } catch (const SocketError&) {
        return false;
    }
}

int openDescriptorCount()
{
    // QDir::System is needed to list links to sockets and pipes. Reading the directory opens a
    // descriptor too, so compare two counts and do not rely on one.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                                .size());
}

ScriptedResolver::ScriptedResolver()
{
    modSocketMaster::SetLookupStarter([this](int lookupId, const QString& hostName) {
        names << hostName;
        m_pending << lookupId;
    });
}

ScriptedResolver::~ScriptedResolver()
{
    // The starter holds a pointer to this object and must not outlive it.
    modSocketMaster::SetLookupStarter(nullptr);
}

void ScriptedResolver::finish(int errorCode, const QStringList& addresses)
{
    ASSERT_FALSE(m_pending.isEmpty()) << "no lookup to answer";
    // The id leaves the list before the answer is delivered, so a lookup started by that answer
    // queues up normally.
    modSocketMaster::FinishLookup(m_pending.takeFirst(), errorCode, addresses);
}

void ScriptedResolver::finish(int errorCode, const QString& address)
{
    ASSERT_FALSE(m_pending.isEmpty()) << "no lookup to answer";
    modSocketMaster::FinishLookup(m_pending.takeFirst(), errorCode, address);
}

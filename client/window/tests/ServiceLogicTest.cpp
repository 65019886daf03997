// The services of a window that follows several, without a window: a ServiceLink against a real
// service (its states, its logs handed on), the fleet's merged log, and the status line's counts.
#include "client/connection/tests/ConnectionTestSupport.h"
#include "client/window/ServerCounts.h"
#include "client/window/ServiceFleet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ServiceFleet, MergesTheFirstServicesLogWithTheOthersAndFollowsTheirStates)
{
    RealService second;
    second.write(sampleLines(0, 5));
    ServiceFleet fleet;
    int merges = 0;
    fleet.onMerged = [&](const MergedLog::Update&) { ++merges; };
    std::vector<QString> states;
    fleet.onStateChange = [&](int service) { states.push_back(fleet.link(service).stateText()); };
    const int number = fleet.add({QStringLiteral("b"), second.address(), QStringLiteral("100000"), second.logPath()});
    EXPECT_EQ(number, 1);
    // The first service's log came before the second service was added: it is merged in.
    fleet.takeFirst(LogSnapshot::fromText("10.0.0.1 - - [15/Dec/2026:05:00:00 +0000] \"GET /first HTTP/1.1\" 200 1 \"-\" \"a\"\r\n"),
                    LogChange{}, false);
    fleet.setNames({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(fleet.merged().servers()->counts(), (std::vector<qsizetype>{1, 0}));

    fleet.connectOthers();
    ASSERT_TRUE(waitUntil([&] { return fleet.merged().servers()->counts()[1] == 5; }));
    EXPECT_EQ(fleet.link(1).state(), ServiceLink::State::Connected);
    EXPECT_EQ(states.back(), QStringLiteral("Conectado"));
    // The first line is the first service's, by time; the second's follow in their order.
    EXPECT_EQ(fleet.merged().servers()->nameOf(0), QByteArrayView("a"));
    EXPECT_TRUE(fleet.merged().snapshot()->line(1).contains("/page0.html"));
    EXPECT_EQ(ServerCountsText(*fleet.merged().servers()), QStringLiteral("a: 1 · b: 5"));

    second.append(sampleLines(5, 2));
    ASSERT_TRUE(waitUntil([&] { return fleet.merged().servers()->counts()[1] == 7; }));
    const int before = merges;

    // A service that goes away: its state says when it tries again; its lines stay.
    second.stop();
    ASSERT_TRUE(waitUntil([&] { return fleet.link(1).state() == ServiceLink::State::Waiting; }));
    EXPECT_TRUE(fleet.link(1).stateText().startsWith(QStringLiteral("Reconexión en ")));
    EXPECT_EQ(fleet.merged().servers()->counts()[1], 7);
    EXPECT_EQ(merges, before);
    fleet.disconnectOthers();
    EXPECT_EQ(fleet.link(1).stateText(), QStringLiteral("Desconectado"));

    // Back to one service: no merged log.
    fleet.remove(1);
    fleet.setNames({QStringLiteral("a")});
    EXPECT_FALSE(fleet.several());
    EXPECT_EQ(fleet.merged().servers()->serverCount(), 0);
}

TEST(ServiceLink, AServiceThatIsDownSaysWhyAndIsNotTriedForEver)
{
    RealService down;
    down.stop();
    ServiceLink link;
    link.fields = {QStringLiteral("x"), down.address(), QStringLiteral("1000"), down.logPath()};
    QStringList events;
    link.onEvent = [&](const QString& line) { events << line; };
    link.connect();
    ASSERT_TRUE(waitUntil([&] { return link.state() == ServiceLink::State::Disconnected; }));
    EXPECT_TRUE(link.stateText().startsWith(QStringLiteral("Desconectado ("))) << link.stateText().toStdString();
    EXPECT_FALSE(link.reconnection().isWaiting());
}

} // namespace

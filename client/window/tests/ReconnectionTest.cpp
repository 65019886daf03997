// When the window connects again by itself: the pauses double from 1 s to 30 s and start again after a
// log; nothing is tried before a connection worked, after "Desconectar", or on a broken service.
#include "client/window/Reconnection.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Reconnection, PausesDoubleUpToHalfAMinuteAndStartAgainAfterALog)
{
    Reconnection r;
    int attempts = 0;
    std::vector<std::pair<int, int>> waiting;   // seconds left, attempt
    r.onAttempt = [&] { ++attempts; };
    r.onWaiting = [&](int seconds, int attempt) { waiting.emplace_back(seconds, attempt); };
    r.userConnected();
    r.connectionUp();
    std::vector<int> pauses;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(r.ended(false, false));
        EXPECT_FALSE(r.ended(false, false)) << "one ending reported twice starts one pause";
        EXPECT_TRUE(r.isWaiting());
        pauses.push_back(r.pauseMs());
        r.attemptNow();   // the attempt fails: refused, before it connects
        EXPECT_FALSE(r.isWaiting());
    }
    EXPECT_EQ(pauses, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_EQ(attempts, 7);
    ASSERT_EQ(waiting.size(), 7u);
    EXPECT_EQ(waiting[0], std::make_pair(1, 1));
    EXPECT_EQ(waiting[3], std::make_pair(8, 4));

    r.connectionUp();
    r.logArrived();
    EXPECT_EQ(r.attempt(), 0);
    ASSERT_TRUE(r.ended(false, false));
    EXPECT_EQ(r.pauseMs(), 1000);
    EXPECT_EQ(r.attempt(), 1);

    r.userDisconnected();
    EXPECT_FALSE(r.isWaiting());
    EXPECT_FALSE(r.ended(false, false));
    r.attemptNow();
    EXPECT_EQ(attempts, 7);
}

TEST(Reconnection, NoAttemptsWhereTheyCouldNotHelp)
{
    struct Case {
        const char* what;
        bool up, log, turnedAway, broken, expected;
    };
    const Case cases[] = {
        {"never reached the service", false, false, false, false, false},
        {"lost before a log", true, false, false, false, true},
        {"turned away at the start", true, false, true, false, false},
        {"turned away after a log: busy for now", true, true, true, false, true},
        {"the service sent what no service may", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        Reconnection r;
        r.userConnected();
        if (c.up)
            r.connectionUp();
        if (c.log)
            r.logArrived();
        EXPECT_EQ(r.ended(c.turnedAway, c.broken), c.expected) << c.what;
        EXPECT_EQ(r.isWaiting(), c.expected) << c.what;
    }
    Reconnection idle;   // nobody pressed "Conectar"
    idle.connectionUp();
    EXPECT_FALSE(idle.ended(false, false));
}

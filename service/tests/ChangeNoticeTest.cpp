#include "service/ChangeNotice.h"

#include <gtest/gtest.h>

namespace {

const LogFileState kLog{1, 100, 50, 1000};
const LogFileState kLonger{1, 100, 60, 2000};
const LogFileState kShorter{1, 100, 10, 2000};
const LogFileState kRewritten{1, 100, 50, 2000};     // same file and length, written again
const LogFileState kReplaced{1, 200, 50, 1000};      // another file of the same length and time
const LogFileState kOtherDevice{2, 100, 50, 1000};

using Connection = ChangeNotice::Connection;
const Connection kIdle{true, false, false};
const Connection kTransferring{true, true, false};
const Connection kClosing{true, false, true};
const Connection kNoClient{false, false, false};

TEST(ChangeNotice, WhenAChangeIsAnnounced)
{
    struct Case {
        const char* name;
        std::optional<LogFileState> before;
        std::optional<LogFileState> now;
        bool alreadyNotified;
        Connection connection;
        bool sent;
        bool deferred;
    } cases[] = {
        {"unchanged", kLog, kLog, false, kIdle, false, false},
        {"grown", kLog, kLonger, false, kIdle, true, false},
        {"shrunk", kLog, kShorter, false, kIdle, true, false},
        {"rewritten to the same length", kLog, kRewritten, false, kIdle, true, false},
        {"replaced by a file of the same length", kLog, kReplaced, false, kIdle, true, false},
        {"on another device", kLog, kOtherDevice, false, kIdle, true, false},
        {"disappeared", kLog, std::nullopt, false, kIdle, true, false},
        {"appeared", std::nullopt, kLog, false, kIdle, true, false},
        {"still missing", std::nullopt, std::nullopt, false, kIdle, false, false},
        {"already told", kLog, kLonger, true, kIdle, false, false},
        {"during a transfer", kLog, kLonger, false, kTransferring, false, true},
        {"already told, during a transfer", kLog, kLonger, true, kTransferring, false, false},
        {"client leaving", kLog, kLonger, false, kClosing, false, false},
        {"no client", kLog, kLonger, false, kNoClient, false, false},
    };
    for (const Case& c : cases) {
        ChangeNotice notice;
        notice.setBaseline(c.before);
        if (c.alreadyNotified) {
            ASSERT_TRUE(notice.check(kShorter, kIdle)) << c.name;
            notice.setBaseline(c.before);
        }
        EXPECT_EQ(notice.check(c.now, c.connection), c.sent) << c.name;
        EXPECT_EQ(notice.deferred(), c.deferred) << c.name;
        // The state seen is the new baseline: seeing it again is no change.
        notice.fetched();
        EXPECT_FALSE(notice.check(c.now, kIdle)) << c.name;
    }
}

TEST(ChangeNotice, OnceUntilTheNextFetch)
{
    ChangeNotice notice;
    notice.setBaseline(kLog);
    EXPECT_TRUE(notice.check(kLonger, kIdle));
    EXPECT_FALSE(notice.check(kShorter, kIdle)) << "one notice until the client fetches";
    notice.fetched();
    EXPECT_TRUE(notice.check(kLog, kIdle));
    // A new client is told again, even if the one before was told and left without fetching.
    notice.clientArrived();
    EXPECT_TRUE(notice.check(kLonger, kIdle));
}

TEST(ChangeNotice, ChangeDuringATransferIsAnnouncedAfterIt)
{
    ChangeNotice notice;
    notice.setBaseline(kLog);
    EXPECT_FALSE(notice.check(kLonger, kTransferring));
    EXPECT_FALSE(notice.takeDeferred(kTransferring)) << "still transferring";
    EXPECT_TRUE(notice.takeDeferred(kIdle));
    EXPECT_FALSE(notice.takeDeferred(kIdle)) << "announced once";
    EXPECT_TRUE(notice.notified());

    // A waiting notice is dropped with its connection, and by a fetch.
    notice.fetched();
    EXPECT_FALSE(notice.check(kShorter, kTransferring));
    notice.connectionEnded();
    EXPECT_FALSE(notice.takeDeferred(kIdle));
    EXPECT_FALSE(notice.check(kLog, kTransferring));
    notice.fetched();
    EXPECT_FALSE(notice.takeDeferred(kIdle));
    // A client that is leaving gets nothing, even when the notice waited for it.
    EXPECT_FALSE(notice.check(kLonger, kTransferring));
    EXPECT_FALSE(notice.takeDeferred(kClosing));
}

}  // namespace

/*
 * Checks how log lines about refused clients are rationed per address and capped in number, on a
 * clock that is a plain variable, so nothing waits.
 */
#include "service/RefusedClientLog.h"

#include <gtest/gtest.h>

namespace {

TEST(RefusedClientLog, OneLinePerAddressPerMinute)
{
    qint64 now = 1000;
    RefusedClientLog log([&] { return now; });
    EXPECT_TRUE(log.shouldLog("203.0.113.9"));
    EXPECT_FALSE(log.shouldLog("203.0.113.9"));
    EXPECT_TRUE(log.shouldLog("198.51.100.1")) << "another address has its own line";
    // One millisecond short of the quiet time counted from the first line at 1000; the exact
    // boundary already lets a line through.
    now += RefusedClientLog::kQuietMs - 1;
    EXPECT_FALSE(log.shouldLog("203.0.113.9"));
    now += 1;
    EXPECT_TRUE(log.shouldLog("203.0.113.9")) << "a minute later";
}

TEST(RefusedClientLog, ManyAddressesStayBounded)
{
    qint64 now = 0;
    RefusedClientLog log([&] { return now; });
    // Each index gives a different string, so the filling loop repeats no address: 300 becomes
    // 10.1.44.1.
    const auto address = [](int i) { return QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256); };
    for (int i = 0; i < RefusedClientLog::kMaxAddresses; ++i)
        ASSERT_TRUE(log.shouldLog(address(i)));
    // Full within the minute: quiet rather than forgetting an address and writing it twice.
    EXPECT_FALSE(log.shouldLog(address(RefusedClientLog::kMaxAddresses)));
    EXPECT_FALSE(log.shouldLog(address(0)));
    // Every accepted entry dates from 0, so all reach the limit together.
    now += RefusedClientLog::kQuietMs;
    EXPECT_TRUE(log.shouldLog(address(RefusedClientLog::kMaxAddresses))) << "old entries make room";
}

}  // namespace

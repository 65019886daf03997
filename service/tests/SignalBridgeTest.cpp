/*
 * Raises a real SIGUSR1 and checks that the bridge delivers it through the event loop, and that
 * another bridge can catch the signal only once the first is gone.
 */
#include "service/SignalBridge.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(SignalBridge, SignalArrivesAsAnEventAndOnlyOneBridgeCatches)
{
    auto first = std::make_unique<SignalBridge>(std::initializer_list<int>{SIGUSR1});
    ASSERT_TRUE(first->isValid());
    // A second bridge would steal nothing: it reports that it catches no signal.
    EXPECT_FALSE(SignalBridge({SIGUSR1}).isValid());

    int received = 0;
    first->onSignal = [&](int signalNumber) { received = signalNumber; };
    ASSERT_EQ(::raise(SIGUSR1), 0);
    // raise returns after the signal handler has run, so a non-zero value here would mean the
    // callback ran inside it.
    EXPECT_EQ(received, 0) << "delivered inside the signal handler instead of the event loop";
    QTRY_COMPARE_WITH_TIMEOUT(received, SIGUSR1, 10000);

    first.reset();
    SignalBridge again({SIGUSR1});
    EXPECT_TRUE(again.isValid()) << "the first bridge left its pipe behind";
}

}  // namespace

/*
 * Pins the exact bytes of the fixed texts and shows that parameter() cuts by position, not by
 * content.
 */
#include "protocol/Protocol.h"
#include "protocol/tests/ExpectedVersion.h"

#include <gtest/gtest.h>

TEST(Protocol, TextsOnTheWire)
{
    EXPECT_EQ(protocol::greeting(), QByteArray("helo Halvoran v" HV_EXPECTED_VERSION " Ready"));
    EXPECT_EQ(QByteArray(protocol::kLineBreakMarker), QByteArray("<|br\\>"));
    EXPECT_EQ(QByteArray(protocol::kLineBreakMarker).size(), protocol::kLineBreakMarkerLength);
    // Even an empty chunk keeps the blank after its word.
    EXPECT_EQ(protocol::logDataMessage({}), QByteArray("logd "));
    EXPECT_EQ(protocol::configMessage(4000, "/var/log/a.log"),
              QByteArray("\\cfg numb=4000;logp=/var/log/a.log;"));
}

// Four bytes of word and one separator are skipped unread, so any message works, and a text of
// five bytes or fewer gives an empty parameter.
TEST(Protocol, ParameterStartsAtTheSixthByte)
{
    EXPECT_EQ(protocol::parameter("\\cfg numb=1;logp=x;"), QByteArray("numb=1;logp=x;"));
    EXPECT_EQ(protocol::parameter("helo Halvoran v" HV_EXPECTED_VERSION " Ready"),
              QByteArray("Halvoran v" HV_EXPECTED_VERSION " Ready"));
    EXPECT_EQ(protocol::parameter("logd "), QByteArray());
    EXPECT_EQ(protocol::parameter("log."), QByteArray());
}

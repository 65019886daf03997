#include "client/colors/modUserColor.h"

#include <gtest/gtest.h>

namespace {

using modUserColor::GetUserIndex;

struct Step {
    qint32 keep;
    const char* ip;
    qint32 expected;
};

TEST(GetUserIndex, NumbersHostsInOrderOfFirstAppearance)
{
    const Step steps[] = {
        {0, "A", 0},   // a restart, as from program start
        {1, "B", 1},
        {1, "A", 0},
        {0, "B", 0},   // restart: B is first now
        {1, "A", 1},
        {1, "10.0.0.1", 2},
        {1, "10.0.0.01", 3},   // another text, another visitor
        {1, "Host", 4},
        {1, "host", 5},        // case matters
        {5, "10.0.0.1", 2},    // any keep but 0 keeps the numbers
        {1, "", 6},
    };
    for (const Step& s : steps)
        EXPECT_EQ(GetUserIndex(s.keep, s.ip), s.expected) << s.keep << " " << s.ip;
    EXPECT_EQ(modUserColor::lastUserIndex(), 6);
    ASSERT_EQ(modUserColor::colUsers().size(), 7);
    EXPECT_EQ(modUserColor::colUsers().at(3).IP, QByteArray("10.0.0.01"));
    EXPECT_EQ(modUserColor::colUsers().at(3).ColorIndex, 3);
}

TEST(GetUserIndex, ManyVisitorsKeepTheirNumbers)
{
    GetUserIndex(0, "first");
    for (int i = 1; i < 3000; ++i)
        ASSERT_EQ(GetUserIndex(1, "10.0." + QByteArray::number(i)), i);
    EXPECT_EQ(GetUserIndex(1, "10.0.2999"), 2999);
    EXPECT_EQ(GetUserIndex(1, "first"), 0);
}

TEST(UserColors, FixedPaletteOf512)
{
    modUserColor::InitUserColors();
    std::vector<QRgb> first;
    for (int i = 0; i < modUserColor::kPaletteSize; ++i) {
        const QColor c = modUserColor::UserColor(i);
        ASSERT_LE(std::max({c.red(), c.green(), c.blue()}), 254) << i;
        ASSERT_EQ(modUserColor::UserColorSum(i), c.red() + c.green() + c.blue()) << i;
        first.push_back(c.rgb());
    }
    // Another start draws the same colours.
    modUserColor::InitUserColors();
    for (int i = 0; i < modUserColor::kPaletteSize; ++i)
        ASSERT_EQ(modUserColor::UserColor(i).rgb(), first[std::size_t(i)]) << i;
    // Pinned, so a change of generator or seed (which would recolour every visitor) is noticed.
    EXPECT_EQ(modUserColor::UserColor(0), QColor(207, 34, 230));
    // The palette is not one colour repeated.
    EXPECT_NE(modUserColor::UserColor(0), modUserColor::UserColor(1));
}

TEST(UserColors, NumbersBeyondThePaletteWrapAround)
{
    for (qint32 n : {0, 1, 511}) {
        EXPECT_EQ(modUserColor::UserColor(n + 512), modUserColor::UserColor(n)) << n;
        EXPECT_EQ(modUserColor::UserColor(n + 5 * 512), modUserColor::UserColor(n)) << n;
        EXPECT_EQ(modUserColor::UserColorSum(n + 1024), modUserColor::UserColorSum(n)) << n;
    }
    EXPECT_EQ(modUserColor::UserColor(-1), modUserColor::UserColor(511));
    EXPECT_EQ(modUserColor::UserColor(std::numeric_limits<qint32>::max()), modUserColor::UserColor(511));
}

} // namespace

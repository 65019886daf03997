// Which connections count as one address for max_clients_per_address.
#include "service/PeerGroup.h"

#include <gtest/gtest.h>

TEST(PeerGroup, IPv4AloneIPv6ByItsSlash64)
{
    const struct {
        const char* address;
        const char* group;
    } cases[] = {
        {"10.0.0.7", "10.0.0.7"},
        {"::1", "::/64"},
        {"2001:db8:1:2:a:b:c:d", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"fe80::1%lo", "fe80::1%lo"}, // not an address inet_pton reads: its own group
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peerGroup(QString::fromLatin1(c.address)).toStdString(), c.group) << c.address;
}

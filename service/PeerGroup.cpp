/*
 * Groups IPv6 addresses by zeroing the lower half of the parsed form; text that does not parse
 * comes back unchanged.
 */
#include "service/PeerGroup.h"

#include <arpa/inet.h>

#include <cstring>

QString peerGroup(const QString& address)
{
    const QByteArray text = address.toLatin1();
    in6_addr v6{};
    if (!address.contains(QLatin1Char(':')) || inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return address;
    // Bytes 8 to 15 are the lower 64 bits.
    std::memset(v6.s6_addr + 8, 0, 8);
    char prefix[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, &v6, prefix, sizeof prefix))
        return address;
    return QString::fromLatin1(prefix) + QStringLiteral("/64");
}

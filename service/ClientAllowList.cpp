/*
 * Turns the setting's text into networks and tests a caller's address against them. Parsing splits
 * the text at commas and puts each piece through parseEntry, which clears the host bits; a single
 * bad entry fails the whole list. The check reads the caller's address with the same parseAddress,
 * so both sides have the same form, and then compares the leading bits with samePrefix.
 */
#include "service/ClientAllowList.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

struct Address {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{};
};

// IPv4 or IPv6 text; an IPv4-mapped IPv6 address becomes its IPv4 address, and a zone
// ("fe80::1%eth0") is left out.
std::optional<Address> parseAddress(QByteArray text)
{
    if (text.startsWith('[') && text.endsWith(']'))
        text = text.mid(1, text.size() - 2);
    const qsizetype percent = text.indexOf('%');
    if (percent >= 0)
        text.truncate(percent);
    Address address;
    if (text.isEmpty())
        return std::nullopt;
    if (::inet_pton(AF_INET, text.constData(), address.bytes.data()) == 1)
        return address;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(address.bytes.data(), v6.s6_addr + 12, 4);
        return address;
    }
    address.v6 = true;
    std::memcpy(address.bytes.data(), v6.s6_addr, 16);
    return address;
}

bool samePrefix(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int bits)
{
    const int whole = bits / 8;
    if (std::memcmp(a.data(), b.data(), static_cast<size_t>(whole)) != 0)
        return false;
    const int rest = bits % 8;
    // Needed for more than speed: with 128 bits, whole is 16 and a[whole] would lie past the
    // array.
    if (rest == 0)
        return true;
    // For a /12, whole is 1 and rest is 4, so the mask is 0xF0: second bytes 0 and 15 agree, 0 and
    // 16 do not.
    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

void clearHostBits(std::array<uint8_t, 16>& bytes, int bits)
{
    for (int i = 0; i < 16; ++i) {
        // The number of leading bits of this byte that belong to the network: a /20 keeps 8, 8, 4
        // and then 0 bits.
        const int keep = std::clamp(bits - i * 8, 0, 8);
        bytes[i] &= static_cast<uint8_t>(0xFF << (8 - keep));
    }
}

// Digits only, so a sign or a blank is refused; three of them are enough for 128 and cannot
// overflow toInt.
bool isDecimal(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// One entry: an address with an optional prefix length.
struct Entry {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{};
    int prefix = 0;
};

std::optional<Entry> parseEntry(const QByteArray& entry, QString& why)
{
    const qsizetype slash = entry.indexOf('/');
    const QByteArray addressText = slash < 0 ? entry : entry.left(slash);
    std::optional<Address> address = parseAddress(addressText);
    if (!address) {
        why = QStringLiteral("not an IPv4 or IPv6 address");
        return std::nullopt;
    }
    // A mapped network written as IPv6 (::ffff:10.0.0.0/104) counts 96 bits of mapping.
    const bool writtenMapped = !address->v6 && addressText.contains(':');
    const int most = address->v6 ? 128 : 32;
    // Without a slash the entry is a single host, and all its bits must match.
    int prefix = most;
    if (slash >= 0) {
        const QByteArray bits = entry.mid(slash + 1);
        // An unreadable length becomes -1, which the range check below refuses.
        prefix = isDecimal(bits) ? bits.toInt() : -1;
        // Here /104 becomes 8 and /128 becomes 32; below 96 the network would reach beyond the
        // mapped addresses, so it is refused.
        if (writtenMapped && prefix >= 96)
            prefix -= 96;
        else if (writtenMapped)
            prefix = -1;
        if (prefix < 0 || prefix > most) {
            why = address->v6 ? QStringLiteral("the prefix length of an IPv6 network is 0 to 128")
                              : QStringLiteral("the prefix length of an IPv4 network is 0 to 32");
            return std::nullopt;
        }
    }
    Entry result{address->v6, address->bytes, prefix};
    clearHostBits(result.bytes, prefix);
    return result;
}

} // namespace

std::optional<ClientAllowList> ClientAllowList::parse(const QByteArray& text, QString& error)
{
    ClientAllowList list;
    int number = 0;
    for (const QByteArray& piece : text.split(',')) {
        const QByteArray trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        QList<QByteArray> entries{trimmed};
        QString why;
        // The piece is tried whole first because IPv6 text contains colons too.
        if (!parseEntry(trimmed, why) && trimmed.contains(':')) {
            // The ":"-separated IPv4 lists of older settings: taken when every part is IPv4.
            QList<QByteArray> parts;
            bool allIPv4 = true;
            for (const QByteArray& part : trimmed.split(':')) {
                if (part.trimmed().isEmpty())
                    continue;
                QString partWhy;
                const std::optional<Entry> e = parseEntry(part.trimmed(), partWhy);
                allIPv4 = allIPv4 && e && !e->v6;
                parts.append(part.trimmed());
            }
            // Otherwise the piece stays whole, and the error quotes it as it was written.
            if (allIPv4 && !parts.isEmpty())
                entries = parts;
        }
        for (const QByteArray& entry : entries) {
            ++number;
            const std::optional<Entry> parsed = parseEntry(entry, why);
            if (!parsed) {
                error = QStringLiteral("clients: entry %1 (%2): %3; write addresses and networks such as "
                                       "192.168.1.0/24, ::1 or 2001:db8::/32, separated by \",\"")
                            .arg(number)
                            .arg(QString::fromUtf8(entry), why);
                return std::nullopt;
            }
            list.m_networks.append({parsed->v6, parsed->bytes, parsed->prefix});
        }
    }
    return list;
}

bool ClientAllowList::allows(const QString& address) const
{
    if (m_networks.isEmpty())
        return true;
    const std::optional<Address> peer = parseAddress(address.trimmed().toLatin1());
    if (!peer)
        return false;
    for (const Network& n : m_networks) {
        if (n.v6 == peer->v6 && samePrefix(peer->bytes, n.bytes, n.prefix))
            return true;
    }
    return false;
}

// Which client addresses may connect to the service: IPv4 and IPv6 addresses and networks (CIDR),
// read from the `clients` setting. An empty list lets everyone in. Plain value type; any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class ClientAllowList {
public:
    // Entries such as "192.168.1.20", "10.0.0.0/8", "::1" or "2001:db8::/32", separated by ",";
    // blanks around them and empty entries are ignored. For lists written before IPv6, a piece
    // between commas that is not one IPv6 entry but IPv4 entries joined by ":" ("10.0.0.1:10.0.0.2")
    // is read as those entries. Nothing, with the entry and the reason in `error`, when an entry is
    // not understood.
    static std::optional<ClientAllowList> parse(const QByteArray& text, QString& error);

    bool isEmpty() const { return m_networks.isEmpty(); }

    // Whether an address (IPv4 or IPv6 text) may connect; an IPv4 address in IPv6 form
    // (::ffff:a.b.c.d, as a dual-stack listener sees IPv4 callers) is judged as that IPv4 address.
    // An address that cannot be read may not, unless the list is empty.
    bool allows(const QString& address) const;

private:
    struct Network {
        bool v6 = false;
        std::array<uint8_t, 16> bytes{};  // host bits cleared; IPv4 in the first 4
        int prefix = 0;
    };
    QList<Network> m_networks;
};

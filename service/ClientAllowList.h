// Which client addresses may connect to the service: IPv4 addresses and networks (CIDR), read from
// the `clients` setting. An empty list lets everyone in. Plain value type; any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class ClientAllowList {
public:
    // Entries such as "192.168.1.20" or "10.0.0.0/8", separated by ":" or ","; blanks around them and
    // empty entries are ignored. Nothing (with the reason in `error`) when an entry is not understood.
    static std::optional<ClientAllowList> parse(const QByteArray& text, QString& error);

    bool isEmpty() const { return m_networks.isEmpty(); }

    // Whether a dotted IPv4 address may connect; an address that cannot be read may not, unless the
    // list is empty.
    bool allows(const QString& address) const;

private:
    struct Network {
        quint32 address;  // host order, host bits cleared
        quint32 mask;
    };
    QList<Network> m_networks;
};

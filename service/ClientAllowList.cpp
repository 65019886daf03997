#include "service/ClientAllowList.h"

#include <arpa/inet.h>

namespace {

std::optional<quint32> parseAddress(const QByteArray& text)
{
    in_addr addr{};
    if (text.isEmpty() || ::inet_pton(AF_INET, text.constData(), &addr) != 1)
        return std::nullopt;
    return ntohl(addr.s_addr);
}

}  // namespace

std::optional<ClientAllowList> ClientAllowList::parse(const QByteArray& text, QString& error)
{
    ClientAllowList list;
    QByteArray normalised = text;
    normalised.replace(',', ':');
    for (const QByteArray& raw : normalised.split(':')) {
        const QByteArray entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype slash = entry.indexOf('/');
        const std::optional<quint32> address = parseAddress(slash < 0 ? entry : entry.left(slash));
        int bits = 32;
        if (slash >= 0) {
            const QByteArray prefix = entry.mid(slash + 1);
            bool ok = !prefix.isEmpty() && prefix.size() <= 2;
            for (char c : prefix)
                ok = ok && c >= '0' && c <= '9';
            bits = ok ? prefix.toInt() : -1;
        }
        if (!address || bits < 0 || bits > 32) {
            error = QStringLiteral("clients: %1 is not an IPv4 address or network such as 192.168.1.0/24")
                        .arg(QString::fromUtf8(entry));
            return std::nullopt;
        }
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        list.m_networks.append({*address & mask, mask});
    }
    return list;
}

bool ClientAllowList::allows(const QString& address) const
{
    if (m_networks.isEmpty())
        return true;
    const std::optional<quint32> peer = parseAddress(address.toLatin1());
    if (!peer)
        return false;
    for (const Network& n : m_networks)
        if ((*peer & n.mask) == n.address)
            return true;
    return false;
}

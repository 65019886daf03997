/*
 * Splits one written service entry into name, host and path, and joins them again. parse() peels
 * the text from the left: an optional name, then either the ssh form, whose path SshTunnel finds,
 * or the plain form, whose host part ClientConnection checks. The path rules and the default name
 * come after both branches, so they hold for either form. A failure leaves through failed(), and
 * the half-filled object is dropped.
 */
#include "client/connection/ServiceAddress.h"

#include "client/connection/ClientConnection.h"
#include "client/connection/SshTunnel.h"

namespace {

std::optional<ServiceAddress> failed(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

}  // namespace

bool ServiceAddress::isPlainName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return false;
    for (const QChar c : name) {
        // The ranges are spelled out to admit ASCII alone; QChar::isLetter would let 'é' through.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

std::optional<ServiceAddress> ServiceAddress::parse(const QString& text, QString* error)
{
    ServiceAddress a;
    QString rest = text.trimmed();
    // A NAME never holds ':' or '/', so an '=' before both of them ends one ("=" may be in a path).
    const qsizetype equals = rest.indexOf('=');
    if (equals >= 0) {
        const QString before = rest.left(equals);
        if (!before.contains(':') && !before.contains('/')) {
            // An empty name is refused as well: "=web1:/a" is an error, not an entry without a
            // name.
            if (!isPlainName(before))
                return failed(error, QStringLiteral("not a name of letters, digits, '.', '-' and '_' (at most %1): '%2'")
                                         .arg(kMaxNameLength)
                                         .arg(before));
            a.m_name = before;
            a.m_givenName = true;
            rest = rest.mid(equals + 1);
        }
    }
    QString shown;  // the default name: the address as written, without scheme, user and path
    if (SshTunnel::isSshAddress(rest)) {
        QString why;
        if (!SshTunnel::parse(rest, why, &a.m_path))
            return failed(error, why);
        a.m_ssh = true;
        a.m_host = rest.left(rest.size() - a.m_path.size());
        shown = a.m_host.mid(6);
        // Without a user, indexOf gives -1 and the cut starts at 0, which keeps everything.
        shown = shown.mid(shown.indexOf('@') + 1);
    } else {
        const qsizetype split = rest.indexOf(QLatin1String(":/"));
        if (split < 0)
            return failed(error, QStringLiteral("no ':' and absolute path after the host"));
        a.m_host = rest.left(split);
        a.m_path = rest.mid(split + 1);
        if (!ClientConnection::parseHostField(a.m_host))
            return failed(error, QStringLiteral("not a host or host:port, nor an IPv6 address or [IPv6]:port "
                                                "(port 1 to 65535): '%1'")
                                     .arg(a.m_host));
        shown = a.m_host;
    }
    if (!a.m_path.startsWith('/'))
        return failed(error, QStringLiteral("the log path is empty or not absolute"));
    if (a.m_path.contains(';'))
        return failed(error, QStringLiteral("a log path with ';' cannot be asked for: '%1'").arg(a.m_path));
    // A default name is not held to isPlainName and may contain ':', so text() must not write it
    // back as "NAME=".
    if (!a.m_givenName)
        a.m_name = shown;
    return a;
}

QString ServiceAddress::text() const
{
    // The plain form lost its ':' in parse(); an ssh path follows its host directly.
    const QString separator = m_ssh ? QString() : QStringLiteral(":");
    return (m_givenName ? m_name + '=' : QString()) + m_host + separator + m_path;
}

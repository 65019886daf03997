/*
 * Turns the text of an INI file into a settings value, or into one message about the first line it
 * cannot accept. load deals with the file itself (missing, a directory, unreadable) and hands its
 * bytes to parse, which walks the lines, remembers the current section and checks the keys under
 * [service]. parse fills a local copy and assigns it to out at the very end, so a failure midway
 * leaves no mix of old and new values. A key given twice takes its last value.
 */
#include "service/ServiceSettings.h"

#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>

namespace {

const char kDefaultPath[] = "/etc/halvoran/halvoran.conf";
const char kEnvVariable[] = "HALVORAN_CONFIG";
// Each connection costs a descriptor and up to about a megabyte of held answers.
constexpr int kMostClients = 1000;
// A week, 604800 seconds; as milliseconds that is 604800000, which still fits a 32-bit int.
constexpr int kLongestIdleSeconds = 7 * 24 * 3600;

// Nine digits at most, so the largest accepted text, 999999999, fits an int and the toInt that
// follows cannot overflow. Signs and inner spaces are refused: "+80" is no number here.
bool isDecimal(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

QString ServiceSettings::defaultPath()
{
    const QByteArray fromEnv = qgetenv(kEnvVariable);
    return fromEnv.isEmpty() ? QString::fromLatin1(kDefaultPath) : QFile::decodeName(fromEnv);
}

bool ServiceSettings::load(const QString& path, ServiceSettings& out, QString& error)
{
    // The reset comes first, so a missing file, or a failure further down, leaves the defaults in
    // out.
    out = ServiceSettings();
    QFileInfo info(path);
    // exists() follows links, so a dangling symlink looks missing; the second test sends it on to
    // open(), where it becomes an error instead of passing for an absent file.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir()) {
        error = QStringLiteral("Settings file %1 is a directory.").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read settings file %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray text = file.readAll();
    // readAll has no failure result of its own: without this test a read error would pass off a
    // cut-short text as the whole file.
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot read settings file %1: %2").arg(path, file.errorString());
        return false;
    }
    return parse(text, path, out, error);
}

bool ServiceSettings::parse(const QByteArray& text, const QString& origin, ServiceSettings& out,
                            QString& error)
{
    ServiceSettings result;
    QByteArray section;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also removes the '\r' of a file with CRLF line ends.
        const QByteArray line = lines[i].trimmed();
        auto fail = [&](const QString& what) {
            error = QStringLiteral("%1:%2: %3").arg(origin).arg(i + 1).arg(what);
            return false;
        };
        // Comments take a whole line: in "port = 80 # web" the value is "80 # web", which the port
        // check refuses.
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']') || line.size() < 3)
                return fail(QStringLiteral("malformed section header"));
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Tested before the section is looked at, so a line without '=' is an error in other
        // sections too.
        if (eq <= 0)
            return fail(QStringLiteral("expected key = value"));
        if (section.isEmpty())
            return fail(QStringLiteral("key outside of a section"));
        if (section != "service")
            continue;  // other sections belong to other parts of the program
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "allow") {
            // A later allow line replaces the earlier list, and the built-in default, rather than
            // adding to it. Empty entries are skipped: "/var/log::/srv" gives two folders.
            result.allow.clear();
            for (const QByteArray& entry : value.split(':')) {
                if (entry.trimmed().isEmpty())
                    continue;
                const QString path = QFile::decodeName(entry.trimmed());
                if (!path.startsWith(QLatin1Char('/')))
                    return fail(QStringLiteral("allow: %1 is not an absolute path").arg(path));
                result.allow.append(path);
            }
            if (result.allow.isEmpty())
                return fail(QStringLiteral("allow names no folder"));
        } else if (key == "port") {
            // Text that is no number becomes -1, so the range test below refuses it as well.
            const int port = isDecimal(value) ? value.toInt() : -1;
            if (port < 0 || port > 65535)
                return fail(QStringLiteral("port must be a number from 0 to 65535"));
            result.port = port;
        } else if (key == "listen") {
            // An address, not a name: "[::1]" is taken as ::1.
            QByteArray address = value;
            if (address.startsWith('[') && address.endsWith(']'))
                address = address.mid(1, address.size() - 2);
            in_addr v4{};
            in6_addr v6{};
            // inet_pton reads numeric addresses only and returns 1 on success, so a host name is
            // refused without a lookup. Empty text skips both tests and is stored as it is.
            if (!address.isEmpty() && inet_pton(AF_INET, address.constData(), &v4) != 1 &&
                inet_pton(AF_INET6, address.constData(), &v6) != 1)
                return fail(QStringLiteral("listen: %1 is not an address such as 127.0.0.1, ::1 or :: "
                                           "(every IPv6 and IPv4 address)")
                                .arg(QString::fromUtf8(value)));
            result.listen = QString::fromLatin1(address);
        } else if (key == "clients") {
            QString why;
            const std::optional<ClientAllowList> clients = ClientAllowList::parse(value, why);
            if (!clients)
                return fail(why);
            result.clients = *clients;
        } else if (key == "max_clients" || key == "max_clients_per_address" || key == "max_startups") {
            const int count = isDecimal(value) ? value.toInt() : -1;
            if (count < 1 || count > kMostClients)
                return fail(QStringLiteral("%1 must be a number from 1 to %2")
                                .arg(QString::fromLatin1(key))
                                .arg(kMostClients));
            (key == "max_clients" ? result.maxClients
             : key == "max_startups" ? result.maxStartups
                                     : result.maxClientsPerAddress) = count;
        } else if (key == "startup_timeout" || key == "give_way_after") {
            const int seconds = isDecimal(value) ? value.toInt() : -1;
            // The two keys differ in their lower bound: give_way_after may be 0, meaning never,
            // while a startup_timeout of 0 is refused.
            const bool startup = key == "startup_timeout";
            if (seconds < (startup ? 1 : 0) || seconds > kLongestIdleSeconds)
                return fail(QStringLiteral("%1 must be a number of seconds from %2 to %3")
                                .arg(QString::fromLatin1(key), startup ? QStringLiteral("1") : QStringLiteral("0 (never)"))
                                .arg(kLongestIdleSeconds));
            (startup ? result.startupTimeoutSeconds : result.giveWaySeconds) = seconds;
        } else if (key == "idle_timeout") {
            const int seconds = isDecimal(value) ? value.toInt() : -1;
            if (seconds < 0 || seconds > kLongestIdleSeconds)
                return fail(QStringLiteral("idle_timeout must be a number of seconds from 0 (never) to %1")
                                .arg(kLongestIdleSeconds));
            result.idleTimeoutSeconds = seconds;
        } else {
            return fail(QStringLiteral("unknown key %1").arg(QString::fromUtf8(key)));
        }
    }
    out = result;
    return true;
}

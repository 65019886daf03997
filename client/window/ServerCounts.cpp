/*
 * Builds one text from the servers' names and line counts, in the order LineServers numbers them;
 * no servers give an empty text.
 */
#include "client/window/ServerCounts.h"

#include "client/window/SpanishNumbers.h"

#include <QStringList>

QString ServerCountsText(const LineServers& servers)
{
    QStringList parts;
    for (int i = 0; i < servers.serverCount(); ++i) {
        const QByteArray& name = servers.names()[std::size_t(i)];
        parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(name), spanishCount(servers.counts()[std::size_t(i)]));
    }
    return parts.join(QStringLiteral(" · "));
}

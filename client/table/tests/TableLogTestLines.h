// Access-log lines for the table's tests, built from their fields.
#pragma once

#include <QByteArray>
#include <QList>

inline QByteArray tableLogLine(const QByteArray& host, const QByteArray& request, const QByteArray& size,
                               const QByteArray& agent)
{
    return host + " - - [06/May/2006:10:00:00 +0200] \"" + request + " HTTP/1.1\" 200 " + size + " \"-\" \"" + agent
        + "\"";
}

inline QByteArray tableLogText(const QList<QByteArray>& lines)
{
    return lines.join("\r\n");
}

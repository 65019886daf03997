/*
 * Turns the bytes of a log line's fields into the texts a person sees.
 */
#include "client/table/TableRow.h"

#include "client/log/DecodeLogLine.h"
#include "client/log/LogTime.h"

#include <algorithm>

QString ShownText(QByteArrayView bytes)
{
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

TableRowTexts DecodeTableRow(QByteArrayView line, const QLocale& locale, const LogFormat* format)
{
    const LogLineFields fields = format ? format->locate(line) : LocateLogFields(line);
    // The values follow TableColumn; only seven are given, so ColumnServer stays empty.
    return {ShownText(ShownPath(fields.path)), ShownText(SizeText(fields.sizeField, locale)), ShownText(fields.host),
            ShownText(fields.agent), ShownLogTime(fields.time), ShownText(fields.method), ShownText(fields.status)};
}

bool IsDottedHost(QByteArrayView host)
{
    // Only dots are counted: "a.b.c.d" passes, "::1" does not.
    return std::count(host.begin(), host.end(), '.') == 3;
}

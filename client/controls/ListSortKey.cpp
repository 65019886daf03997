/*
 * Turns the text of a cell into a double to sort by, as a number or as a date. Both functions
 * accept any text and keep no state: without a number the result is 0, without a date it is minus
 * infinity.
 */
#include "client/controls/ListSortKey.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <string>

namespace listsort {

double numberValue(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    std::string digits;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        digits += char(text[i++].unicode());
    bool any = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits += char(c.unicode());
            any = true;
        } else if ((c == u'.' || c == u',') && !point) {
            // A comma counts as the point too, but only the first of either is taken: "1.234,5"
            // stops at the comma and leaves "1.234".
            digits += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return 0;
    // An exponent counts only when digits follow it.
    if (i + 1 < n && (text[i] == u'e' || text[i] == u'E')) {
        // Collected apart from digits, so that "3e+x" stays 3 and does not pass on half an
        // exponent.
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (text[j] == u'+' || text[j] == u'-')
            exponent += char(text[j++].unicode());
        bool expDigits = false;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            exponent += char(text[j++].unicode());
            expDigits = true;
        }
        if (expDigits)
            digits += exponent;
    }
    const double value = std::strtod(digits.c_str(), nullptr);
    // Too large a number, such as "1e999", becomes infinite and is brought back to the largest
    // finite value of its sign.
    return std::isfinite(value) ? value : (value > 0 ? std::numeric_limits<double>::max()
                                                      : std::numeric_limits<double>::lowest());
}

double dateValue(QStringView view)
{
    static const char* const formats[] = {
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd",
        "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm",    "dd/MM/yyyy",       "d/M/yyyy H:mm:ss",
        "d/M/yyyy H:mm",       "d/M/yyyy",            "dd/MMM/yyyy:HH:mm:ss", "dd/MMM/yyyy",
    };
    QString text = view.trimmed().toString();
    // An access log's time carries its zone after a blank ("... +0200"); the order of one log's rows
    // does not depend on it.
    const qsizetype blank = text.indexOf(u' ');
    // Only a blank before a sign is cut, so "2024-05-01 10:00" keeps its time.
    // "[01/May/2024:10:00:00 +0200]" loses its closing bracket here as well, and the opening one
    // below.
    if (blank > 0 && blank + 1 < text.size() && (text[blank + 1] == u'+' || text[blank + 1] == u'-'))
        text.truncate(blank);
    if (text.startsWith(u'['))
        text.remove(0, 1);
    if (text.endsWith(u']'))
        text.chop(1);
    // The whole text has to match a format and the first match wins. Dates with slashes are read
    // day first: "03/04/2024" is 3 April.
    for (const char* format : formats) {
        QDateTime value = QDateTime::fromString(text, QLatin1String(format));
        if (value.isValid()) {
            // Keeps the clock reading and changes only the zone, so the key does not depend on the
            // machine's own zone.
            value.setTimeZone(QTimeZone::utc());
            return double(value.toMSecsSinceEpoch());
        }
    }
    return -std::numeric_limits<double>::infinity();
}

}  // namespace listsort

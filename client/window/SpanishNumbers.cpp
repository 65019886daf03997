/*
 * Groups the digits as text with the sign set aside, so no negation can overflow.
 */
#include "client/window/SpanishNumbers.h"

QString spanishCount(qint64 value)
{
    const bool negative = value < 0;
    QString digits = QString::number(value).remove(QLatin1Char('-'));
    if (digits.size() > 4) {
        // From the right, so earlier positions stay valid: 1234567, 1234.567, 1.234.567.
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

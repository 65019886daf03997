/*
 * Looks up a key's value in a parameter text and checks a tail length digit by digit.
 */
#include "protocol/ConfigMessage.h"

#include "protocol/Protocol.h"

namespace protocol {

std::optional<QByteArray> keyValue(const QByteArray& text, const QByteArray& key)
{
    if (text.trimmed().isEmpty())
        return QByteArray();
    const qsizetype p = text.indexOf(key);
    if (p < 0)
        return std::nullopt;
    const qsizetype q = text.indexOf(';', p + 1);
    if (q < 0)
        return std::nullopt;
    // The byte right after the key (normally "=") is skipped without being examined.
    const qsizetype from = p + key.size() + 1;
    // For "numb;" and key "numb", q is 4 and from is 5: no byte was left to skip, so the value is
    // empty.
    if (from > q)
        return QByteArray();
    return text.mid(from, q - from);
}

std::optional<qint32> parseTailLength(const QByteArray& value)
{
    if (value.isEmpty() || value.size() > 32)
        return std::nullopt;
    qint64 n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
        // Tested after each digit, so n never grows far enough to overflow the qint64.
        if (n > 2147483647)
            return std::nullopt;
    }
    return static_cast<qint32>(n);
}

}  // namespace protocol

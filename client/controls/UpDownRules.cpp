/*
 * Checks, reads and limits the text of a number box. checkedText tests the form with isWholeNumber
 * before wholeNumberValue reads the digits. It and textForWrite both take their upper limit from
 * effectiveMax, which keeps the range valid for clamp.
 */
#include "client/controls/UpDownRules.h"

#include <algorithm>
#include <limits>

namespace updown {

bool isWholeNumber(QStringView text)
{
    if (text.startsWith(u'-'))
        text = text.mid(1);
    // all_of is true for an empty text, so the isEmpty test is what refuses "" and a lone minus
    // sign.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

qint64 wholeNumberValue(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    if (negative)
        text = text.mid(1);
    // A value up to this limit can still be multiplied by 10 and take one more digit without
    // overflowing.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 10 - 10;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
        if (value > kLimit)
            break;  // far outside any 32-bit range already
    }
    return negative ? -value : value;
}

int effectiveMax(int min, int max)
{
    return std::max(min, max);
}

std::optional<QString> checkedText(QStringView text, int min, int max)
{
    if (!isWholeNumber(text))
        return QString::number(min);
    const qint64 value = wholeNumberValue(text);
    if (value < min)
        return QString::number(min);
    if (value > effectiveMax(min, max))
        return QString::number(effectiveMax(min, max));
    return std::nullopt;
}

QString textForWrite(QStringView text, int min, int max)
{
    qint64 value = 0;
    if (!text.isEmpty()) {
        bool ok = false;
        // toInt also fails on overflow: with a range of 0 to 100, "99999999999" becomes 0 here,
        // while checkedText makes it 100.
        value = text.trimmed().toInt(&ok);
        if (!ok)
            value = min;
    }
    return QString::number(std::clamp<qint64>(value, min, effectiveMax(min, max)));
}

bool isAcceptedCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'\b';
}

}  // namespace updown

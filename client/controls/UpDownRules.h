// The rules of the numeric up-down box without the widget: which keys reach the field, when a text is a
// number, and how a number is kept inside the range. Pure; any thread.
#pragma once

#include <QString>

#include <optional>

namespace updown {

// A whole number: an optional minus sign followed by one or more digits (any length).
bool isWholeNumber(QStringView text);

// The value of a whole number, saturated to the 64-bit range (enough to compare with 32-bit limits).
qint64 wholeNumberValue(QStringView text);

// A Max below Min counts as Min, so the range is never empty.
int effectiveMax(int min, int max);

// Field check: the text that must replace the field's text, or nothing when it may stay. A number outside
// the range becomes the nearer limit; anything else becomes Min.
std::optional<QString> checkedText(QStringView text, int min, int max);

// The text that a write of Text puts into the field: empty counts as 0, a text that is not a 32-bit
// number counts as Min, then the value is limited to the range.
QString textForWrite(QStringView text, int min, int max);

// The typed characters that reach the field: digits, Backspace and the minus sign.
bool isAcceptedCharacter(QChar c);

}  // namespace updown

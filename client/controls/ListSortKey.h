// How the list view compares cell texts when it sorts: the number or the date a text stands for.
// Pure functions; any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace listsort {

enum Type { kTextNoCase = 0, kTextExact = 1, kNumber = 2, kDate = 3 };

// The number at the start of the text, as a person reads it: leading blanks, an optional sign, digits
// with an optional decimal point (either '.' or ','), an optional exponent. Text that does not start
// with a number is 0, so such rows sort with the zeros.
double numberValue(QStringView text);

// The date and time the text names, as milliseconds since 1970 (UTC, time zones ignored), in the
// forms a log or a person writes: ISO "2024-05-06 10:11:12" (or with 'T'), "06/05/2024 10:11:12"
// (day first), "06/May/2024:10:11:12 +0200", each with or without the time. Text that is no date sorts
// before every date.
double dateValue(QStringView text);

}  // namespace listsort

// The time of a request as an access log writes it ("06/May/2006:10:00:00 +0200"): read into its parts,
// a number to sort by, and the text the table shows. Pure functions; any thread.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

struct LogTime {
    int year = 0;
    int month = 0;   // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int offsetMinutes = 0;   // east of UTC

    // Seconds since 1970-01-01 00:00 UTC: the order of the requests whatever zone each line names.
    qint64 utcSeconds() const;
};

// The time field without its brackets; nothing when it does not have one of these shapes:
// "06/May/2006:10:00:00 +0200" (English month abbreviations, as web servers write them; the zone may
// be missing), ISO 8601 "2006-05-06T10:00:00+02:00" (or a blank for the T, a fraction, "Z", "+0200",
// no zone: UTC), or seconds since 1970 with ten digits or more and an optional fraction (UTC).
std::optional<LogTime> ParseLogTime(QByteArrayView field);

// "06/05/2006 10:00:00": day, month, year and the time of day as the line gives them (its zone).
QString LogTimeText(const LogTime& time);
// The same 19 characters without an allocation (a year beyond four digits shows its last four).
void LogTimeChars(const LogTime& time, char (&out)[19]);
// The shown text of a time field: LogTimeText when it parses, the field as written otherwise.
QString ShownLogTime(QByteArrayView field);

/*
 * Reads the time field of an access log line in one of three shapes and turns it into calendar
 * parts, a sortable count of UTC seconds or fixed-width text. ParseLogTime picks one parser by the
 * position of a separator, and that parser returns a filled LogTime or nothing. The parts stay in
 * the zone the line names; only utcSeconds() applies the offset. The two date conversions are
 * inverses that start the year in March, so a leap day falls at the year's end.
 */
#include "client/log/LogTime.h"

#include <array>
#include <cstring>

namespace {

// Exactly `count` ASCII digits, with no sign or blank; `*value` is written only on success.
bool digits(QByteArrayView field, qsizetype from, qsizetype count, int* value)
{
    if (from + count > field.size())
        return false;
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = field[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// Case-sensitive; 0 means no such month.
int monthOf(QByteArrayView name)
{
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (name.size() != 3)
        return 0;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (std::memcmp(name.data(), kMonths[i], 3) == 0)
            return int(i) + 1;
    }
    return 0;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
qint64 daysFromCivil(int y, int m, int d)
{
    // January and February count to the year before. 2006-05-06 gives era 5, yoe 6, doy 66 and doe
    // 2257, so 730485 + 2257 - 719468 = day 13274.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

qint64 LogTime::utcSeconds() const
{
    // East is positive, so the offset is subtracted: 10:00 at +0200 is 08:00 UTC. The 64-bit day
    // count keeps the product from overflowing an int.
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - qint64(offsetMinutes) * 60;
}

namespace {

// Civil date of a day count from 1970-01-01 (the inverse of daysFromCivil).
void civilFromDays(qint64 z, int* y, int* m, int* d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March: 0 is March, 10 is January. Day 13274 gives doy 66 and mp 2, hence 6 May.
    const qint64 mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// No lower bound is needed for the time of day, as digits() yields no negative number. Second 60
// admits a leap second.
bool inRange(const LogTime& t)
{
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 23 && t.minute <= 59
        && t.second <= 60;
}

// yyyy-mm-dd, then "T" or a blank, HH:MM:SS, an optional fraction and an optional zone (Z, +hh:mm,
// +hhmm): ISO 8601 as nginx ($time_iso8601) and W3C extended logs (date and time, UTC) write it.
std::optional<LogTime> parseIsoTime(QByteArrayView field)
{
    LogTime t;
    // The size test comes first: it makes the fixed positions below valid to read.
    if (field.size() < 19 || field[4] != '-' || field[7] != '-' || (field[10] != 'T' && field[10] != ' ')
        || field[13] != ':' || field[16] != ':')
        return std::nullopt;
    if (!digits(field, 0, 4, &t.year) || !digits(field, 5, 2, &t.month) || !digits(field, 8, 2, &t.day)
        || !digits(field, 11, 2, &t.hour) || !digits(field, 14, 2, &t.minute) || !digits(field, 17, 2, &t.second)
        || !inRange(t))
        return std::nullopt;
    qsizetype at = 19;
    if (at < field.size() && field[at] == '.') {
        ++at;
        while (at < field.size() && field[at] >= '0' && field[at] <= '9')
            ++at;
    }
    // Without a zone the offset stays 0, that is UTC.
    if (at == field.size())
        return t;
    if (field[at] == 'Z' && at + 1 == field.size())
        return t;
    if (field[at] != '+' && field[at] != '-')
        return std::nullopt;
    int hours = 0;
    int minutes = 0;
    const qsizetype rest = field.size() - at - 1;
    // `at` is on the sign. "+02:00" leaves 5 characters with minutes at at + 4; "+0200" leaves 4
    // with minutes at at + 3. Testing `rest` first keeps the colon lookup inside the field.
    const bool colon = rest == 5 && field[at + 3] == ':';
    if (!(rest == 4 || colon) || !digits(field, at + 1, 2, &hours)
        || !digits(field, at + (colon ? 4 : 3), 2, &minutes) || hours > 23 || minutes > 59)
        return std::nullopt;
    t.offsetMinutes = (hours * 60 + minutes) * (field[at] == '-' ? -1 : 1);
    return t;
}

// Seconds since 1970 with an optional fraction (Caddy's "ts", nginx's $msec): UTC. Ten digits or
// more before the point, so a byte count or a status never reads as a time.
std::optional<LogTime> parseEpochTime(QByteArrayView field)
{
    qsizetype at = 0;
    qint64 seconds = 0;
    // Stops after 12 digits, so a 13-digit count of milliseconds fails the next test, its next
    // character being no point.
    while (at < field.size() && at < 12 && field[at] >= '0' && field[at] <= '9')
        seconds = seconds * 10 + (field[at++] - '0');
    if (at < 10 || (at < field.size() && field[at] != '.'))
        return std::nullopt;
    for (qsizetype i = at + 1; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9')
            return std::nullopt;
    }
    LogTime t;
    // The count is never negative, so plain division splits it: 1146902400 is day 13274 and 28800
    // seconds, 08:00:00.
    civilFromDays(seconds / 86400, &t.year, &t.month, &t.day);
    const qint64 ofDay = seconds % 86400;
    t.hour = int(ofDay / 3600);
    t.minute = int(ofDay / 60 % 60);
    t.second = int(ofDay % 60);
    return t;
}

std::optional<LogTime> parseClfTime(QByteArrayView field)
{
    // dd/Mon/yyyy:HH:MM:SS[ +hhmm]
    LogTime t;
    if (field.size() < 20 || field[2] != '/' || field[6] != '/' || field[11] != ':' || field[14] != ':'
        || field[17] != ':')
        return std::nullopt;
    t.month = monthOf(field.sliced(3, 3));
    if (t.month == 0 || !digits(field, 0, 2, &t.day) || !digits(field, 7, 4, &t.year) || !digits(field, 12, 2, &t.hour)
        || !digits(field, 15, 2, &t.minute) || !digits(field, 18, 2, &t.second))
        return std::nullopt;
    if (t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60)
        return std::nullopt;
    if (field.size() == 20)
        return t;
    int zone = 0;
    if (field.size() != 26 || field[20] != ' ' || (field[21] != '+' && field[21] != '-') || !digits(field, 22, 4, &zone))
        return std::nullopt;
    // The zone was read as one number: "+0530" is 530, giving 5 * 60 + 30 = 330 minutes.
    t.offsetMinutes = (zone / 100 * 60 + zone % 100) * (field[21] == '-' ? -1 : 1);
    return t;
}

} // namespace

std::optional<LogTime> ParseLogTime(QByteArrayView field)
{
    // A field that fails in the chosen parser is not tried with the others.
    if (field.size() >= 3 && field[2] == '/')
        return parseClfTime(field);
    if (field.size() >= 5 && field[4] == '-')
        return parseIsoTime(field);
    return parseEpochTime(field);
}

void LogTimeChars(const LogTime& t, char (&out)[19])
{
    // Fills from the right and pads with zeros: 6 in width 2 becomes "06". No terminator is
    // written, so readers must pass the length 19.
    auto put = [&out](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[at + i] = char('0' + value % 10);
    };
    put(0, t.day, 2);
    out[2] = '/';
    put(3, t.month, 2);
    out[5] = '/';
    put(6, t.year, 4);
    out[10] = ' ';
    put(11, t.hour, 2);
    out[13] = ':';
    put(14, t.minute, 2);
    out[16] = ':';
    put(17, t.second, 2);
}

QString LogTimeText(const LogTime& t)
{
    char text[19];
    LogTimeChars(t, text);
    return QString::fromLatin1(text, 19);
}

QString ShownLogTime(QByteArrayView field)
{
    const std::optional<LogTime> time = ParseLogTime(field);
    // Latin-1 gives every byte a character, so a field that is not valid UTF-8 still shows in
    // full.
    return time ? LogTimeText(*time) : (field.isValidUtf8() ? QString::fromUtf8(field) : QString::fromLatin1(field));
}

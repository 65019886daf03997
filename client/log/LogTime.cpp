#include "client/log/LogTime.h"

#include <array>
#include <cstring>

namespace {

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
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - qint64(offsetMinutes) * 60;
}

std::optional<LogTime> ParseLogTime(QByteArrayView field)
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
    t.offsetMinutes = (zone / 100 * 60 + zone % 100) * (field[21] == '-' ? -1 : 1);
    return t;
}

void LogTimeChars(const LogTime& t, char (&out)[19])
{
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
    return time ? LogTimeText(*time) : (field.isValidUtf8() ? QString::fromUtf8(field) : QString::fromLatin1(field));
}

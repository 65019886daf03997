#include "client/log/FormatBytes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using std::string_view;
constexpr auto npos = string_view::npos;

// The ranges, written once. Counts up to kLastByteCount are shown in bytes; a count between one
// range's last and the next range's first (1023.5, 1048575.5) has no text. The last range has no
// bounds: it takes everything above the one before it.
constexpr double kLastByteCount = 1023;

struct SizeRange {
    double first;      // smallest count of the range
    double last;       // largest count of the range
    double divisor;
    const char* unit;
    int decimals;      // of the default format: "###0" (0) or "####0.00" (2)
};

constexpr SizeRange kRanges[] = {
    {1024, 1048575, 1024, "KB", 0},
    {1048576, 1073741823, 1048576, "MB", 2},
    {0, 0, 1073741824, "GB", 2},
};

// The range of a count above kLastByteCount; nullptr in a gap.
const SizeRange* rangeOf(double value)
{
    constexpr std::size_t kBounded = std::size(kRanges) - 1;
    for (std::size_t i = 0; i < kBounded; ++i) {
        if (value <= kRanges[i].last)
            return value >= kRanges[i].first ? &kRanges[i] : nullptr;
    }
    return &kRanges[kBounded];
}

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

// A number format of the kind "###0" or "#,##0.00": placeholders with an optional decimal point and
// optional grouping, and literal text before and after them.
struct NumberFormat {
    QByteArray prefix;
    QByteArray suffix;
    int minIntegerDigits = 1;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

NumberFormat parseFormat(string_view f)
{
    NumberFormat nf;
    const auto first = f.find_first_of("0#.,");
    if (first == npos) {
        nf.prefix = QByteArray(f.data(), qsizetype(f.size()));
        return nf;
    }
    const auto last = f.find_last_of("0#.,");
    nf.prefix = QByteArray(f.data(), qsizetype(first));
    nf.suffix = QByteArray(f.data() + last + 1, qsizetype(f.size() - last - 1));
    const string_view body = f.substr(first, last - first + 1);
    const auto point = body.find('.');
    const string_view integer = body.substr(0, point);
    nf.minIntegerDigits = 0;
    for (char ch : integer) {
        if (ch == '0')
            ++nf.minIntegerDigits;
        else if (ch == ',')
            nf.grouping = true;
    }
    if (point != npos) {
        for (char ch : body.substr(point + 1)) {
            if (ch == '0')
                nf.minDecimals = ++nf.maxDecimals;
            else if (ch == '#')
                ++nf.maxDecimals;
        }
    }
    return nf;
}

void appendGrouped(QByteArray& out, string_view digits, const QByteArray& separator)
{
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
}

// x (never negative) in the format; halves round away from zero, as the formats have always done.
QByteArray formatNumber(double x, const NumberFormat& nf, const QLocale& locale)
{
    double scale = 1;
    for (int i = 0; i < nf.maxDecimals; ++i)
        scale *= 10;
    const double scaled = std::round(x * scale);
    std::string digits;
    if (scaled < 9.0e18) {
        digits = std::to_string(static_cast<std::uint64_t>(scaled));
    } else {
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, scaled, std::chars_format::fixed, 0);
        digits.assign(buffer, result.ptr);
    }
    if (digits.size() < std::size_t(nf.maxDecimals) + 1)
        digits.insert(0, std::size_t(nf.maxDecimals) + 1 - digits.size(), '0');
    string_view integer(digits.data(), digits.size() - std::size_t(nf.maxDecimals));
    string_view decimals(digits.data() + integer.size(), std::size_t(nf.maxDecimals));
    while (decimals.size() > std::size_t(nf.minDecimals) && decimals.back() == '0')
        decimals.remove_suffix(1);
    if (integer == "0" && nf.minIntegerDigits == 0)
        integer = {};

    QByteArray out = nf.prefix;
    for (int i = int(integer.size()); i < nf.minIntegerDigits; ++i)
        out += '0';
    if (nf.grouping)
        appendGrouped(out, integer, utf8(locale.groupSeparator()));
    else
        out.append(integer.data(), qsizetype(integer.size()));
    if (!decimals.empty()) {
        out += utf8(locale.decimalPoint());
        out.append(decimals.data(), qsizetype(decimals.size()));
    }
    out += nf.suffix;
    return out;
}

// The locale's decimal point as UTF-8, remembered for the last locale asked (decoding a log asks the
// same locale for every line).
QByteArray decimalPointOf(const QLocale& locale)
{
    static thread_local QLocale cachedLocale = QLocale::c();
    static thread_local QByteArray cachedPoint = ".";
    if (!(locale == cachedLocale)) {
        cachedLocale = locale;
        cachedPoint = utf8(locale.decimalPoint());
    }
    return cachedPoint;
}

// "<whole> <unit>" or "<whole><point><two digits> <unit>" built in one buffer: the default formats
// without the general formatter, as the decoder runs for every line.
QByteArray sizeText(std::uint64_t scaled, int decimals, const QByteArray& point, const char* unit)
{
    char buffer[96];
    char* const end = buffer + sizeof buffer;
    char* p = std::to_chars(buffer, end, decimals ? scaled / 100 : scaled).ptr;
    if (decimals) {
        const unsigned cents = unsigned(scaled % 100);
        // A decimal point is one character of at most four UTF-8 bytes; the buffer has room for it.
        std::memcpy(p, point.constData(), std::size_t(point.size()));
        p += point.size();
        *p++ = char('0' + cents / 10);
        *p++ = char('0' + cents % 10);
    }
    *p++ = ' ';
    const std::size_t unitLength = std::strlen(unit);
    std::memcpy(p, unit, unitLength);
    p += unitLength;
    return QByteArray(buffer, qsizetype(p - buffer));
}

QByteArray byteCountText(double value, const QLocale& locale)
{
    if (value == std::floor(value))
        return sizeText(std::uint64_t(value), 0, {}, "bytes");
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return utf8(plain.toString(value, 'g', 15)) + " bytes";
}

} // namespace

QByteArray FormatBytes(double value, QByteArrayView format, const QLocale& locale)
{
    if (std::isnan(value) || value < 0)
        return {};
    if (value <= kLastByteCount)
        return byteCountText(value, locale);
    const SizeRange* range = rangeOf(value);
    if (!range)
        return {};
    const double inUnit = value / range->divisor;
    if (!format.isEmpty())
        return formatNumber(inUnit, parseFormat(string_view(format.data(), std::size_t(format.size()))), locale)
            + ' ' + range->unit;
    const double scaled = std::round(inUnit * (range->decimals ? 100 : 1));
    if (scaled < 9.0e18)
        return sizeText(std::uint64_t(scaled), range->decimals, decimalPointOf(locale), range->unit);
    // Beyond 64 bits (only absurd counts reach this): the general formatter writes every digit.
    static const NumberFormat hugeFormat = parseFormat("####0.00");
    return formatNumber(inUnit, hugeFormat, locale) + ' ' + range->unit;
}

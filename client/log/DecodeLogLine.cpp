#include "client/log/DecodeLogLine.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using std::string_view;
constexpr auto npos = string_view::npos;

string_view view(QByteArrayView v)
{
    return string_view(v.data(), std::size_t(v.size()));
}

// First `needle` at or after `from`, found through memchr on one of its rarer bytes (`anchor` is that
// byte's index in the needle): far quicker than a general search for markers that start with a blank.
std::size_t findText(string_view haystack, string_view needle, std::size_t anchor, std::size_t from = 0)
{
    const char key = needle[anchor];
    std::size_t at = from + anchor;
    while (at < haystack.size()) {
        const void* hit = std::memchr(haystack.data() + at, key, haystack.size() - at);
        if (!hit)
            return npos;
        at = std::size_t(static_cast<const char*>(hit) - haystack.data());
        const std::size_t start = at - anchor;
        if (start + needle.size() <= haystack.size() && haystack.compare(start, needle.size(), needle) == 0)
            return start;
        ++at;
    }
    return npos;
}

string_view trimBlanks(string_view v)
{
    const auto first = v.find_first_not_of(' ');
    if (first == npos)
        return {};
    return v.substr(first, v.find_last_not_of(' ') - first + 1);
}

// Last double quote at or before `last` that is not escaped: web servers write a quote inside a
// quoted field as \" , and such a quote neither opens nor closes the field.
std::size_t lastUnescapedQuote(string_view v, std::size_t last)
{
    for (std::size_t i = v.rfind('"', last); i != npos; i = i == 0 ? npos : v.rfind('"', i - 1)) {
        std::size_t backslashes = 0;
        while (backslashes < i && v[i - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return i;
    }
    return npos;
}

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

bool parseByteCount(QByteArrayView text, const QLocale& locale, double* value)
{
    string_view v = view(text);
    bool negative = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    // The usual case: plain digits.
    std::uint64_t whole = 0;
    std::size_t i = 0;
    while (i < v.size() && i < 18 && v[i] >= '0' && v[i] <= '9')
        whole = whole * 10 + std::uint64_t(v[i++] - '0');
    if (i == v.size()) {
        if (i == 0)
            return false;
        *value = negative ? -double(whole) : double(whole);
        return true;
    }

    const QByteArray point = utf8(locale.decimalPoint());
    std::string normalized;
    std::size_t digits = 0;
    bool seenPoint = false;
    for (i = 0; i < v.size();) {
        if (v[i] >= '0' && v[i] <= '9') {
            normalized += v[i++];
            ++digits;
        } else if (!seenPoint && v.substr(i).starts_with(view(point))) {
            normalized += '.';
            seenPoint = true;
            i += std::size_t(point.size());
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    double parsed = 0;
    const auto result = std::from_chars(normalized.data(), normalized.data() + normalized.size(), parsed);
    if (result.ec != std::errc())
        return false;   // including numbers beyond a double: shown as written
    *value = negative ? -parsed : parsed;
    return true;
}

namespace {

// The line's " [" that opens the time, or npos.
std::size_t timeBracket(string_view line)
{
    return findText(line, " [", 1);
}

// The host: the text before the two fields (identity and user) that precede the time's bracket at
// `bracket`, without surrounding blanks; empty when the line does not have that shape.
string_view hostBefore(string_view line, std::size_t bracket)
{
    std::size_t end = bracket;
    auto skip = [&](bool blanks) {
        const std::size_t from = end;
        while (end > 0 && (line[end - 1] == ' ') == blanks)
            --end;
        return from - end;
    };
    skip(true);
    if (skip(false) == 0 || skip(true) == 0 || skip(false) == 0)
        return {};   // fewer than two fields before the time
    return trimBlanks(line.substr(0, end));
}

// A request method: a short word of letters (and "-" or "_", as extension methods may have).
bool isMethod(string_view word)
{
    if (word.empty() || word.size() > 24)
        return false;
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'))
            return false;
    }
    return true;
}

} // namespace

QByteArrayView LocateLogHost(QByteArrayView Data)
{
    const string_view line = view(Data);
    const auto bracket = timeBracket(line);
    if (bracket == npos)
        return {};
    const string_view host = hostBefore(line, bracket);
    return QByteArrayView(host.data(), qsizetype(host.size()));
}

LogLineFields LocateLogFields(QByteArrayView Data)
{
    LogLineFields out;
    const string_view line = view(Data);
    auto slice = [&Data](std::size_t from, std::size_t length) {
        return QByteArrayView(Data.data() + from, qsizetype(length));
    };

    // Host and time: the fields around the time's brackets. The request is looked for after them.
    std::size_t requestFrom = 0;
    const auto bracket = timeBracket(line);
    if (bracket != npos) {
        const string_view host = hostBefore(line, bracket);
        out.host = QByteArrayView(host.data(), qsizetype(host.size()));
        const auto close = line.find(']', bracket + 2);
        if (close != npos) {
            out.time = slice(bracket + 2, close - bracket - 2);
            requestFrom = close + 1;
        }
    }

    // Method and path: the request's first word and the text from its blank to " HTTP/". The byte
    // count is the field just before the blank that precedes the referrer's opening quote.
    const auto open = line.find('"', requestFrom);
    if (open != npos) {
        const auto h = findText(line, " HTTP/", 1, open + 1);
        const auto blank = line.find(' ', open + 1);
        if (h != npos && blank != npos && blank < h && isMethod(line.substr(open + 1, blank - open - 1))) {
            out.method = slice(open + 1, blank - open - 1);
            if (h > blank + 1)
                out.path = slice(blank + 1, h - blank - 1);
            const auto closing = line.find('"', h + 1);
            if (closing != npos && closing + 1 < line.size() && line[closing + 1] == ' ') {
                std::size_t end = closing + 2;
                while (end < line.size() && line[end] >= '0' && line[end] <= '9')
                    ++end;
                if (end > closing + 2 && end - closing - 2 <= 3 && (end == line.size() || line[end] == ' '))
                    out.status = slice(closing + 2, end - closing - 2);
            }
            const auto q = line.find('"', h + 11);
            if (q != npos) {
                const auto s = line.rfind(' ', q - 2);
                if (s != npos && s > h && q - 2 > s)
                    out.sizeField = slice(s + 1, q - 2 - s);
            }
        }
    }

    // Agent: inside the last pair of quotes, the closing one being the last character before any
    // trailing blanks. Leading blanks do not move this window.
    const auto lastNonBlank = line.find_last_not_of(' ');
    const std::size_t n = lastNonBlank == npos ? 0 : lastNonBlank + 1;
    if (n >= 2 && n - 1 > line.find_first_not_of(' ')) {
        const auto r = lastUnescapedQuote(line, n - 2);
        if (r != npos && r + 1 < n - 1)
            out.agent = slice(r + 1, n - 2 - r);
    }
    return out;
}

QByteArray SizeText(QByteArrayView sizeField, const QLocale& locale)
{
    double count = 0;
    return parseByteCount(sizeField, locale, &count) ? FormatBytes(count, {}, locale) : sizeField.toByteArray();
}

DecodedLine DecodeLogLine(QByteArrayView Data, const QLocale& locale)
{
    const LogLineFields fields = LocateLogFields(Data);
    DecodedLine out;
    out[FieldPath] = fields.path.toByteArray();
    out[FieldSize] = SizeText(fields.sizeField, locale);
    out[FieldHost] = fields.host.toByteArray();
    out[FieldAgent] = fields.agent.toByteArray();
    return out;
}

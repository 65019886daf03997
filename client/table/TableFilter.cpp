#include "client/table/TableFilter.h"

#include "client/log/DecodeLogLine.h"
#include "client/log/LogTime.h"
#include "client/table/TableRow.h"

#include <array>
#include <cstring>

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `needle` is lower-case ASCII. Only ASCII letters fold, so UTF-8 and Latin-1 text compare the same.
bool containsFolded(QByteArrayView haystack, const QByteArray& needle)
{
    const qsizetype n = needle.size();
    if (n > haystack.size())
        return false;
    const char* const hay = haystack.data();
    const char* const pattern = needle.constData();
    auto matchesAt = [&](qsizetype i) {
        qsizetype k = 0;
        while (k < n && lowerAscii(hay[i + k]) == pattern[k])
            ++k;
        return k == n;
    };
    const qsizetype lastStart = haystack.size() - n;
    // A byte that is no letter reads the same in either case: memchr finds its places far faster
    // than a look at every byte ("10.3.0", "mozilla/", "wp-login").
    qsizetype anchor = 0;
    while (anchor < n && pattern[anchor] >= 'a' && pattern[anchor] <= 'z')
        ++anchor;
    if (anchor < n) {
        const char* p = hay + anchor;
        const char* const end = hay + lastStart + anchor + 1;
        while (p < end) {
            p = static_cast<const char*>(std::memchr(p, pattern[anchor], std::size_t(end - p)));
            if (!p)
                return false;
            if (matchesAt(p - hay - anchor))
                return true;
            ++p;
        }
        return false;
    }
    const char first = pattern[0];
    const char firstUpper = char(first - 'a' + 'A');
    for (qsizetype i = 0; i <= lastStart; ++i) {
        const char c = hay[i];
        if ((c == first || c == firstUpper) && matchesAt(i))
            return true;
    }
    return false;
}

bool isAscii(QChar c)
{
    return c.unicode() < 0x80;
}

// A non-ASCII character that matches an ASCII one when case is ignored (the Kelvin sign, the long s).
bool foldsToAscii(QChar c)
{
    return !isAscii(c) && (isAscii(c.toLower()) || isAscii(c.toUpper()) || isAscii(c.toCaseFolded()));
}

// Could some size text hold `text` (lower case)? Size texts are a number (digits, at most one decimal
// point, an exponent in absurd cases), one blank and a unit: "bytes", "kb", "mb" or "gb".
bool sizeTextMayHold(const QString& text, const QString& point)
{
    static const std::array<QString, 4> units{QStringLiteral("bytes"), QStringLiteral("kb"), QStringLiteral("mb"),
                                              QStringLiteral("gb")};
    auto isNumber = [&point](QStringView part) {
        qsizetype points = 0;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar c = part[i];
            if (part.sliced(i).startsWith(point)) {
                ++points;
                i += point.size() - 1;
            } else if (!c.isDigit() && c != u'e' && c != u'-' && c != u'+') {
                return false;
            }
        }
        return points <= 1;
    };
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0) {
        if (isNumber(text))
            return true;
        for (const QString& unit : units) {
            if (unit.contains(text))
                return true;
        }
        return false;
    }
    const QStringView number = QStringView(text).first(blank);
    const QStringView unit = QStringView(text).sliced(blank + 1);
    if (!isNumber(number))
        return false;
    for (const QString& u : units) {
        if (u.startsWith(unit))
            return true;
    }
    return false;
}

// A word "estado:...", "metodo:..." or "servidor:..." (any letter case, with or without the accent)
// with a value: 0 status, 1 method, 2 server; -1 when the word is no term.
int parseTerm(QStringView word, QStringView* value)
{
    const qsizetype colon = word.indexOf(u':');
    if (colon <= 0 || colon + 1 >= word.size())
        return -1;
    const QStringView key = word.first(colon);
    *value = word.sliced(colon + 1);
    if (key.compare(u"estado", Qt::CaseInsensitive) == 0)
        return 0;
    if (key.compare(u"metodo", Qt::CaseInsensitive) == 0 || key.compare(u"método", Qt::CaseInsensitive) == 0)
        return 1;
    if (key.compare(u"servidor", Qt::CaseInsensitive) == 0)
        return 2;
    return -1;
}

// `value` (upper case) begins `field`; an "X" in a status value stands for any digit.
bool beginsWith(QByteArrayView field, const QByteArray& value, bool status)
{
    if (value.size() > field.size())
        return false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = field[i];
        const char want = value[i];
        if (status && want == 'X' && c >= '0' && c <= '9')
            continue;
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != want)
            return false;
    }
    return true;
}

bool timeMayHold(const QString& text)
{
    for (QChar c : text) {
        if (!c.isDigit() && c != u'/' && c != u':' && c != u' ')
            return false;
    }
    return true;
}

} // namespace

TableFilter::TableFilter(const QString& text, const QLocale& locale, LogFormatPtr format)
    : m_text(text)
    , m_plain(text)
    , m_locale(locale)
    , m_format(format ? std::move(format) : LogFormat::combined())
{
    // Field terms are whole words; the rest stays the plain text, as typed when there is no term.
    if (text.contains(u':')) {
        QStringList rest;
        bool anyTerm = false;
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
            QStringView value;
            const int field = parseTerm(word, &value);
            if (field < 0) {
                rest.append(word);
                continue;
            }
            anyTerm = true;
            FieldTerm term;
            term.field = field == 0 ? Field::Status : field == 1 ? Field::Method : Field::Server;
            for (QStringView alternative : value.split(u',', Qt::SkipEmptyParts))
                term.values.push_back(alternative.toString().toUpper().toUtf8());
            m_terms.push_back(std::move(term));
        }
        if (anyTerm)
            m_plain = rest.join(u' ');
    }
    const QString& plain = m_plain;
    if (plain.isEmpty())
        return;
    bool ascii = true;
    bool asciiRunsAreSafe = true;
    for (QChar c : plain) {
        ascii = ascii && isAscii(c);
        asciiRunsAreSafe = asciiRunsAreSafe && !foldsToAscii(c);
    }
    if (ascii) {
        m_ascii = plain.toLatin1().toLower();
        m_lineMustHold = m_ascii;
    } else if (asciiRunsAreSafe) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= plain.size(); ++i) {
            if (i < plain.size() && isAscii(plain[i]))
                continue;
            if (i - start > m_lineMustHold.size())
                m_lineMustHold = plain.sliced(start, i - start).toLatin1().toLower();
            start = i + 1;
        }
    }
    const QString folded = plain.toLower();
    m_sizeTextMayMatch = sizeTextMayHold(folded, locale.decimalPoint().toLower());
    m_dashMatches = plain == QLatin1String("-");
    m_timeMayMatch = timeMayHold(plain);
}

bool TableFilter::narrows(const TableFilter& wider) const
{
    // A longer plain text is found only where its beginning is; field terms may widen as they are
    // typed ("estado:4" then "estado:4,5"), so they are never narrowed.
    return m_terms.empty() && wider.m_terms.empty() && m_text.startsWith(wider.m_text) && m_format == wider.m_format;
}

bool TableFilter::contains(QByteArrayView field) const
{
    if (!m_ascii.isEmpty())
        return containsFolded(field, m_ascii);
    return ShownText(field).contains(m_plain, Qt::CaseInsensitive);
}

bool TableFilter::matches(QByteArrayView line, QByteArrayView server) const
{
    if (isEmpty())
        return true;
    return termsMatch(line, server) && (plainMatches(line) || (!m_plain.isEmpty() && !server.isEmpty() && contains(server)));
}

bool TableFilter::termsMatch(QByteArrayView line, QByteArrayView server) const
{
    if (m_terms.empty())
        return true;
    LogLineFields fields;
    bool located = false;
    for (const FieldTerm& term : m_terms) {
        if (term.values.empty())
            continue;   // "estado:," names no value yet
        if (term.field != Field::Server && !located) {
            fields = locate(line);
            located = true;
        }
        const bool status = term.field == Field::Status;
        const QByteArrayView field = term.field == Field::Server ? server : status ? fields.status : fields.method;
        bool any = false;
        for (const QByteArray& value : term.values)
            any = any || beginsWith(field, value, status);
        if (!any)
            return false;
    }
    return true;
}

bool TableFilter::plainMatches(QByteArrayView line) const
{
    if (m_plain.isEmpty())
        return true;
    // A format that rewrites texts (JSON escapes, W3C's "+") may show what the line does not hold.
    const bool lineMayHold
        = m_lineMustHold.isEmpty() || !m_format->fieldsArePieces() || containsFolded(line, m_lineMustHold);
    if (!lineMayHold && !m_sizeTextMayMatch && !m_dashMatches && !m_timeMayMatch)
        return false;   // the common case of a text in few lines: no field is located
    const LogLineFields fields = locate(line);
    if (m_dashMatches && fields.path.isEmpty())
        return true;
    if (lineMayHold
        && (contains(fields.path) || contains(fields.host) || contains(fields.agent) || contains(fields.method)
            || contains(fields.status)))
        return true;
    if (m_timeMayMatch && !fields.time.isEmpty()) {
        if (const std::optional<LogTime> time = ParseLogTime(fields.time)) {
            char text[19];
            LogTimeChars(*time, text);
            if (containsFolded(QByteArrayView(text, 19), m_ascii))
                return true;
        } else if (lineMayHold && contains(fields.time)) {
            return true;   // shown as written
        }
    }
    double count = 0;
    if (!parseByteCount(fields.sizeField, m_locale, &count))
        return lineMayHold && contains(fields.sizeField);   // shown as written
    return m_sizeTextMayMatch && contains(FormatBytes(count, {}, m_locale));
}

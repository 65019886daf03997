#include "client/table/TableFilter.h"

#include "client/log/DecodeLogLine.h"
#include "client/table/TableRow.h"

#include <array>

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
    const char first = pattern[0];
    const bool firstIsLetter = first >= 'a' && first <= 'z';
    const char firstUpper = firstIsLetter ? char(first - 'a' + 'A') : first;
    for (qsizetype i = 0, last = haystack.size() - n; i <= last; ++i) {
        const char c = hay[i];
        if (c != first && c != firstUpper)
            continue;
        qsizetype k = 1;
        while (k < n && lowerAscii(hay[i + k]) == pattern[k])
            ++k;
        if (k == n)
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

} // namespace

TableFilter::TableFilter(const QString& text, const QLocale& locale)
    : m_text(text)
    , m_locale(locale)
{
    if (text.isEmpty())
        return;
    bool ascii = true;
    bool asciiRunsAreSafe = true;
    for (QChar c : text) {
        ascii = ascii && isAscii(c);
        asciiRunsAreSafe = asciiRunsAreSafe && !foldsToAscii(c);
    }
    if (ascii) {
        m_ascii = text.toLatin1().toLower();
        m_lineMustHold = m_ascii;
    } else if (asciiRunsAreSafe) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && isAscii(text[i]))
                continue;
            if (i - start > m_lineMustHold.size())
                m_lineMustHold = text.sliced(start, i - start).toLatin1().toLower();
            start = i + 1;
        }
    }
    const QString folded = text.toLower();
    m_sizeTextMayMatch = sizeTextMayHold(folded, locale.decimalPoint().toLower());
    m_dashMatches = text == QLatin1String("-");
}

bool TableFilter::contains(QByteArrayView field) const
{
    if (!m_ascii.isEmpty())
        return containsFolded(field, m_ascii);
    return ShownText(field).contains(m_text, Qt::CaseInsensitive);
}

bool TableFilter::matches(QByteArrayView line) const
{
    if (isEmpty())
        return true;
    const bool lineMayHold = m_lineMustHold.isEmpty() || containsFolded(line, m_lineMustHold);
    if (!lineMayHold && !m_sizeTextMayMatch && !m_dashMatches)
        return false;   // the common case of a text in few lines: no field is located
    const LogLineFields fields = LocateLogFields(line);
    if (m_dashMatches && fields.path.isEmpty())
        return true;
    if (lineMayHold && (contains(fields.path) || contains(fields.host) || contains(fields.agent)))
        return true;
    double count = 0;
    if (!parseByteCount(fields.sizeField, m_locale, &count))
        return lineMayHold && contains(fields.sizeField);   // shown as written
    return m_sizeTextMayMatch && contains(FormatBytes(count, {}, m_locale));
}

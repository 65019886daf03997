/*
 * Decides whether one log line's row passes the filter. The constructor prepares the typed text
 * once: a lower-case needle if it is all ASCII, and a flag telling whether a formatted size could
 * hold it. For each line, matches() locates the fields and hands their texts to contains(), which
 * scans the raw bytes with the needle or, without one, decodes the field.
 */
#include "client/TableFilter.h"

#include "client/DecodeLogLine.h"
#include "client/TableRow.h"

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
    // Needs a non-empty needle, since its first character drives the scan; contains() checks
    // m_ascii before calling.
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

} // namespace

TableFilter::TableFilter(const QString& text, const QLocale& locale)
    : m_text(text)
    , m_locale(locale)
{
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        m_ascii = text.toLatin1().toLower();

    // Formatted sizes hold digits, blanks, the locale's separators and the letters of their units.
    const QString sizeChars = QStringLiteral("0123456789 bytekmg") + locale.decimalPoint().toLower()
        + locale.groupSeparator().toLower() + QStringLiteral(".,");
    const QString folded = text.toLower();
    // "2 KB" folds to "2 kb" and keeps the flag true; "mozilla" clears it at the "o".
    for (QChar c : folded)
        m_sizeTextMayMatch = m_sizeTextMayMatch && sizeChars.contains(c);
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
    const LogLineFields fields = LocateLogFields(line);
    // The size comes last because it must be parsed and formatted before it can be compared.
    if (contains(ShownPath(fields.path)) || contains(fields.host) || contains(fields.agent))
        return true;
    double count = 0;
    if (!parseByteCount(fields.sizeField, m_locale, &count))
        return contains(fields.sizeField);   // shown as written
    return sizeTextMayMatch() && contains(FormatBytes(count, {}, m_locale));
}

/*
 * Replaces characters that would act on a display, or be invisible on it, with readable escapes.
 * escapeForTerminal() works on raw bytes and decodes UTF-8 itself, while the functions for the
 * views work on UTF-16 and share codePointAt(), isShownAsEscape() and escapeOf(). That sharing
 * keeps visibleColumn() in agreement with the text visibleText() makes, so a change to what is
 * escaped, or how, belongs in the shared helpers.
 */
#include "client/log/VisibleText.h"

#include <QChar>

#include <algorithm>
#include <cstdint>

namespace {

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The code point of the UTF-8 sequence at `p` and its length; 0 when the bytes there are not one.
int decodeUtf8(const unsigned char* p, qsizetype left, char32_t& c)
{
    int length;
    char32_t smallest;
    // 0xC0 and 0xC1 are left out because they could only begin a two-byte form of an ASCII
    // character.
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        c = p[0] & 0x1F;
        smallest = 0x80;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        c = p[0] & 0x0F;
        smallest = 0x800;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        c = p[0] & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Refuses forms longer than needed, surrogates and values beyond Unicode. E0 80 AF decodes to
    // 0x2F, below the 0x800 that three bytes must reach, so it is not taken for a slash.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

void appendHex(QByteArray& out, const char* prefix, unsigned value, int digits)
{
    out += prefix;
    out += QByteArray::number(value, 16).rightJustified(digits, '0');
}

// The code point at `i` (a surrogate pair counts as one) and how many units it takes.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype& units)
{
    const char16_t u = text[i].unicode();
    // A surrogate without its partner is returned as it stands, as one unit, so a scan still moves
    // on.
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        units = 2;
        return QChar::surrogateToUcs4(u, text[i + 1].unicode());
    }
    units = 1;
    return u;
}

QString escapeOf(char32_t c)
{
    if (c < 0x80)
        return QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(unsigned(c), 4, 16, QLatin1Char('0'));
}

}  // namespace

QByteArray escapeForTerminal(QByteArrayView line)
{
    QByteArray out;
    out.reserve(line.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    for (qsizetype i = 0; i < line.size();) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t') || b == 0x7F)
                appendHex(out, "\\x", b, 2);
            else
                out += char(b);
            ++i;
            continue;
        }
        char32_t c = 0;
        const int length = decodeUtf8(bytes + i, line.size() - i, c);
        // Only one byte is passed over, so a valid sequence that starts at the next byte is still
        // recognised.
        if (length == 0) {
            // Not UTF-8: a lone byte from 0x80 to 0x9F is a C1 control to a terminal in an 8-bit mode.
            if (b <= 0x9F)
                appendHex(out, "\\x", b, 2);
            else
                out += char(b);
            ++i;
            continue;
        }
        if (c <= 0x9F || isBidiControl(c))
            appendHex(out, "\\u", unsigned(c), 4);
        else
            out.append(line.data() + i, length);
        i += length;
    }
    return out;
}

bool isShownAsEscape(char32_t c)
{
    if (c < 0xA0)
        return (c < 0x20 && c != '\t') || c >= 0x7F;
    if (c < 0xAD)
        return false;   // the common Latin-1 letters and signs, without a table look-up
    return c == 0x2028 || c == 0x2029 || QChar::category(c) == QChar::Other_Format;
}

bool needsVisibleEscapes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Printable ASCII, the bulk of a usual log line, is passed without the further tests.
        if (u >= 0x20 && u < 0x7F)
            continue;
        qsizetype units = 1;
        if (isShownAsEscape(codePointAt(text, i, units)))
            return true;
        // The loop itself adds one, so only the second unit of a pair is added here.
        i += units - 1;
    }
    return false;
}

QString visibleText(const QString& text)
{
    if (!needsVisibleEscapes(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        const char32_t c = codePointAt(text, i, units);
        if (isShownAsEscape(c))
            out += escapeOf(c);
        else
            out += QStringView(text).sliced(i, units);
        i += units;
    }
    return out;
}

// Adds up the shown width of what stands before the column: in "a", ESC, "b", column 2 lands at 1
// + 4 = 5. A column inside a surrogate pair counts the whole pair, so the result never splits one.
qsizetype visibleColumn(QStringView text, qsizetype column)
{
    column = std::clamp<qsizetype>(column, 0, text.size());
    qsizetype shown = 0;
    for (qsizetype i = 0; i < column;) {
        qsizetype units = 1;
        const char32_t c = codePointAt(text, i, units);
        shown += isShownAsEscape(c) ? escapeOf(c).size() : units;
        i += units;
    }
    return shown;
}

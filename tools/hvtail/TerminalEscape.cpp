/*
 * Rewrites a line so that control and bidirectional characters show as visible escapes, while
 * other bytes are copied unchanged. ASCII is judged byte by byte; from 0x80 up, decodeUtf8 decides
 * whether a whole sequence is judged as one code point or its first byte alone. The line must come
 * without its LF, which would be written as "\x0a".
 */
#include "tools/hvtail/TerminalEscape.h"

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
    // Keeps the loop below from reading past the end when the line stops inside a character.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 AF decodes to 0x2F, under
    // the 0x800 that three bytes must reach.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

void appendHex(QByteArray& out, const char* prefix, unsigned value, int digits)
{
    out += prefix;
    out += QByteArray::number(value, 16).rightJustified(digits, '0');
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
        if (length == 0) {
            // Not UTF-8: a lone byte from 0x80 to 0x9F is a C1 control to a terminal in an 8-bit mode.
            if (b <= 0x9F)
                appendHex(out, "\\x", b, 2);
            else
                out += char(b);
            // Steps one byte only, so a control character right after a broken sequence is still
            // examined.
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

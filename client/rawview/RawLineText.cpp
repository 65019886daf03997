/*
 * Converts between a line's bytes and its decoded text. The encoding is settled from the whole
 * line, so that text, columns and byte offsets agree. In Latin-1 a column is a byte; in UTF-8 the
 * mapping walks the lead bytes without decoding.
 */
#include "client/rawview/RawLineText.h"

#include <algorithm>


namespace RawLineText {
namespace {

// UTF-16 units of the character that a valid UTF-8 sequence starting with `lead` encodes; 0 for a
// continuation byte.
int unitsOfLead(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        return 0;
    // Four-byte sequences lie beyond the BMP and take a surrogate pair in a QString.
    return lead >= 0xF0 ? 2 : 1;
}

} // namespace

bool isUtf8(QByteArrayView line)
{
    return line.isValidUtf8();
}

QString decode(QByteArrayView line)
{
    return isUtf8(line) ? QString::fromUtf8(line) : QString::fromLatin1(line);
}

QString decodeRange(QByteArrayView line, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, line.size());
    // The lower bound is the clamped `from`, so a reversed range comes out empty.
    to = std::clamp<qsizetype>(to, from, line.size());
    const QByteArrayView part = line.sliced(from, to - from);
    // Tested on the line, not the part: bytes C3 A9 in a Latin-1 line must stay two characters,
    // though alone they are valid UTF-8.
    return isUtf8(line) ? QString::fromUtf8(part) : QString::fromLatin1(part);
}

QString decodePrefix(QByteArrayView line, qsizetype maxColumns)
{
    if (maxColumns <= 0)
        return QString();
    if (!isUtf8(line))
        return QString::fromLatin1(line.first(std::min(line.size(), maxColumns)));
    const qsizetype end = byteOfColumn(line, maxColumns);
    return QString::fromUtf8(line.first(end));
}

qsizetype columnCount(QByteArrayView line)
{
    return columnOfByte(line, line.size());
}

qsizetype columnOfByte(QByteArrayView line, qsizetype byte)
{
    byte = std::clamp<qsizetype>(byte, 0, line.size());
    if (!isUtf8(line))
        return byte;
    qsizetype column = 0;
    for (qsizetype i = 0; i < byte; ++i)
        column += unitsOfLead(static_cast<unsigned char>(line[i]));
    return column;
}

qsizetype byteOfColumn(QByteArrayView line, qsizetype column)
{
    if (column <= 0)
        return 0;
    if (!isUtf8(line))
        return std::min(column, line.size());
    qsizetype units = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const int u = unitsOfLead(static_cast<unsigned char>(line[i]));
        if (u == 0)
            continue;
        // A column inside a surrogate pair maps to the start of its character.
        if (units + u > column)
            return i;
        units += u;
        if (units == column) {
            ++i;
            // Step over the continuation bytes so the offset lands on the next character: in "éb"
            // as UTF-8, column 1 is byte 2.
            while (i < line.size() && unitsOfLead(static_cast<unsigned char>(line[i])) == 0)
                ++i;
            return i;
        }
    }
    return line.size();
}

} // namespace RawLineText

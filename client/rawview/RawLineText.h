// How one line of the received log reads on screen: UTF-8, or Latin-1 when its bytes are not valid
// UTF-8, and the mapping between byte offsets in the line and character columns (UTF-16 units) of
// its decoded text. Pure; any thread.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace RawLineText {

// True when the line is shown as UTF-8 (else each byte is one Latin-1 character).
bool isUtf8(QByteArrayView line);

QString decode(QByteArrayView line);

// Bytes [from, to) of the line, decoded the way the whole line is.
QString decodeRange(QByteArrayView line, qsizetype from, qsizetype to);

// The first `maxColumns` columns of the line (or fewer), decoding no more bytes than they need, so a
// line of megabytes costs no more to paint than one that fills the screen.
QString decodePrefix(QByteArrayView line, qsizetype maxColumns);

// Number of columns of the whole decoded line.
qsizetype columnCount(QByteArrayView line);

// Column of the character that starts at (or holds) byte `byte`; byte >= size gives columnCount.
qsizetype columnOfByte(QByteArrayView line, qsizetype byte);

// Byte where column `column` starts; column >= columnCount gives the line's size.
qsizetype byteOfColumn(QByteArrayView line, qsizetype column);

} // namespace RawLineText

// How values travel as bytes: the conversions behind SendData, GetData and PeekData, and the
// reading of numeric arguments. Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace variantbytes {

// A whole number from a variant the way a user writes a port or a length: integer types, integral
// floating values and numeric text. False when the value is not a number; `fractional` is set for
// a number that is not whole.
bool toWholeNumber(const QVariant& value, qint64& out, bool& fractional);

// The bytes a value travels as (QByteArray as is, QString as UTF-8, fixed-size types little-endian);
// false for a type that cannot be sent.
bool variantBytes(const QVariant& data, QByteArray& out);

// Bytes a received value of this type takes: 0 for text and bytes (any length), -1 for a type that
// cannot be received.
int fixedSize(int typeId);

// The value of a fixed-size type read from fixedSize(typeId) bytes at `data`.
QVariant fixedValue(int typeId, const char* data);

// Received text: UTF-8, or Latin-1 when the bytes are not valid UTF-8.
QString decodeText(const char* data, qsizetype size);

} // namespace variantbytes

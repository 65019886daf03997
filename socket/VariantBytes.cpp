/*
 * Converts QVariant values to little-endian bytes and back, and reads numbers out of loosely typed
 * arguments. variantBytes encodes a value, fixedSize tells how many bytes a type needs, and
 * fixedValue decodes that many. The three switches must agree: a type added or resized in one
 * needs the same change in the others. Text and byte arrays have no fixed size and carry no length
 * of their own, so their extent is the caller's business.
 */
#include "socket/VariantBytes.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QtEndian>

#include <climits>
#include <cmath>

namespace variantbytes {

namespace {

// Days since 1899-12-30, the date form that travels as an 8-byte double.
double toDateNumber(const QDateTime& when)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // 86400000 is the milliseconds in a day, so a moment 36 hours after the epoch gives 1.5.
    return static_cast<double>(epoch.msecsTo(when)) / 86400000.0;
}

QDateTime fromDateNumber(double days)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // Rounded, not cut off, because a product just below a whole millisecond would otherwise lose
    // one.
    return epoch.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

// The width comes from T, not from the value: 258 as qint16 gives the bytes 02 01.
template <typename T>
QByteArray littleEndian(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Reads sizeof(T) bytes, which the caller must have checked are there; data need not be aligned.
template <typename T>
T fromLittleEndian(const char* data)
{
    return qFromLittleEndian<T>(data);
}

} // namespace

// False means not a number, and a bool counts as none. True with fractional set means a number
// that is not usable as a whole one, with out at -1, so callers must test both.
bool toWholeNumber(const QVariant& value, qint64& out, bool& fractional)
{
    fractional = false;
    bool ok = false;
    double real = 0;
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        out = value.toLongLong();
        return true;
    case QMetaType::ULongLong:
        // Capped, since a larger value would turn negative in the cast.
        out = static_cast<qint64>(std::min<qulonglong>(value.toULongLong(), LLONG_MAX));
        return true;
    case QMetaType::Float: case QMetaType::Double:
        real = value.toDouble();
        ok = std::isfinite(real);
        break;
    case QMetaType::QString: case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed();
        // Whole-number text is parsed as an integer first, because a double would lose digits
        // beyond 2^53. Forms such as "80.0" or "1e3" fall through to the double and give 80 and
        // 1000.
        out = text.toLongLong(&ok);
        if (ok)
            return true;
        real = text.toDouble(&ok);
        ok = ok && std::isfinite(real);
        break;
    }
    default:
        return false;
    }
    if (!ok)
        return false;
    // Up to 1e15 a double holds whole numbers exactly and the cast below cannot overflow. 2.5 and
    // 1e16 are both marked fractional.
    if (real != std::trunc(real) || std::fabs(real) > 1e15) {
        fractional = true;
        out = -1;
        return true;
    }
    out = static_cast<qint64>(real);
    return true;
}

// An unsupported type returns false and leaves out unchanged.
bool variantBytes(const QVariant& data, QByteArray& out)
{
    switch (data.typeId()) {
    case QMetaType::QByteArray: out = data.toByteArray(); return true;
    case QMetaType::QString: out = data.toString().toUtf8(); return true;
    case QMetaType::Short: out = littleEndian<qint16>(data.value<short>()); return true;
    case QMetaType::UShort: out = littleEndian<quint16>(data.value<ushort>()); return true;
    case QMetaType::Int: out = littleEndian<qint32>(data.toInt()); return true;
    case QMetaType::UInt: out = littleEndian<quint32>(data.toUInt()); return true;
    // long always travels as 8 bytes, whatever its size on the platform.
    case QMetaType::Long: case QMetaType::LongLong:
        out = littleEndian<qint64>(data.toLongLong()); return true;
    case QMetaType::ULong: case QMetaType::ULongLong:
        out = littleEndian<quint64>(data.toULongLong()); return true;
    case QMetaType::Float: out = littleEndian<float>(data.toFloat()); return true;
    case QMetaType::Double: out = littleEndian<double>(data.toDouble()); return true;
    // True is the 16-bit value -1, bytes FF FF; fixedValue takes any nonzero value as true.
    case QMetaType::Bool: out = littleEndian<qint16>(data.toBool() ? -1 : 0); return true;
    case QMetaType::UChar: out = littleEndian<quint8>(data.value<uchar>()); return true;
    case QMetaType::Char: case QMetaType::SChar:
        out = littleEndian<qint8>(data.value<qint8>()); return true;
    case QMetaType::QDateTime: out = littleEndian<double>(toDateNumber(data.toDateTime())); return true;
    default: return false;
    }
}

// 0 stands for a variable length and -1 for a type that cannot be read.
int fixedSize(int typeId)
{
    switch (typeId) {
    case QMetaType::QByteArray: case QMetaType::QString: return 0;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool: return 2;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Float: return 4;
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::QDateTime: return 8;
    case QMetaType::UChar: case QMetaType::Char: case QMetaType::SChar: return 1;
    default: return -1;
    }
}

// Needs fixedSize(typeId) bytes at p, and only types where that is above 0: the default branch
// decodes any other id as one signed byte.
QVariant fixedValue(int typeId, const char* p)
{
    switch (typeId) {
    case QMetaType::Short: return QVariant::fromValue<short>(fromLittleEndian<qint16>(p));
    case QMetaType::UShort: return QVariant::fromValue<ushort>(fromLittleEndian<quint16>(p));
    case QMetaType::Bool: return QVariant(fromLittleEndian<qint16>(p) != 0);
    case QMetaType::Int: return QVariant(fromLittleEndian<qint32>(p));
    case QMetaType::UInt: return QVariant(fromLittleEndian<quint32>(p));
    case QMetaType::Float: return QVariant(fromLittleEndian<float>(p));
    // fromValue keeps the type as long; a plain qint64 would make it LongLong, and a later read
    // into the same variant goes by its type.
    case QMetaType::Long: return QVariant::fromValue<long>(fromLittleEndian<qint64>(p));
    case QMetaType::ULong: return QVariant::fromValue<ulong>(fromLittleEndian<quint64>(p));
    case QMetaType::LongLong: return QVariant(fromLittleEndian<qint64>(p));
    case QMetaType::ULongLong: return QVariant(fromLittleEndian<quint64>(p));
    case QMetaType::Double: return QVariant(fromLittleEndian<double>(p));
    case QMetaType::QDateTime: return QVariant(fromDateNumber(fromLittleEndian<double>(p)));
    case QMetaType::UChar: return QVariant::fromValue<uchar>(static_cast<uchar>(*p));
    default: return QVariant::fromValue<qint8>(static_cast<qint8>(*p));
    }
}

// Bytes that are not valid UTF-8 are shown as Latin-1 rather than lost.
QString decodeText(const char* data, qsizetype size)
{
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data, size));
    // Checked after the assignment above, which is what runs the decoder. One bad byte turns the
    // whole text to Latin-1, so a valid C3 A9 elsewhere in it becomes two characters.
    if (decoder.hasError())
        return QString::fromLatin1(data, size);
    return text;
}

} // namespace variantbytes

/*
 * Recognises a log by device, inode and a CRC-32 of its opening bytes. of() takes that identity
 * from a descriptor, text() and parse() carry it through a string, and matches() recomputes the
 * checksum over the stored length, so a log that has only grown still matches.
 */
#include "service/LogIdentity.h"

#include <QList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <zlib.h>

namespace {

std::optional<quint32> checksumOfStart(int fd, qint64 length)
{
    // Holds kPrefix bytes, so length must not exceed that: of() caps it and parse() rejects more.
    char buffer[LogIdentity::kPrefix];
    qint64 got = 0;
    while (got < length) {
        // pread leaves the descriptor's own offset alone.
        const ssize_t n = ::pread(fd, buffer + got, std::size_t(length - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file became shorter than length after its fstat.
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(buffer), uInt(length)));
}

std::optional<quint64> hexField(QByteArrayView text)
{
    // Sixteen hex digits fill 64 bits.
    if (text.isEmpty() || text.size() > 16)
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toByteArray().toULongLong(&ok, 16);
    // toULongLong also takes forms such as "0x1f" or "+1f"; only the lowercase digits text()
    // writes may pass.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

}  // namespace

std::optional<LogIdentity> LogIdentity::of(int fd)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    LogIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    // A 300-byte file stores 300, a 5000-byte one 1024.
    id.prefixLength = qMin<qint64>(st.st_size, kPrefix);
    const std::optional<quint32> crc = checksumOfStart(fd, id.prefixLength);
    if (!crc)
        return std::nullopt;
    id.prefixCrc = *crc;
    return id;
}

QByteArray LogIdentity::text() const
{
    return QByteArray::number(device, 16) + '.' + QByteArray::number(inode, 16) + '.' +
           QByteArray::number(prefixLength) + '.' + QByteArray::number(prefixCrc, 16);
}

std::optional<LogIdentity> LogIdentity::parse(QByteArrayView text)
{
    const QList<QByteArray> parts = text.toByteArray().split('.');
    if (parts.size() != 4)
        return std::nullopt;
    const auto device = hexField(parts[0]);
    const auto inode = hexField(parts[1]);
    const auto crc = hexField(parts[3]);
    bool ok = false;
    const qint64 length = parts[2].toLongLong(&ok);
    // Printing the length again rejects spellings such as "+5" or "007".
    if (!device || !inode || !crc || *crc > 0xffffffffu || !ok || length < 0 || length > kPrefix ||
        QByteArray::number(length) != parts[2])
        return std::nullopt;
    return LogIdentity{*device, *inode, length, quint32(*crc)};
}

bool LogIdentity::matches(int fd) const
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || quint64(st.st_dev) != device || quint64(st.st_ino) != inode ||
        st.st_size < prefixLength)
        return false;
    const std::optional<quint32> crc = checksumOfStart(fd, prefixLength);
    return crc && *crc == prefixCrc;
}

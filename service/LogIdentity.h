// Which file a negotiated transfer came from, as a short text the client hands back when it asks for
// what was appended since: the file's device and inode and a checksum of its first bytes (a log
// rotated by copy and truncate keeps its inode, but not its first lines). Plain value; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

struct LogIdentity {
    // Bytes at the file's start that the checksum covers (fewer while the file is shorter).
    static constexpr qint64 kPrefix = 1024;

    quint64 device = 0;
    quint64 inode = 0;
    qint64 prefixLength = 0;
    quint32 prefixCrc = 0;

    bool operator==(const LogIdentity&) const = default;

    // The identity of the regular file open on `fd`, or nothing when it cannot be read.
    static std::optional<LogIdentity> of(int fd);
    // "<device>.<inode>.<prefix length>.<checksum>", hexadecimal but for the length.
    QByteArray text() const;
    static std::optional<LogIdentity> parse(QByteArrayView text);

    // The file open on `fd` is this one: same device and inode, at least `prefixLength` long, and the
    // same first bytes.
    bool matches(int fd) const;
};

// Decides which log files clients may read: a received path is resolved (case-insensitively where the
// exact name is missing, symbolic links and ".." followed) and accepted only when it is a regular file
// inside one of the allowed folders. Also the one safe way to open such a file. Any thread.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

class PathPolicy {
public:
    explicit PathPolicy(const QStringList& allow = {});

    // The canonical path of the regular file that `received` names, when it lies inside an allowed
    // folder; nothing otherwise (missing, outside, directory, FIFO, device, relative path).
    std::optional<QByteArray> resolve(const QByteArray& received) const;

    // resolve() plus a successful open for reading: what a configuration needs to be accepted.
    std::optional<QByteArray> resolveReadable(const QByteArray& received) const;

    // Opens a canonical path for reading without ever blocking (a FIFO swapped in is not waited for)
    // and only when it is a regular file: a file descriptor, or -1.
    static int openRegular(const QByteArray& canonicalPath);

    // Length in bytes of a regular file, or -1 when it cannot be read.
    static qint64 fileLength(const QByteArray& canonicalPath);

    // Text before the last "/" ("/" for a file in the root directory).
    static QByteArray directoryPart(const QByteArray& path);

private:
    bool isAllowed(const QByteArray& canonical) const;
    static std::optional<QByteArray> matchWithoutCase(const QByteArray& path);

    QList<QByteArray> m_allow;
};

#include "service/PathPolicy.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

std::optional<QByteArray> realPath(const QByteArray& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer))
        return std::nullopt;
    return QByteArray(buffer);
}

QByteArray joined(const QByteArray& dir, const QByteArray& name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

}  // namespace

PathPolicy::PathPolicy(const QStringList& allow)
{
    for (const QString& entry : allow)
        if (!entry.isEmpty())
            m_allow.append(QFile::encodeName(entry));
}

std::optional<QByteArray> PathPolicy::resolve(const QByteArray& received) const
{
    if (!received.startsWith('/') || received.contains('\0') || received.size() >= PATH_MAX)
        return std::nullopt;
    std::optional<QByteArray> canonical = realPath(received);
    if (!canonical) {
        // The message was lower-cased on its way in; the file may well carry capitals.
        const std::optional<QByteArray> matched = matchWithoutCase(received);
        if (matched)
            canonical = realPath(*matched);
    }
    if (!canonical || !isAllowed(*canonical))
        return std::nullopt;
    struct stat st{};
    if (::stat(canonical->constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return canonical;
}

std::optional<QByteArray> PathPolicy::resolveReadable(const QByteArray& received) const
{
    std::optional<QByteArray> canonical = resolve(received);
    if (!canonical)
        return std::nullopt;
    const int fd = openRegular(*canonical);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return canonical;
}

int PathPolicy::openRegular(const QByteArray& canonicalPath)
{
    // O_NONBLOCK: opening a FIFO or a device must never wait; O_NOFOLLOW: the canonical path has no
    // link in its last part, so one that appears there now was swapped in after the check.
    const int fd = ::open(canonicalPath.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

qint64 PathPolicy::fileLength(const QByteArray& canonicalPath)
{
    struct stat st{};
    if (::stat(canonicalPath.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

QByteArray PathPolicy::directoryPart(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

bool PathPolicy::isAllowed(const QByteArray& canonical) const
{
    for (const QByteArray& entry : m_allow) {
        // Resolved at each check: a folder may appear, move or be a link after start-up.
        const std::optional<QByteArray> root = realPath(entry);
        if (!root)
            continue;
        if (canonical == *root || *root == "/" || canonical.startsWith(*root + '/'))
            return true;
    }
    return false;
}

std::optional<QByteArray> PathPolicy::matchWithoutCase(const QByteArray& path)
{
    QByteArray current = "/";
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            current = joined(current, part);
            continue;
        }
        DIR* dir = ::opendir(current.constData());
        if (!dir)
            return std::nullopt;
        QByteArray found;
        int matches = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // Only ASCII letters were lowered on the way in, so compare the same way.
            if (name.toLower() == part.toLower()) {
                found = name;
                ++matches;
            }
        }
        ::closedir(dir);
        if (matches != 1)
            return std::nullopt;  // none, or ambiguous: treat as missing
        current = joined(current, found);
    }
    return current;
}

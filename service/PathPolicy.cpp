#include "service/PathPolicy.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

int openRetrying(int dirFd, const char* name, int flags)
{
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens `names` (none of them "." or "..") below the folder `root`, refusing any symbolic link on the
// way, the last name included.
UniqueFd openWithoutLinks(int root, const QList<QByteArray>& names, bool forReading)
{
    if (names.isEmpty())
        return UniqueFd();
    UniqueFd dir;
    int at = root;
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        dir.reset(openRetrying(at, names[i].constData(), O_PATH | O_DIRECTORY));
        if (!dir)
            return UniqueFd();
        at = dir.get();
    }
    // O_NONBLOCK: opening a FIFO or a device must never wait. O_PATH opens nothing but the name.
    const int flags = forReading ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_PATH;
    UniqueFd file(openRetrying(at, names.last().constData(), flags));
    struct stat st{};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return file;
}

}  // namespace

PathPolicy::PathPolicy(const QStringList& allow)
{
    for (const QString& entry : allow)
        if (!entry.isEmpty())
            m_roots.emplace_back(QFile::encodeName(entry));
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
    if (!canonical)
        return std::nullopt;
    struct stat st{};
    if (::stat(canonical->constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    for (const AllowedRoot& root : m_roots)
        if (root.locate(*canonical))
            return canonical;
    return std::nullopt;
}

UniqueFd PathPolicy::openBeneath(const QByteArray& received, bool forReading) const
{
    const std::optional<QByteArray> canonical = resolve(received);
    if (!canonical)
        return UniqueFd();
    for (const AllowedRoot& root : m_roots) {
        // The canonical path holds no link, "." or "..": a link met now was swapped in after the
        // check, and the walk refuses it instead of following it out of the folder.
        if (const std::optional<AllowedRoot::Beneath> beneath = root.locate(*canonical))
            return openWithoutLinks(beneath->folder, beneath->names, forReading);
    }
    return UniqueFd();
}

UniqueFd PathPolicy::openLog(const QByteArray& received) const
{
    return openBeneath(received, true);
}

std::optional<LogFileState> PathPolicy::stateOf(const QByteArray& received) const
{
    const UniqueFd fd = openBeneath(received, false);
    return fd ? LogFileState::of(fd.get()) : std::nullopt;
}

QByteArray PathPolicy::directoryPart(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    return slash == 0 ? QByteArray("/") : path.left(slash);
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

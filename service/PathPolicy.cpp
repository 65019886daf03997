#include "service/PathPolicy.h"

#include "service/OpenWithoutLinks.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// The names of an absolute path with "." and empty names dropped and each ".." taking back the name
// before it; nothing when ".." would climb above "/".
std::optional<QList<QByteArray>> lexicalNames(const QByteArray& path)
{
    QList<QByteArray> names;
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (names.isEmpty())
                return std::nullopt;
            names.removeLast();
            continue;
        }
        names.append(name);
    }
    return names;
}

// The one entry of the folder open on `folder` whose name equals `name` but for the case of ASCII
// letters (the message was lower-cased on its way in); nothing when there is none, or several.
std::optional<QByteArray> entryWithoutCase(int folder, const QByteArray& name)
{
    const int listable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listable < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(listable);
    if (!dir) {
        ::close(listable);
        return std::nullopt;
    }
    std::optional<QByteArray> found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray candidate(entry->d_name);
        if (candidate == "." || candidate == ".." || candidate.size() != name.size())
            continue;
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
            found = candidate;
            ++matches;
        }
    }
    ::closedir(dir);
    return matches == 1 ? found : std::nullopt;
}

// `names` below the folder open on `root` as they are written there: each the one entry of its folder
// that matches it without case. Folders on the way are opened without links; nothing when a name is
// missing or ambiguous (a lower-cased name cannot say which of two it meant).
std::optional<QList<QByteArray>> namesAsFound(int root, const QList<QByteArray>& names)
{
    QList<QByteArray> found;
    UniqueFd dir;
    int at = root;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::optional<QByteArray> name = entryWithoutCase(at, names[i]);
        if (!name)
            return std::nullopt;
        found.append(*name);
        if (i + 1 < names.size()) {
            dir = openWithoutLinks(at, {*name}, OpenAs::Folder);
            if (!dir)
                return std::nullopt;
            at = dir.get();
        }
    }
    return found;
}

QByteArray joined(const QByteArray& folder, const QList<QByteArray>& names)
{
    QByteArray path = folder;
    for (const QByteArray& name : names) {
        if (!path.endsWith('/'))
            path += '/';
        path += name;
    }
    return path;
}

}  // namespace

PathPolicy::PathPolicy(const QStringList& allow)
{
    for (const QString& entry : allow)
        if (!entry.isEmpty())
            m_roots.emplace_back(QFile::encodeName(entry));
}

std::optional<PathPolicy::Location> PathPolicy::locate(const QByteArray& received) const
{
    if (!received.startsWith('/') || received.contains('\0') || received.size() >= PATH_MAX)
        return std::nullopt;
    const std::optional<QList<QByteArray>> names = lexicalNames(received);
    if (!names || names->isEmpty())
        return std::nullopt;
    // An entry written exactly as received wins over one that matches only without case.
    for (const bool exactCase : {true, false}) {
        for (std::size_t i = 0; i < m_roots.size(); ++i) {
            if (std::optional<QList<QByteArray>> below = m_roots[i].namesBelow(*names, exactCase))
                return Location{i, std::move(*below)};
        }
    }
    return std::nullopt;
}

PathPolicy::Opened PathPolicy::open(const Location& where, bool forReading) const
{
    if (where.root >= m_roots.size() || where.names.isEmpty())
        return {};
    const AllowedRoot& root = m_roots[where.root];
    const int folder = root.folder();
    if (folder < 0)
        return {};
    const OpenAs as = forReading ? OpenAs::ReadRegular : OpenAs::Regular;
    QList<QByteArray> names = root.fileName().isEmpty() ? where.names : QList<QByteArray>{root.fileName()};
    UniqueFd fd = openBeneath(folder, names, as);
    if (!fd && errno == ENOENT && root.fileName().isEmpty()) {
        // Names with capitals arrive lower-cased: look for them without case, inside this folder only.
        const std::optional<QList<QByteArray>> found = namesAsFound(folder, names);
        if (found && *found != names) {
            names = *found;
            fd = openBeneath(folder, names, as);
        }
    }
    if (!fd)
        return {};
    const QByteArray base = root.fileName().isEmpty() ? root.path() : directoryPart(root.path());
    return {std::move(fd), joined(base, names)};
}

std::optional<QByteArray> PathPolicy::resolve(const QByteArray& received) const
{
    const std::optional<Location> where = locate(received);
    if (!where)
        return std::nullopt;
    Opened opened = open(*where, false);
    if (!opened.fd)
        return std::nullopt;
    return opened.path;
}

UniqueFd PathPolicy::openLog(const QByteArray& received) const
{
    const std::optional<Location> where = locate(received);
    return where ? openLog(*where) : UniqueFd();
}

std::optional<LogFileState> PathPolicy::stateOf(const QByteArray& received) const
{
    const std::optional<Location> where = locate(received);
    return where ? stateOf(*where) : std::nullopt;
}

std::optional<LogFileState> PathPolicy::stateOf(const Location& where) const
{
    const UniqueFd fd = open(where, false).fd;
    return fd ? LogFileState::of(fd.get()) : std::nullopt;
}

QByteArray PathPolicy::directoryPart(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

#include "service/PathPolicy.h"

#include "service/OpenWithoutLinks.h"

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
            return openWithoutLinks(beneath->folder, beneath->names, forReading ? OpenAs::ReadRegular : OpenAs::Regular);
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

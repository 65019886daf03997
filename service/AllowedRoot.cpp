#include "service/AllowedRoot.h"

#include "service/OpenWithoutLinks.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

int openRetrying(int dirFd, const char* name, int flags)
{
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The path the system gives for what `fd` holds open; the resolved path as a fallback.
QByteArray pathOf(int fd, const QByteArray& fallback)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n > 0 && n < ssize_t(sizeof buffer) && buffer[0] == '/')
        return QByteArray(buffer, qsizetype(n));
    return ::realpath(fallback.constData(), buffer) ? QByteArray(buffer) : fallback;
}

// Opens an absolute path from "/" without following any link on the way, the last name included.
UniqueFd openFromRoot(const QByteArray& path, bool folderOnly)
{
    UniqueFd root(openRetrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY));
    if (!root)
        return UniqueFd();
    const QList<QByteArray> names = path.split('/');
    if (std::all_of(names.begin(), names.end(), [](const QByteArray& n) { return n.isEmpty(); }))
        return root;  // "/" itself
    return openWithoutLinks(root.get(), names, folderOnly ? OpenAs::Folder : OpenAs::AnyName);
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

}  // namespace

AllowedRoot::AllowedRoot(const QByteArray& entry)
    : m_entry(entry), m_configured(QFile::encodeName(QDir::cleanPath(QFile::decodeName(entry))))
{
    open(true);
}

void AllowedRoot::open(bool firstTime) const
{
    // When the settings are read, a link at the entry is the operator's and is followed. Later (the
    // entry was missing then, or its folder has been deleted since) only a path without links counts:
    // a link found there now may be anyone's.
    const QByteArray where = m_path.isEmpty() ? m_configured : m_path;
    UniqueFd fd = firstTime ? UniqueFd(openRetrying(AT_FDCWD, where.constData(), O_PATH)) : openFromRoot(where, false);
    struct stat st{};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        if (!m_warnedMissing)
            qWarning("halvoran: allow %s cannot be opened (%s); it is looked for again, without links, at each request",
                     m_entry.constData(), firstTime ? std::strerror(errno) : "not there, or reached through a link");
        m_warnedMissing = true;
        return;
    }
    const QByteArray canonical = pathOf(fd.get(), where);
    if (S_ISDIR(st.st_mode)) {
        m_folder = std::move(fd);
        m_fileName.clear();
    } else if (S_ISREG(st.st_mode)) {
        // A single file: keep its folder, so a rotated file is found anew by its name.
        const QByteArray folder = parentOf(canonical);
        UniqueFd dir = firstTime ? UniqueFd(openRetrying(AT_FDCWD, folder.constData(), O_PATH | O_DIRECTORY))
                                 : openFromRoot(folder, true);
        if (!dir)
            return;
        m_folder = std::move(dir);
        m_fileName = canonical.mid(canonical.lastIndexOf('/') + 1);
    } else {
        qWarning("halvoran: allow %s is neither a folder nor a regular file; ignored", m_entry.constData());
        return;
    }
    if (firstTime && canonical != where)
        qInfo("halvoran: allow %s is a link to %s; that is what is served", m_entry.constData(), canonical.constData());
    else if (!firstTime)
        qInfo("halvoran: allow %s is open now (%s)", m_entry.constData(), canonical.constData());
    m_path = canonical;
    m_warnedMissing = false;
}

void AllowedRoot::reopenIfGone() const
{
    if (m_folder) {
        // A folder that was deleted and made anew at the same place is the operator's log folder
        // again; one that was renamed keeps being read where it went.
        struct stat st{};
        if (::fstat(m_folder.get(), &st) != 0 || st.st_nlink > 0)
            return;
        m_folder.reset();
    }
    open(false);
}

namespace {

QList<QByteArray> namesOf(const QByteArray& path)
{
    QList<QByteArray> names = path.split('/');
    names.removeAll(QByteArray());
    return names;
}

bool sameName(const QByteArray& a, const QByteArray& b, bool exactCase)
{
    return exactCase ? a == b : a.compare(b, Qt::CaseInsensitive) == 0;
}

// `names` without the leading `prefix`; nothing when they do not start with it.
std::optional<QList<QByteArray>> without(const QList<QByteArray>& prefix, const QList<QByteArray>& names,
                                         bool exactCase)
{
    if (names.size() < prefix.size())
        return std::nullopt;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (!sameName(prefix[i], names[i], exactCase))
            return std::nullopt;
    return names.mid(prefix.size());
}

}  // namespace

std::optional<QList<QByteArray>> AllowedRoot::namesBelow(const QList<QByteArray>& names, bool exactCase) const
{
    if (!m_folder)
        reopenIfGone();
    // The configured name too: a link given as the entry names the folder opened through it.
    for (const QByteArray& entry : {m_path, m_configured}) {
        if (entry.isEmpty())
            continue;
        const std::optional<QList<QByteArray>> rest = without(namesOf(entry), names, exactCase);
        if (!rest)
            continue;
        if (!m_fileName.isEmpty() && !m_path.isEmpty()) {
            if (rest->isEmpty())
                return QList<QByteArray>{m_fileName};
        } else if (!rest->isEmpty()) {
            return rest;
        }
    }
    return std::nullopt;
}

int AllowedRoot::folder() const
{
    reopenIfGone();
    return m_folder ? m_folder.get() : -1;
}

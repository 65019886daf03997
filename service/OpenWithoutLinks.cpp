#include "service/OpenWithoutLinks.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

int openRetrying(int dirFd, const char* name, int flags)
{
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int lastFlags(OpenAs as)
{
    switch (as) {
    case OpenAs::Folder:
        return O_PATH | O_DIRECTORY;
    case OpenAs::AnyName:
    case OpenAs::Regular:
        return O_PATH;
    case OpenAs::ReadRegular:
        // O_NONBLOCK: opening a FIFO or a device must never wait.
        return O_RDONLY | O_NONBLOCK | O_NOCTTY;
    }
    return O_PATH;
}

// The opened name is what `as` asks for; errno is set when it is not.
UniqueFd checked(UniqueFd file, OpenAs as)
{
    struct stat st{};
    if (!file)
        return file;
    if (::fstat(file.get(), &st) != 0 || S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return UniqueFd();
    }
    if ((as == OpenAs::Regular || as == OpenAs::ReadRegular) && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return UniqueFd();
    }
    if (as == OpenAs::Folder && !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return UniqueFd();
    }
    return file;
}

std::atomic<bool> g_openat2Allowed{true};

}  // namespace

void setOpenat2Allowed(bool allowed)
{
    g_openat2Allowed = allowed;
}

UniqueFd openBeneath(int root, const QList<QByteArray>& names, OpenAs as)
{
    if (!g_openat2Allowed.load(std::memory_order_relaxed))
        return openWithoutLinks(root, names, as);
    QByteArray relative;
    for (const QByteArray& name : names) {
        if (name.isEmpty())
            continue;
        if (!relative.isEmpty())
            relative += '/';
        relative += name;
    }
    if (relative.isEmpty()) {
        errno = ENOENT;
        return UniqueFd();
    }
    open_how how{};
    how.flags = quint64(lastFlags(as) | O_CLOEXEC | O_NOFOLLOW);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    int tries = 0;
    do {
        fd = ::syscall(SYS_openat2, root, relative.constData(), &how, sizeof how);
        // EAGAIN: a rename raced the confinement check; the names hold no "..", so a retry settles it.
    } while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++tries < 8)));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
        // An older kernel, or a filter that forbids the call: the walk does the same, name by name.
        g_openat2Allowed = false;
        return openWithoutLinks(root, names, as);
    }
    return checked(UniqueFd(int(fd)), as);
}

UniqueFd openWithoutLinks(int root, const QList<QByteArray>& names, OpenAs as)
{
    qsizetype last = names.size() - 1;
    while (last >= 0 && names[last].isEmpty())
        --last;
    if (last < 0)
        return UniqueFd();
    UniqueFd dir;
    int at = root;
    for (qsizetype i = 0; i < last; ++i) {
        if (names[i].isEmpty())
            continue;
        dir.reset(openRetrying(at, names[i].constData(), O_PATH | O_DIRECTORY));
        if (!dir)
            return UniqueFd();
        at = dir.get();
    }
    return checked(UniqueFd(openRetrying(at, names[last].constData(), lastFlags(as))), as);
}

#include "service/OpenWithoutLinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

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
    UniqueFd file(openRetrying(at, names[last].constData(), lastFlags(as)));
    struct stat st{};
    if (!file || ::fstat(file.get(), &st) != 0 || S_ISLNK(st.st_mode))
        return UniqueFd();
    if ((as == OpenAs::Regular || as == OpenAs::ReadRegular) && !S_ISREG(st.st_mode))
        return UniqueFd();
    return file;
}

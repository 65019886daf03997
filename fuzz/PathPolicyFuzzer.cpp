// The path check on a temporary tree with links in and out, "..", a FIFO, a device link and names that
// differ only in case: whatever path a client sends, a file opened for it lies inside the allowed
// folder, and the open never blocks.
#include "service/PathPolicy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

struct Tree {
    Tree()
    {
        const QByteArray root = QFile::encodeName(dir.path());
        allowed = root + "/allowed";
        QDir(dir.path()).mkpath("allowed/Sub/Deeper");
        QDir(dir.path()).mkpath("outside");
        write(allowed + "/a.log");
        write(allowed + "/Sub/B.log");
        write(allowed + "/Sub/b.LOG");
        write(allowed + "/Sub/Deeper/c.log");
        write(root + "/outside/secret.log");
        ::symlink((root + "/outside/secret.log").constData(), (allowed + "/out.log").constData());
        ::symlink((root + "/outside").constData(), (allowed + "/outdir").constData());
        ::symlink("Sub/Deeper", (allowed + "/in").constData());
        ::symlink("/dev/zero", (allowed + "/zero").constData());
        ::mkfifo((allowed + "/fifo").constData(), 0600);
        char buffer[PATH_MAX];
        allowedReal = ::realpath(allowed.constData(), buffer) ? QByteArray(buffer) : allowed;
    }
    static void write(const QByteArray& path)
    {
        QFile f(QFile::decodeName(path));
        f.open(QIODevice::WriteOnly);
        f.write("line\n");
    }
    QTemporaryDir dir;
    QByteArray allowed;
    QByteArray allowedReal;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Tree tree;
    static const PathPolicy policy({QFile::decodeName(tree.allowed)});
    QByteArray received(reinterpret_cast<const char*>(data), qsizetype(size));
    // Most inputs name something below the allowed folder; a leading "!" keeps the path as it is.
    if (received.startsWith('!'))
        received.remove(0, 1);
    else
        received = tree.allowed + '/' + received;
    const UniqueFd fd = policy.openLog(received);
    if (fd) {
        char buffer[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd.get());
        const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
        const QByteArray opened(buffer, n > 0 ? qsizetype(n) : 0);
        struct stat st{};
        if (!opened.startsWith(tree.allowedReal + '/') || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            std::abort();
    }
    if (policy.stateOf(received).has_value() != fd.isValid())
        std::abort();
    return 0;
}

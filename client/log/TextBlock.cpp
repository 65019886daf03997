/*
 * Keeps log text in a temporary file that has no name, written through its descriptor and read
 * through a shared read-only mapping, or in plain heap memory when the file or the mapping can't
 * be made. create() chooses between the two, and m_fd records the choice for the destructor,
 * write() and dropPages().
 */
#include "client/log/TextBlock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = 0x858458f6;

// A folder that can't be examined counts as not on a disk; defaultFolder() may still take it in
// its second pass.
bool onDisk(const QString& folder)
{
    struct statfs fs{};
    if (statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    return long(fs.f_type) != kTmpfsMagic && long(fs.f_type) != kRamfsMagic;
}

// Making a file in a folder needs both the write and the search permission.
bool writableFolder(const QString& folder)
{
    return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString errnoText(const QString& folder, int error)
{
    return QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
}

// A file with no name: it goes away with its last descriptor, whatever way the program ends.
int unnamedFile(const QString& folder, int* error)
{
    const QByteArray path = QFile::encodeName(folder);
    int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Filesystems without O_TMPFILE: a named file, unlinked at once.
    QByteArray name = path + "/hvclient-text-XXXXXX";
    // mkostemp puts the name it chose into the buffer, which unlink then reads. `*error` is set
    // only when this second way fails too.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    else
        *error = errno;
    return fd;
}

}  // namespace

// Two passes over the same candidates: a writable folder on a disk first, then any writable one.
// If neither pass finds one, the temporary folder is returned even so, and create() falls back to
// memory if no file can be made there.
QString TextBlock::defaultFolder()
{
    QStringList candidates;
    const QString env = qEnvironmentVariable("TMPDIR");
    if (!env.isEmpty())
        candidates << env;
    candidates << QStringLiteral("/var/tmp") << QDir::tempPath();
    for (const QString& folder : candidates)
        if (writableFolder(folder) && onDisk(folder))
            return folder;
    for (const QString& folder : candidates)
        if (writableFolder(folder))
            return folder;
    return QDir::tempPath();
}

std::shared_ptr<TextBlock> TextBlock::inMemory(qsizetype capacity)
{
    std::shared_ptr<TextBlock> block(new TextBlock);
    block->m_capacity = std::max<qsizetype>(capacity, 1);
    block->m_data = new char[std::size_t(block->m_capacity)];
    return block;
}

std::shared_ptr<TextBlock> TextBlock::create(qsizetype capacity, const QString& folder, QString* fault)
{
    // A write past the file size limit is an error to report, not a signal that ends the program.
    static std::once_flag ignoreFileSizeSignal;
    std::call_once(ignoreFileSizeSignal, [] { std::signal(SIGXFSZ, SIG_IGN); });
    const QString where = folder.isEmpty() ? defaultFolder() : folder;
    // At least one byte, since mmap refuses a length of 0.
    capacity = std::max<qsizetype>(capacity, 1);
    int error = 0;
    const int fd = unnamedFile(where, &error);
    if (fd < 0) {
        if (fault)
            *fault = errnoText(where, error);
        return inMemory(capacity);
    }
    // The file is still empty here, so the mapping reaches past its end. Reading a page beyond the
    // end of the file raises SIGBUS, so readers must stay within the bytes already written.
    void* mapped = ::mmap(nullptr, std::size_t(capacity), PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        // The message is made before close(), which may change errno.
        if (fault)
            *fault = errnoText(where, errno);
        ::close(fd);
        return inMemory(capacity);
    }
    std::shared_ptr<TextBlock> block(new TextBlock);
    block->m_data = static_cast<char*>(mapped);
    block->m_capacity = capacity;
    block->m_fd = fd;
    block->m_mapped = capacity;
    block->m_folder = where;
    return block;
}

TextBlock::~TextBlock()
{
    if (m_fd >= 0) {
        ::munmap(m_data, std::size_t(m_mapped));
        ::close(m_fd);
    } else {
        delete[] m_data;
    }
}

bool TextBlock::write(qsizetype offset, QByteArrayView bytes, QString* fault)
{
    // Compared by subtraction, so that a large offset can't overflow a sum. With a capacity of 100
    // and an offset of 90, 10 bytes fit and 11 are refused.
    if (offset < 0 || bytes.size() > m_capacity - offset) {
        if (fault)
            *fault = QStringLiteral("the text does not fit its block");
        return false;
    }
    if (m_fd < 0) {
        std::memmove(m_data + offset, bytes.data(), std::size_t(bytes.size()));
        return true;
    }
    const char* from = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::pwrite(m_fd, from, std::size_t(left), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being
        // tried forever. A short write is no error: the loop goes on with the rest.
        if (written <= 0) {
            if (fault)
                *fault = errnoText(m_folder, written < 0 ? errno : ENOSPC);
            return false;
        }
        from += written;
        offset += written;
        left -= written;
    }
    return true;
}

void TextBlock::dropPages(qsizetype from, qsizetype to) const
{
    if (m_fd < 0)
        return;
    static const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so pages only partly in the range stay. With pages
    // of 4096 bytes, [100, 10000) lets go of [4096, 8192).
    const qsizetype first = (std::max<qsizetype>(from, 0) + page - 1) / page * page;
    const qsizetype last = std::min(to, m_capacity) / page * page;
    // The pages stay in the file and the page cache: a later read maps them again.
    if (last > first)
        ::madvise(m_data + first, std::size_t(last - first), MADV_DONTNEED);
}

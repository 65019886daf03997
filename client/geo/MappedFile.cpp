#include "client/geo/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

bool statIdentity(const struct stat& st, dev_t& dev, ino_t& ino, off_t& size, timespec& mtime)
{
    if (!S_ISREG(st.st_mode))
        return false;
    dev = st.st_dev;
    ino = st.st_ino;
    size = st.st_size;
    mtime = st.st_mtim;
    return true;
}

} // namespace

bool MappedFile::Identity::operator==(const Identity& o) const
{
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
        && modified.tv_nsec == o.modified.tv_nsec;
}

MappedFile::~MappedFile()
{
    unmap();
}

void MappedFile::unmap()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    m_valid = false;
}

std::chrono::nanoseconds MappedFile::now()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::span<const std::uint8_t> MappedFile::refresh(const QByteArray& localPath)
{
    const auto now = MappedFile::now();
    if (m_checked && localPath == m_path && now - m_lastCheck < m_recheckInterval)
        return {static_cast<const std::uint8_t*>(m_data), m_size};
    m_checked = false;
    const auto bytes = check(localPath);
    m_path = localPath;
    m_lastCheck = now;
    m_checked = true;
    return bytes;
}

std::span<const std::uint8_t> MappedFile::check(const QByteArray& localPath)
{
    struct stat st;
    Identity now;
    if (localPath.isEmpty() || ::stat(localPath.constData(), &st) != 0
        || !statIdentity(st, now.device, now.inode, now.size, now.modified)) {
        unmap();
        return {};
    }
    if (m_valid && now == m_identity && localPath == m_mappedPath)
        return {static_cast<const std::uint8_t*>(m_data), m_size};

    unmap();
    const int fd = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Describe what was opened, not what was looked at: the file may have been replaced in between.
    if (::fstat(fd, &st) != 0 || !statIdentity(st, now.device, now.inode, now.size, now.modified)) {
        ::close(fd);
        return {};
    }
    if (now.size > 0) {
        void* p = ::mmap(nullptr, std::size_t(now.size), PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            return {};
        }
        m_data = p;
        m_size = std::size_t(now.size);
    }
    ::close(fd);
    m_mappedPath = localPath;
    m_identity = now;
    m_valid = true;
    return {static_cast<const std::uint8_t*>(m_data), m_size};
}

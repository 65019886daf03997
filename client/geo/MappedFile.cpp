#include "client/geo/MappedFile.h"

#include "base/UniqueFd.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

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

// A page of a mapped file that was cut shorter no longer exists and touching it raises SIGBUS. The
// copy in MappedFile::read() arms a jump buffer; the handler jumps back to it. A SIGBUS raised
// anywhere else goes to the handler that was there before.
thread_local sigjmp_buf* volatile t_readGuard = nullptr;   // volatile: the handler reads it
struct sigaction g_previousSigbus;

void onSigbus(int signo, siginfo_t* info, void* context)
{
    if (t_readGuard)
        siglongjmp(*t_readGuard, 1);
    if (g_previousSigbus.sa_flags & SA_SIGINFO) {
        if (g_previousSigbus.sa_sigaction) {
            g_previousSigbus.sa_sigaction(signo, info, context);
            return;
        }
    } else if (g_previousSigbus.sa_handler != SIG_DFL && g_previousSigbus.sa_handler != SIG_IGN) {
        g_previousSigbus.sa_handler(signo);
        return;
    }
    // Not ours and nobody else's: fault again with the default action.
    ::signal(SIGBUS, SIG_DFL);
}

void installSigbusGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = onSigbus;
        // SA_NODEFER: the handler leaves by a jump, so SIGBUS must not stay blocked afterwards; it also
        // spares the copy a signal-mask system call in sigsetjmp.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previousSigbus);
    });
}

// Kept out of line so that nothing of the copy is held in registers across the jump.
[[gnu::noinline]] bool guardedCopy(void* out, const void* from, std::size_t n)
{
    sigjmp_buf guard;
    if (sigsetjmp(guard, 0) != 0) {
        t_readGuard = nullptr;
        return false;
    }
    t_readGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_readGuard = nullptr;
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

bool MappedFile::read(const QByteArray& localPath, std::size_t offset, void* out, std::size_t n)
{
    const auto bytes = refresh(localPath);
    if (offset > bytes.size() || n > bytes.size() - offset)
        return false;
    if (guardedCopy(out, bytes.data() + offset, n))
        return true;
    m_checked = false;   // the file changed under the map: look again on the next call
    return false;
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
    const UniqueFd fd(::open(localPath.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return {};
    // Describe what was opened, not what was looked at: the file may have been replaced in between.
    if (::fstat(fd.get(), &st) != 0 || !statIdentity(st, now.device, now.inode, now.size, now.modified))
        return {};
    if (now.size > 0) {
        // The map keeps its own reference to the file: the descriptor closes at the end of this scope.
        void* p = ::mmap(nullptr, std::size_t(now.size), PROT_READ, MAP_SHARED, fd.get(), 0);
        if (p == MAP_FAILED)
            return {};
        m_data = p;
        m_size = std::size_t(now.size);
        installSigbusGuard();
    }
    m_mappedPath = localPath;
    m_identity = now;
    m_valid = true;
    return {static_cast<const std::uint8_t*>(m_data), m_size};
}

/*
 * Watches a directory, and its subdirectories on request, through inotify, and reports changes at
 * the pace of a timer. StartWatch adds the watches and starts the timer; each tick drains the
 * queued events into one set of flags and calls onChangeDetected at most once, however many events
 * there were. m_watches maps each watch descriptor to its path, which is needed to build the path
 * of a new subdirectory, as an event carries only the bare name.
 */
#include "service/cWatchForChanges.h"

#include <QFile>

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace {

// IN_ONLYDIR makes adding a watch fail when the path is not a directory.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                           IN_ONLYDIR;

}  // namespace

cWatchForChanges::cWatchForChanges()
{
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

cWatchForChanges::~cWatchForChanges()
{
    StopWatch();
}

bool cWatchForChanges::StartWatch(const QString& sDir, int nTimerInterval, bool bStartSuspended,
                                  bool bWatchSubTree)
{
    // Ends an earlier watch first; it also clears m_suspended, so the new value must be set after
    // it.
    StopWatch();
    m_suspended = bStartSuspended;
    if (sDir.isEmpty() || nTimerInterval <= 0)
        return false;
    m_fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!m_fd)
        return false;
    const QByteArray dir = QFile::encodeName(sDir);
    const int wd = ::inotify_add_watch(m_fd.get(), dir.constData(), kMask);
    if (wd < 0) {
        StopWatch();
        return false;
    }
    m_watches.insert(wd, dir);
    m_subTree = bWatchSubTree;
    if (m_subTree)
        addTree(dir);
    m_dir = sDir;
    m_timer.start(nTimerInterval);
    return true;
}

void cWatchForChanges::StopWatch()
{
    m_timer.stop();
    m_fd.reset();
    m_watches.clear();
    m_dir.clear();
    m_suspended = false;
}

void cWatchForChanges::addTree(const QByteArray& dir)
{
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return;
    while (const dirent* entry = ::readdir(d)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || entry->d_type != DT_DIR)
            continue;
        const QByteArray sub = dir + '/' + name;
        const int wd = ::inotify_add_watch(m_fd.get(), sub.constData(), kMask | IN_DONT_FOLLOW);
        // inotify returns the same descriptor for a directory it already watches, so this test
        // keeps a directory from being walked twice.
        if (wd >= 0 && !m_watches.contains(wd)) {
            m_watches.insert(wd, sub);
            addTree(sub);
        }
    }
    ::closedir(d);
}

void cWatchForChanges::tick()
{
    // Nothing is read while suspended, so events wait in the kernel's queue for a later tick.
    if (m_suspended || !m_fd)
        return;
    const int changes = drain();
    if (changes != 0 && onChangeDetected)
        onChangeDetected(changes);
}

int cWatchForChanges::drain()
{
    alignas(inotify_event) char buffer[16 * 1024];
    int changes = 0;
    for (;;) {
        const ssize_t got = ::read(m_fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // EAGAIN: drained
        for (ssize_t off = 0; off < got;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + off);
            // Events vary in length: the name follows the fixed part, and len counts it with its
            // padding.
            off += ssize_t(sizeof(inotify_event)) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                // Events were lost: every kind may have happened.
                changes |= kFileNameChanged | kSizeChanged | kWriteTimeChanged | kDirNameChanged;
                continue;
            }
            const bool isDir = ev->mask & IN_ISDIR;
            if (ev->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                changes |= isDir ? kDirNameChanged : kFileNameChanged;
            if ((ev->mask & IN_MODIFY) && !isDir)
                changes |= kSizeChanged | kWriteTimeChanged;
            if (ev->mask & IN_ATTRIB)
                changes |= kWriteTimeChanged;
            // The kernel has dropped this watch, for instance because its directory was deleted,
            // so the descriptor no longer names a path.
            if (ev->mask & IN_IGNORED)
                m_watches.remove(ev->wd);
            // A subdirectory that appears later gets its own watch here, since inotify does not
            // watch below a directory by itself.
            if (m_subTree && isDir && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len > 0) {
                const QByteArray sub = m_watches.value(ev->wd) + '/' + QByteArray(ev->name);
                const int wd = ::inotify_add_watch(m_fd.get(), sub.constData(), kMask | IN_DONT_FOLLOW);
                if (wd >= 0)
                    m_watches.insert(wd, sub);
            }
        }
    }
    return changes;
}

#include "service/FolderWatch.h"

#include <QFile>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                           IN_ONLYDIR;
// The watched folder itself going away (deleted, or renamed: the watch would follow it elsewhere).
constexpr uint32_t kSelfMask = IN_DELETE_SELF | IN_MOVE_SELF;
// A parent: names appearing or leaving, and the parent itself going away.
constexpr uint32_t kAnchorMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR;
constexpr int kAllChanges = FolderWatch::kFileNameChanged | FolderWatch::kSizeChanged |
                            FolderWatch::kWriteTimeChanged | FolderWatch::kDirNameChanged;

QByteArray parentOf(const QByteArray& dir)
{
    const qsizetype slash = dir.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : dir.left(slash);
}

bool isDirectory(const QByteArray& path, struct stat* st)
{
    return ::stat(path.constData(), st) == 0 && S_ISDIR(st->st_mode);
}

}  // namespace

FolderWatch::FolderWatch()
{
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_soon.setSingleShot(true);
    m_soon.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_soon, &QTimer::timeout, [this] { tick(); });
}

void FolderWatch::setSuspendWatch(bool bNewVal)
{
    m_suspended = bNewVal;
    // While suspended the events wait in the system; the notifier would report them again and again.
    if (m_notifier)
        m_notifier->setEnabled(!m_suspended);
    if (!m_suspended && m_fd)
        m_soon.start(0);
}

FolderWatch::~FolderWatch()
{
    StopWatch();
}

bool FolderWatch::StartWatch(const QString& sDir, int nTimerInterval, bool bStartSuspended,
                                  bool bWatchSubTree)
{
    StopWatch();
    m_suspended = bStartSuspended;
    if (sDir.isEmpty() || nTimerInterval <= 0)
        return false;
    m_fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!m_fd)
        return false;
    QByteArray path = QFile::encodeName(sDir);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    m_path = path;
    m_subTree = bWatchSubTree;
    if (!watchDirectory()) {
        StopWatch();
        return false;
    }
    m_dir = sDir;
    m_timer.start(nTimerInterval);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Read);
    m_notifier->setEnabled(!m_suspended);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        // Not read here: the tick drains the events, at most a few milliseconds from now.
        m_notifier->setEnabled(false);
        if (!m_soon.isActive())
            m_soon.start(kCoalesceMs);
    });
    return true;
}

void FolderWatch::StopWatch()
{
    m_timer.stop();
    m_soon.stop();
    m_notifier.reset();
    m_fd.reset();
    m_watches.clear();
    m_dir.clear();
    m_path.clear();
    m_dirWatch = -1;
    m_anchorWatch = -1;
    m_anchor.clear();
    m_recheck = false;
    m_suspended = false;
}

// Watches the folder now at m_path (and its sub-tree when asked), anchored at its parent.
bool FolderWatch::watchDirectory()
{
    struct stat st{};
    const int wd = ::inotify_add_watch(m_fd.get(), m_path.constData(), kMask | kSelfMask);
    if (wd < 0 || ::stat(m_path.constData(), &st) != 0)
        return false;
    m_dirWatch = wd;
    m_dirDevice = st.st_dev;
    m_dirInode = st.st_ino;
    m_watches.insert(wd, m_path);
    if (m_subTree)
        addTree(m_path);
    anchorAt(parentOf(m_path));
    return true;
}

void FolderWatch::unwatchDirectory()
{
    // The old folder's watches end; their IN_IGNORED events name watches no longer known.
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        ::inotify_rm_watch(m_fd.get(), it.key());
    m_watches.clear();
    m_dirWatch = -1;
}

void FolderWatch::anchorAt(const QByteArray& dir)
{
    if (m_anchorWatch >= 0 && m_anchor == dir)
        return;
    if (m_anchorWatch >= 0)
        ::inotify_rm_watch(m_fd.get(), m_anchorWatch);
    m_anchorWatch = -1;
    m_anchor.clear();
    if (dir == m_path)
        return;  // the root folder has no parent to watch
    const int wd = ::inotify_add_watch(m_fd.get(), dir.constData(), kAnchorMask);
    if (wd < 0 || m_watches.contains(wd))
        return;
    m_anchorWatch = wd;
    m_anchor = dir;
}

// After the folder may have left its path: watches whatever folder is there now, or the nearest
// existing parent until one comes. Returns the change bits to report.
int FolderWatch::rewatch()
{
    m_recheck = false;
    int changes = 0;
    // Each pass looks again after placing its watches, so a folder made in between is not missed.
    for (int pass = 0; pass < 64; ++pass) {
        struct stat st{};
        if (isDirectory(m_path, &st)) {
            if (m_dirWatch >= 0 && quint64(st.st_dev) == m_dirDevice && quint64(st.st_ino) == m_dirInode) {
                anchorAt(parentOf(m_path));
                return changes;
            }
            unwatchDirectory();
            changes |= kAllChanges;  // another folder: every file in it may differ
            if (watchDirectory())
                continue;  // confirm it is still the one there
        } else if (m_dirWatch >= 0) {
            unwatchDirectory();
            changes |= kAllChanges;
        }
        QByteArray anchor = parentOf(m_path);
        while (anchor != "/" && !isDirectory(anchor, &st))
            anchor = parentOf(anchor);
        anchorAt(anchor);
        // Whether the next folder below the anchor appeared meanwhile.
        const qsizetype slash = m_path.indexOf('/', anchor == "/" ? 1 : anchor.size() + 1);
        if (!isDirectory(slash < 0 ? m_path : m_path.left(slash), &st))
            return changes;
    }
    return changes;
}

void FolderWatch::addTree(const QByteArray& dir)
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
        if (wd >= 0 && !m_watches.contains(wd)) {
            m_watches.insert(wd, sub);
            addTree(sub);
        }
    }
    ::closedir(d);
}

void FolderWatch::tick()
{
    ++m_ticks;
    if (m_suspended || !m_fd)
        return;
    int changes = drain();
    if (m_recheck)
        changes |= rewatch();
    if (m_notifier)
        m_notifier->setEnabled(true);
    if (changes != 0 && onChangeDetected)
        onChangeDetected(changes);
}

int FolderWatch::drain()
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
            off += ssize_t(sizeof(inotify_event)) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                // Events were lost: every kind may have happened, the folder may have gone.
                changes |= kAllChanges;
                m_recheck = true;
                continue;
            }
            if (ev->wd == m_anchorWatch) {
                // Only whether the folder is still the one at its path matters here.
                if (ev->mask & IN_IGNORED)
                    m_anchorWatch = -1;
                m_recheck = true;
                continue;
            }
            if (ev->wd == m_dirWatch && (ev->mask & (kSelfMask | IN_IGNORED))) {
                // The folder left its path (or its watch ended): its files are gone from there.
                changes |= kFileNameChanged | kDirNameChanged;
                m_recheck = true;
            }
            const bool isDir = ev->mask & IN_ISDIR;
            if (ev->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                changes |= isDir ? kDirNameChanged : kFileNameChanged;
            if ((ev->mask & IN_MODIFY) && !isDir)
                changes |= kSizeChanged | kWriteTimeChanged;
            if (ev->mask & IN_ATTRIB)
                changes |= kWriteTimeChanged;
            if (ev->mask & IN_IGNORED) {
                m_watches.remove(ev->wd);
                if (ev->wd == m_dirWatch)
                    m_dirWatch = -1;
            }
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

// Tells its owner that something changed in a directory: one inotify watch, drained without blocking
// as soon as the system has events for it (a few milliseconds later, so a burst of writes is reported
// once) and at each tick of a QTimer as a fallback; ChangeDetected always arrives between other events. The directory is
// watched by its path: when it is renamed away, deleted or replaced, the folder found at the path is
// watched instead (a change is reported), and while none is there, the nearest existing parent is
// watched until it comes back. Every inotify call of the program lives in this file pair. Loop
// thread only.
#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class FolderWatch {
public:
    // How long after the system's first event a burst is reported.
    static constexpr int kCoalesceMs = 2;

    // Bits of eChangeType.
    static constexpr int kFileNameChanged = 1;  // a file created, deleted or renamed
    static constexpr int kSizeChanged = 2;
    static constexpr int kWriteTimeChanged = 4;
    static constexpr int kDirNameChanged = 8;  // a directory created, deleted or renamed

    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Starts watching sDir, replacing any earlier watch; true on success.
    bool StartWatch(const QString& sDir, int nTimerInterval, bool bStartSuspended, bool bWatchSubTree);
    void StopWatch();

    // While true, ticks report nothing; changes seen meanwhile are reported at the first tick after.
    bool SuspendWatch() const { return m_suspended; }
    void setSuspendWatch(bool bNewVal);

    bool isWatching() const { return m_fd.isValid(); }
    // Ticks run since construction, suspended ones included: what a test awaits instead of sleeping.
    quint64 tickCount() const { return m_ticks; }
    QString watchedDirectory() const { return m_dir; }

    std::function<void(int eChangeType)> onChangeDetected;

private:
    void tick();
    int drain();
    void addTree(const QByteArray& dir);
    int rewatch();
    bool watchDirectory();
    void unwatchDirectory();
    void anchorAt(const QByteArray& dir);

    UniqueFd m_fd;  // the inotify instance; closing it releases every watch on it
    bool m_suspended = false;
    quint64 m_ticks = 0;
    bool m_subTree = false;
    QString m_dir;
    QByteArray m_path;  // m_dir as the system takes it
    QHash<int, QByteArray> m_watches;  // watch descriptor -> directory (several with sub-trees)
    int m_dirWatch = -1;  // the watch on m_path itself; -1 while it is not there
    quint64 m_dirDevice = 0;  // which folder that watch is on
    quint64 m_dirInode = 0;
    // A parent that reports the folder's name being created, deleted or renamed: its own parent
    // while the folder is there, the nearest existing one while it is not.
    int m_anchorWatch = -1;
    QByteArray m_anchor;
    bool m_recheck = false;  // an event may have taken the folder from its path
    QTimer m_timer;
    std::unique_ptr<QSocketNotifier> m_notifier;  // the inotify descriptor has events
    QTimer m_soon;  // reports the events a few milliseconds after the first of a burst
};

// The change watches of the service, shared by its clients: one watch per folder however many
// clients follow a log in it, started with the first of them and stopped after the last. A change in
// a folder is reported once, with the folder, and the owner asks each client's log. Owned by LogService;
// loop thread.
#pragma once

#include "service/FolderWatch.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class LogWatches {
public:
    static constexpr int kIntervalMs = 500;

    LogWatches() = default;
    ~LogWatches();
    LogWatches(const LogWatches&) = delete;
    LogWatches& operator=(const LogWatches&) = delete;

    // One more (or one fewer) client follows a log in `directory`. Empty names are ignored.
    void subscribe(const QString& directory);
    void unsubscribe(const QString& directory);

    // Folders watched now.
    int count() const { return int(m_watches.size()); }
    bool watches(const QString& directory) const { return m_watches.contains(directory); }

    std::function<void(const QString& directory)> onChange;

private:
    struct Entry {
        std::shared_ptr<FolderWatch> watch;
        int users = 0;
    };
    QHash<QString, Entry> m_watches;
};

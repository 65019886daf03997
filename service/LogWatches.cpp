#include "service/LogWatches.h"

#include <QTimer>

LogWatches::~LogWatches()
{
    for (Entry& entry : m_watches)
        entry.watch->onChangeDetected = nullptr;
}

void LogWatches::subscribe(const QString& directory)
{
    if (directory.isEmpty())
        return;
    Entry& entry = m_watches[directory];
    if (entry.users++ > 0)
        return;
    entry.watch = std::make_shared<FolderWatch>();
    entry.watch->onChangeDetected = [this, directory](int) {
        if (onChange)
            onChange(directory);
    };
    // A folder that cannot be watched leaves its clients without notices, as with one client.
    entry.watch->StartWatch(directory, kIntervalMs, false, false);
}

void LogWatches::unsubscribe(const QString& directory)
{
    const auto it = m_watches.find(directory);
    if (it == m_watches.end() || --it->users > 0)
        return;
    std::shared_ptr<FolderWatch> watch = std::move(it->watch);
    m_watches.erase(it);
    watch->onChangeDetected = nullptr;
    watch->StopWatch();
    // Released from the loop: this may run inside the watch's own tick.
    QTimer::singleShot(0, [watch] {});
}

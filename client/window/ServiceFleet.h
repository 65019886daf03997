// The services of a window that follows several, after the first (the window's own connection, which
// hands its logs over with takeFirst): one ServiceLink each, the last log each one brought, and the
// merged log of all of them (MergedLog), kept up to date as logs come. No widget. Loop thread only.
#pragma once

#include "client/connection/TailCopy.h"
#include "client/log/MergedLog.h"
#include "client/window/ServiceLink.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ServiceFleet
{
public:
    ServiceFleet();
    ~ServiceFleet();

    // Services, the first included.
    int count() const { return 1 + int(m_links.size()); }
    bool several() const { return count() > 1; }
    // Service `service` (1 .. count() - 1).
    ServiceLink& link(int service) { return *m_links[std::size_t(service - 1)]; }
    const ServiceLink& link(int service) const { return *m_links[std::size_t(service - 1)]; }

    // A service more (disconnected); returns its number. Call setNames after.
    int add(const ServiceLink::Fields& fields);
    // Ends and removes service `service` (>= 1). Call setNames after.
    void remove(int service);
    // The names the views show, one per service; the merged log is made anew from the logs each
    // service last brought (onMerged tells). With one service there is no merged log.
    void setNames(const std::vector<QString>& names);
    const std::vector<QString>& names() const { return m_names; }

    // The first service's new log.
    void takeFirst(const LogSnapshotPtr& log, const LogChange& change, bool firstLineCut);
    // The last log service `service` brought (none yet: nullptr) and whether its first line is cut.
    const LogSnapshotPtr& lastLog(int service) const { return m_last[std::size_t(service)].log; }
    bool lastCut(int service) const { return m_last[std::size_t(service)].cut; }

    // Every service after the first: connect, disconnect, send the fields, ask for the log.
    void connectOthers();
    void disconnectOthers();
    void sendOthersFields();
    void requestOthersLogs();

    const MergedLog& merged() const { return m_merged; }

    // The merged log changed (several services only).
    std::function<void(const MergedLog::Update& update)> onMerged;
    // Service `service` (>= 1) changed state.
    std::function<void(int service)> onStateChange;
    // A line of service `service` (>= 1) for the event pane.
    std::function<void(int service, const QString& line)> onEvent;

private:
    struct Last {
        LogSnapshotPtr log;
        bool cut = false;
    };
    void took(int service, const LogSnapshotPtr& log, const LogChange& change, bool firstLineCut);
    void wire(int service);

    std::vector<std::unique_ptr<ServiceLink>> m_links;
    std::vector<Last> m_last{1};   // by service, the first included
    std::vector<QString> m_names{QString()};
    MergedLog m_merged;
};

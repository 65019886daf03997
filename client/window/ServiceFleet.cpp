/*
 * Keeps the links and the last log of each service side by side, and feeds both into the merged
 * log. A log from a link comes through onLog, the first service's through takeFirst(), and both
 * end in took(), which stores it and merges it when there are several services. After add() or
 * remove() the numbers have changed, so setNames() must follow to build the merged log again.
 */
#include "client/window/ServiceFleet.h"

ServiceFleet::ServiceFleet() = default;

ServiceFleet::~ServiceFleet()
{
    // The links are destroyed after this body; what they report while closing must not reach the
    // owner.
    onMerged = nullptr;
    onStateChange = nullptr;
    onEvent = nullptr;
}

int ServiceFleet::add(const ServiceLink::Fields& fields)
{
    m_links.push_back(std::make_unique<ServiceLink>());
    // m_last has one entry more than m_links, since entry 0 belongs to the first service.
    m_last.push_back({});
    const int service = count() - 1;
    link(service).fields = fields;
    wire(service);
    return service;
}

void ServiceFleet::wire(int service)
{
    ServiceLink& l = link(service);
    // The links move in the vector when one before them goes: they are found by their address.
    const ServiceLink* self = &l;
    // The number is looked up at each call, because remove() shifts the services behind the one
    // removed.
    auto numberOf = [this, self] {
        for (std::size_t i = 0; i < m_links.size(); ++i) {
            if (m_links[i].get() == self)
                return int(i) + 1;
        }
        return -1;
    };
    l.onLog = [this, numberOf](const LogSnapshotPtr& log, const LogChange& change, bool cut) {
        took(numberOf(), log, change, cut);
    };
    l.onStateChange = [this, numberOf] {
        if (onStateChange)
            onStateChange(numberOf());
    };
    l.onEvent = [this, numberOf](const QString& line) {
        if (onEvent)
            onEvent(numberOf(), line);
    };
}

void ServiceFleet::remove(int service)
{
    if (service < 1 || service >= count())
        return;
    std::unique_ptr<ServiceLink> gone = std::move(m_links[std::size_t(service - 1)]);
    m_links.erase(m_links.begin() + (service - 1));
    // Removing service 2 erases m_links[1] but m_last[2].
    m_last.erase(m_last.begin() + service);
    // The link dies at the end of this function, and its closing must not report under a number
    // that is gone.
    gone->onLog = nullptr;
    gone->onStateChange = nullptr;
    gone->onEvent = nullptr;
}

void ServiceFleet::setNames(const std::vector<QString>& names)
{
    m_names = names;
    // Missing names become empty and surplus ones are dropped, so there is one per service.
    m_names.resize(std::size_t(count()));
    std::vector<QByteArray> servers;
    for (const QString& name : m_names)
        servers.push_back(name.toUtf8());
    m_merged.setServers(several() ? servers : std::vector<QByteArray>());
    if (!several())
        return;
    // All the logs are placed first and merged once; a service without a log yet is skipped.
    for (int i = 0; i < count(); ++i) {
        if (m_last[std::size_t(i)].log)
            m_merged.place(i, m_last[std::size_t(i)].log, m_last[std::size_t(i)].cut);
    }
    const MergedLog::Update update = m_merged.remerge();
    if (onMerged)
        onMerged(update);
}

void ServiceFleet::takeFirst(const LogSnapshotPtr& log, const LogChange& change, bool firstLineCut)
{
    took(0, log, change, firstLineCut);
}

void ServiceFleet::took(int service, const LogSnapshotPtr& log, const LogChange& change, bool firstLineCut)
{
    if (service < 0 || service >= count())
        return;
    // Stored even with one service, so that setNames() can merge it when a second is added.
    m_last[std::size_t(service)] = {log, firstLineCut};
    if (!several())
        return;
    const MergedLog::Update update
        = m_merged.take(service, log, firstLineCut, change.added, change.droppedBytes, change.keptBytes);
    if (update.changed && onMerged)
        onMerged(update);
}

void ServiceFleet::connectOthers()
{
    for (auto& l : m_links)
        l->connect();
}

void ServiceFleet::disconnectOthers()
{
    for (auto& l : m_links)
        l->disconnect();
}

void ServiceFleet::sendOthersFields()
{
    for (auto& l : m_links)
        l->sendFields();
}

void ServiceFleet::requestOthersLogs()
{
    for (auto& l : m_links) {
        if (l->connection().isConnected())
            l->connection().requestLog();
    }
}

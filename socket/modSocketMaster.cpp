#include "socket/modSocketMaster.h"

#include "socket/ErrorTable.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unordered_map>

namespace {

struct SocketEntry {
    modSocketMaster::ReadyCallback onReadable;
    modSocketMaster::ReadyCallback onWritable;
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct Registry {
    int objectCount = 0;
    int dispatchDepth = 0;
    int lastLookupId = 0;
    std::unordered_map<int, SocketEntry> sockets;
    std::unordered_map<int, modSocketMaster::LookupDone> lookups;
    modSocketMaster::LookupStarter lookupStarter;
    std::function<void(const QString&, const QString&)> display;
};

// Created on first use and never destroyed: notifier and lookup callbacks may still arrive while
// static objects are being torn down at exit, and must find a live registry.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// Parent of every notifier and receiver of lookup results; lives as long as the registry.
QObject* context()
{
    static QObject* instance = new QObject;
    return instance;
}

// Marks a dispatch in progress: a notifier unregistered meanwhile may be the one whose signal is
// running, so it is only disabled and deleted once control is back in the event loop.
class DispatchScope {
public:
    DispatchScope() { ++registry().dispatchDepth; }
    ~DispatchScope() { --registry().dispatchDepth; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

void retire(QSocketNotifier* notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    if (registry().dispatchDepth > 0)
        notifier->deleteLater();
    else
        delete notifier;
}

void dispatch(int fd, bool writable)
{
    Registry& r = registry();
    const auto it = r.sockets.find(fd);
    if (it == r.sockets.end())
        return;
    // A copy: the callback may unregister its socket (and so destroy the stored one) while it runs.
    const modSocketMaster::ReadyCallback callback = writable ? it->second.onWritable : it->second.onReadable;
    if (!callback)
        return;
    DispatchScope scope;
    // The owner may close, hand over or destroy itself in here: nothing below touches it again.
    callback();
}

int lookupErrorCode(const QHostInfo& info, QStringList& addresses)
{
    if (info.error() == QHostInfo::HostNotFound)
        return kErrHostNotFound;
    if (info.error() != QHostInfo::NoError)
        return kErrTryAgain;
    for (const QHostAddress& candidate : info.addresses()) {
        const auto protocol = candidate.protocol();
        if (protocol == QAbstractSocket::IPv4Protocol || protocol == QAbstractSocket::IPv6Protocol)
            addresses << candidate.toString();
    }
    if (!addresses.isEmpty())
        return 0;
    return info.addresses().isEmpty() ? kErrHostNotFound : kErrNoData;
}

} // namespace

void SetErrorDisplay(std::function<void(const QString& description, const QString& source)> display)
{
    registry().display = std::move(display);
}

namespace modSocketMaster {

void ShowErrorDisplay(const QString& description, const QString& source)
{
    const auto display = registry().display;
    if (display) {
        display(description, source);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(source), qUtf8Printable(description));
}

void InitiateProcesses()
{
    // Linux needs no socket library start-up: only the count of live objects is kept.
    ++registry().objectCount;
}

void FinalizeProcesses()
{
    Registry& r = registry();
    if (r.objectCount > 0)
        --r.objectCount;
}

int ObjectCount()
{
    return registry().objectCount;
}

void RegisterSocket(int fd, ReadyCallback onReadable, ReadyCallback onWritable)
{
    Registry& r = registry();
    UnregisterSocket(fd);
    SocketEntry entry;
    entry.onReadable = std::move(onReadable);
    entry.onWritable = std::move(onWritable);
    entry.read = new QSocketNotifier(fd, QSocketNotifier::Read, context());
    QObject::connect(entry.read, &QSocketNotifier::activated, context(),
                     [fd](QSocketDescriptor, QSocketNotifier::Type) { dispatch(fd, false); });
    entry.write = new QSocketNotifier(fd, QSocketNotifier::Write, context());
    entry.write->setEnabled(false);
    QObject::connect(entry.write, &QSocketNotifier::activated, context(),
                     [fd](QSocketDescriptor, QSocketNotifier::Type) { dispatch(fd, true); });
    r.sockets[fd] = entry;
}

void UnregisterSocket(int fd)
{
    Registry& r = registry();
    const auto it = r.sockets.find(fd);
    if (it == r.sockets.end())
        return;
    const SocketEntry entry = it->second;
    r.sockets.erase(it);
    retire(entry.read);
    retire(entry.write);
}

bool IsSocketRegistered(int fd)
{
    return registry().sockets.count(fd) != 0;
}

void SetSocketCallbacks(int fd, ReadyCallback onReadable, ReadyCallback onWritable)
{
    const auto it = registry().sockets.find(fd);
    if (it == registry().sockets.end())
        return;
    it->second.onReadable = std::move(onReadable);
    it->second.onWritable = std::move(onWritable);
}

void SetReadNotification(int fd, bool enabled)
{
    const auto it = registry().sockets.find(fd);
    if (it != registry().sockets.end() && it->second.read->isEnabled() != enabled)
        it->second.read->setEnabled(enabled);
}

void SetWriteNotification(int fd, bool enabled)
{
    const auto it = registry().sockets.find(fd);
    if (it != registry().sockets.end() && it->second.write->isEnabled() != enabled)
        it->second.write->setEnabled(enabled);
}

bool ReadNotificationEnabled(int fd)
{
    const auto it = registry().sockets.find(fd);
    return it != registry().sockets.end() && it->second.read->isEnabled();
}

bool WriteNotificationEnabled(int fd)
{
    const auto it = registry().sockets.find(fd);
    return it != registry().sockets.end() && it->second.write->isEnabled();
}

int RegisteredSocketCount()
{
    return static_cast<int>(registry().sockets.size());
}

namespace {

void startSystemLookup(int lookupId, const QString& hostName)
{
    QHostInfo::lookupHost(hostName, context(), [lookupId](const QHostInfo& info) {
        QStringList addresses;
        const int code = lookupErrorCode(info, addresses);
        FinishLookup(lookupId, code, addresses);
    });
}

} // namespace

int StartLookup(const QString& hostName, LookupDone done)
{
    Registry& r = registry();
    const int id = ++r.lastLookupId;
    r.lookups[id] = std::move(done);
    if (r.lookupStarter)
        r.lookupStarter(id, hostName);
    else
        startSystemLookup(id, hostName);
    return id;
}

void FinishLookup(int lookupId, int errorCode, const QString& address)
{
    FinishLookup(lookupId, errorCode, address.isEmpty() ? QStringList() : QStringList{address});
}

void FinishLookup(int lookupId, int errorCode, const QStringList& addresses)
{
    Registry& r = registry();
    const auto it = r.lookups.find(lookupId);
    if (it == r.lookups.end())
        return;  // cancelled
    const LookupDone done = std::move(it->second);
    r.lookups.erase(it);
    DispatchScope scope;
    done(lookupId, errorCode, addresses);
}

void CancelLookup(int lookupId)
{
    // Dropping the entry is the cancellation: the result, when it comes, finds no completion and is
    // discarded. QHostInfo::abortHostLookup is not used because it leaks the pending callback, and a
    // lookup already running cannot be stopped anyway.
    registry().lookups.erase(lookupId);
}

int PendingLookupCount()
{
    return static_cast<int>(registry().lookups.size());
}

void SetLookupStarter(LookupStarter starter)
{
    registry().lookupStarter = std::move(starter);
}

} // namespace modSocketMaster

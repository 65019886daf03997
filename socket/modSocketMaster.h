// The state every CSocketMaster shares: the registry of sockets with their readiness notifiers, the
// host lookups in flight, and the one replaceable error display.
// It knows no socket object: each descriptor has a read and a write callback, each lookup a completion.
// Loop thread only (the thread that runs the Qt event loop and owns the sockets).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Shows the box of a failed notification whose Error handler set CancelDisplay to false. Default:
// a line on standard error. Programs with a window install a QMessageBox, tests a recorder; an empty
// function restores the default.
void SetErrorDisplay(std::function<void(const QString& description, const QString& source)> display);

namespace modSocketMaster {

using ::SetErrorDisplay;

// Calls the installed display function.
void ShowErrorDisplay(const QString& description, const QString& source);

// Reference counting of live objects (every CSocketMaster calls these from its constructor and
// destructor).
void InitiateProcesses();
void FinalizeProcesses();
int ObjectCount();

// The socket table: descriptor -> what to call when it is readable and when it is writable, with one
// read notifier and one write notifier per socket. The write notifier starts disabled; the owner
// enables it while a connect is pending or its send buffer is not empty. A callback may unregister
// its own socket or destroy its owner; the dispatcher touches nothing of it afterwards.
using ReadyCallback = std::function<void()>;
void RegisterSocket(int fd, ReadyCallback onReadable, ReadyCallback onWritable);
void UnregisterSocket(int fd);
bool IsSocketRegistered(int fd);
// A new owner of a registered socket (an accepted connection being taken) installs its callbacks.
void SetSocketCallbacks(int fd, ReadyCallback onReadable, ReadyCallback onWritable);
void SetReadNotification(int fd, bool enabled);
void SetWriteNotification(int fd, bool enabled);
int RegisteredSocketCount();
// Whether readiness of the socket is watched now (false for an unregistered socket).
bool ReadNotificationEnabled(int fd);
bool WriteNotificationEnabled(int fd);

// Host lookups in flight: the completion runs unless the lookup was cancelled. The error code is 0
// with the addresses (IPv6 and IPv4, in the resolver's order of preference), else 11001 (no such
// host), 11002 (try again) or 11004 (no address).
using LookupDone = std::function<void(int lookupId, int errorCode, const QStringList& addresses)>;
int StartLookup(const QString& hostName, LookupDone done);
void CancelLookup(int lookupId);
int PendingLookupCount();

// The seam of host lookups, as a name server is neither fast nor certain in tests: by default a lookup
// asks the system resolver (QHostInfo). A starter installed here is told of each new lookup instead,
// and whoever answers calls FinishLookup (a lookup cancelled meanwhile is ignored). An empty function
// restores the system resolver.
using LookupStarter = std::function<void(int lookupId, const QString& hostName)>;
void SetLookupStarter(LookupStarter starter);
void FinishLookup(int lookupId, int errorCode, const QStringList& addresses);
void FinishLookup(int lookupId, int errorCode, const QString& address);

} // namespace modSocketMaster

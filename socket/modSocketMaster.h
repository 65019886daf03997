// The state every CSocketMaster shares: the registry of sockets with their readiness notifiers, the
// pending accepted connections, the host lookups in flight, and the one replaceable error display.
// Loop thread only (the thread that runs the Qt event loop and owns the sockets).
#pragma once

#include <QString>

#include <functional>
#include <memory>

class CSocketMaster;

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

// The socket table: descriptor -> owning object, with one read notifier and one write notifier per
// socket. The write notifier starts disabled; the owner enables it while a connect is pending or its
// send buffer is not empty.
void RegisterSocket(int fd, CSocketMaster* owner);
void UnregisterSocket(int fd);
bool IsSocketRegistered(int fd);
void ChangeSocketOwner(int fd, CSocketMaster* owner);
void SetReadNotification(int fd, bool enabled);
void SetWriteNotification(int fd, bool enabled);
int RegisteredSocketCount();
// Whether readiness of the socket is watched now (false for an unregistered socket).
bool ReadNotificationEnabled(int fd);
bool WriteNotificationEnabled(int fd);

// Accepted connections that no owner has taken yet, each held by a holder object that keeps what
// arrives until Accept hands it over.
void AddAccept(int fd, std::unique_ptr<CSocketMaster> holder);
CSocketMaster* FindAccept(int fd);
std::unique_ptr<CSocketMaster> TakeAccept(int fd);
// Closes and drops the request when nobody took it.
void DropAccept(int fd);

// Host lookups in flight: the completion goes to the owner unless the lookup was cancelled.
int StartLookup(const QString& hostName, CSocketMaster* owner);
void CancelLookup(int lookupId);

} // namespace modSocketMaster

// The run modes of halvoran without any window: install, uninstall, the systemd service and the
// foreground mode of a stand-alone run without a tray. Each returns the program's exit status.
// Main thread only; the running modes spin a local event loop until SIGTERM or SIGINT.
#pragma once

#include "service/host/MessageSink.h"
#include "service/host/ServiceSystem.h"

#include <QString>

#include <functional>
#include <memory>

class clsNTService;

namespace hv::host {

// The connection handler as the running modes hold it: kept alive while they run and destroyed
// (closing the listener and the client's connection) before they report that they stopped.
struct StartedHandler {
    std::shared_ptr<void> object; // null: the handler could not start
    int port = 0;                 // the port it listens on
    QString error;                // why it could not start, for the user
    std::function<QString()> clients; // who is connected now ("none", "2 (127.0.0.1 x2)"); may be empty
};
using HandlerFactory = std::function<StartedHandler()>;

int runInstall(MessageSink& messages, clsNTService& service, const QString& programPath);
int runUninstall(MessageSink& messages, clsNTService& service);

// The -service mode. Refuses with a message unless systemd started the program; otherwise creates the
// handler, reports READY=1 once it listens, and runs until SIGTERM/SIGINT, then STOPPING=1.
int runService(MessageSink& messages, const ServiceSystem& system, const HandlerFactory& createHandler);

// Stand-alone without a tray: creates the handler, prints the status text once and runs until
// SIGTERM/SIGINT.
int runForeground(MessageSink& messages, const HandlerFactory& createHandler);

} // namespace hv::host

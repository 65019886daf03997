// The stand-alone mode with a display: the tray icon when the desktop has a notification area, the
// foreground mode otherwise. Main (GUI) thread, inside a QApplication.
#pragma once

#include "service/host/MessageSink.h"
#include "service/host/RunModes.h"

namespace hv::host {

// Runs until "Salir", SIGTERM or SIGINT; returns the exit status. Without a tray the foreground mode
// runs and writes to the terminal instead of messages.
int runStandAlone(MessageSink& messages, const HandlerFactory& createHandler);

} // namespace hv::host

// Starts halvoran's connection handler clsMain from the service settings file, for the running modes.
// Main thread only.
#pragma once

#include "service/host/RunModes.h"

namespace hv::host {

// Reads the settings at settingsPath (a missing file gives the defaults) and creates clsMain. An
// unreadable or unclear settings file, or a port that cannot be listened on, gives no handler and
// the reason.
StartedHandler startMainHandler(const QString& settingsPath);

// startMainHandler on the file named by HALVORAN_CONFIG, else /etc/halvoran/halvoran.conf.
HandlerFactory mainHandlerFactory();

} // namespace hv::host

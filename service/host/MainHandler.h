// Starts halvoran's connection handler clsMain from the service settings file, for the running modes.
// Main thread only.
#pragma once

#include "service/ServiceSettings.h"
#include "service/host/RunModes.h"

namespace hv::host {

// Reads the settings at settingsPath (a missing file gives the defaults) and creates clsMain. An
// unreadable or unclear settings file, or a port that cannot be listened on, gives no handler and
// the reason.
StartedHandler startMainHandler(const QString& settingsPath);

// startMainHandler on the file named by HALVORAN_CONFIG, else /etc/halvoran/halvoran.conf.
HandlerFactory mainHandlerFactory();

// "cannot listen: Address already in use. (port 5998)" and the like: why listening failed, for the user.
QString listenFailureText(const ServiceSettings& settings, const QString& description);

} // namespace hv::host

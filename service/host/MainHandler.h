// Starts halvoran's connection handler LogService from the service settings file, for the running modes.
// Main thread only.
#pragma once

#include "service/ServiceSettings.h"
#include "service/host/RunModes.h"

namespace hv::host {

// Reads the settings at settingsPath and creates LogService. A missing file gives the defaults, unless the
// user named it (named: a typo must not start a service on settings nobody meant). A missing named file,
// an unreadable or unclear settings file, or a port that cannot be listened on gives no handler and the
// reason. A handler listening beyond this machine for every address writes exposureWarning once.
StartedHandler startMainHandler(const QString& settingsPath, bool named = false);

// startMainHandler on the file named by HALVORAN_CONFIG, else /etc/halvoran/halvoran.conf.
HandlerFactory mainHandlerFactory();

// The warning for settings that listen beyond loopback with no clients list; empty for any other.
QString exposureWarning(const ServiceSettings& settings);

// "cannot listen: Address already in use. (port 5998)" and the like: why listening failed, for the user.
QString listenFailureText(const ServiceSettings& settings, const QString& description);

} // namespace hv::host

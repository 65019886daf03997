#include "service/host/MainHandler.h"

#include "service/ForegroundRunner.h"
#include "service/ServiceSettings.h"
#include "service/clsMain.h"
#include "socket/SocketError.h"

namespace hv::host {

StartedHandler startMainHandler(const QString& settingsPath)
{
    StartedHandler started;
    ServiceSettings settings;
    if (!ServiceSettings::load(settingsPath, settings, started.error))
        return started;
    try {
        auto handler = std::make_shared<clsMain>(settings);
        started.port = handler->ListeningPort();
        started.object = std::move(handler);
    } catch (const SocketError& e) {
        started.error = ForegroundRunner::listenFailureText(settings, e.description());
    }
    return started;
}

HandlerFactory mainHandlerFactory()
{
    return [] { return startMainHandler(ServiceSettings::defaultPath()); };
}

} // namespace hv::host

#include "service/host/MainHandler.h"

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
        started.clients = [weak = std::weak_ptr<clsMain>(handler)] {
            const std::shared_ptr<clsMain> service = weak.lock();
            return service ? service->ClientsText() : QStringLiteral("none");
        };
        started.object = std::move(handler);
    } catch (const SocketError& e) {
        started.error = listenFailureText(settings, e.description());
    }
    return started;
}

HandlerFactory mainHandlerFactory()
{
    return [] { return startMainHandler(ServiceSettings::defaultPath()); };
}

QString listenFailureText(const ServiceSettings& settings, const QString& description)
{
    const QString where = settings.listen.isEmpty()
                              ? QStringLiteral("port %1").arg(settings.port)
                              : QStringLiteral("address %1, port %2").arg(settings.listen).arg(settings.port);
    return QStringLiteral("cannot listen: %1 (%2)").arg(description, where);
}

} // namespace hv::host

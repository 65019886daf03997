/*
 * Loads the settings, starts the connection handler on them and returns either the handler with
 * its port and a client-text callback, or an error text. A SocketError from starting to listen is
 * caught here and turned into that error text. The address and clients settings also decide
 * whether a warning is logged once the handler listens.
 */
#include "service/host/MainHandler.h"

#include "service/ServiceSettings.h"
#include "service/LogService.h"
#include "socket/SocketError.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace hv::host {

StartedHandler startMainHandler(const QString& settingsPath, bool named)
{
    StartedHandler started;
    ServiceSettings settings;
    const QFileInfo file(settingsPath);
    // exists() follows links, so a link to a missing target counts as absent; the isSymLink test
    // sends it on to load instead.
    if (named && !file.exists() && !file.isSymLink()) {
        started.error = QStringLiteral("Settings file %1 (named by HALVORAN_CONFIG) does not exist.").arg(settingsPath);
        return started;
    }
    if (!ServiceSettings::load(settingsPath, settings, started.error))
        return started;
    try {
        auto handler = std::make_shared<LogService>(settings);
        started.port = handler->ListeningPort();
        // The weak reference keeps this callback from prolonging the handler's life; once the
        // handler is gone it answers "none".
        started.clients = [weak = std::weak_ptr<LogService>(handler)] {
            const std::shared_ptr<LogService> service = weak.lock();
            return service ? service->ClientsText() : QStringLiteral("none");
        };
        started.object = std::move(handler);
        if (const QString warning = exposureWarning(settings); !warning.isEmpty())
            qWarning("halvoran: %s", qPrintable(warning));
    } catch (const SocketError& e) {
        started.error = listenFailureText(settings, e.description());
    }
    return started;
}

HandlerFactory mainHandlerFactory()
{
    return [] { return startMainHandler(ServiceSettings::defaultPath(), !qEnvironmentVariableIsEmpty("HALVORAN_CONFIG")); };
}

QString exposureWarning(const ServiceSettings& settings)
{
    if (!settings.clients.isEmpty())
        return {};
    const QByteArray address = settings.listen.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address.constData(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127)
        return {};
    if (inet_pton(AF_INET6, address.constData(), &v6) == 1
        && (IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127)))
        return {};
    const QString where = settings.listen.isEmpty() ? QStringLiteral("every address") : settings.listen;
    return QStringLiteral("listening on %1, port %2, with no clients setting: any machine that reaches it may "
                          "read the allowed logs (set clients, or listen = 127.0.0.1 and come in over SSH)")
        .arg(where)
        .arg(settings.port);
}

QString listenFailureText(const ServiceSettings& settings, const QString& description)
{
    const QString where = settings.listen.isEmpty()
                              ? QStringLiteral("port %1").arg(settings.port)
                              : QStringLiteral("address %1, port %2").arg(settings.listen).arg(settings.port);
    // One two-argument call fills both places at once, so a "%2" inside the description is not
    // replaced.
    return QStringLiteral("cannot listen: %1 (%2)").arg(description, where);
}

} // namespace hv::host

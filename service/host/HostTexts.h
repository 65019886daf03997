// The fixed texts of the run modes: messages shown by -install, -uninstall, -service, the tray menu and
// the command-line help. Plain constants, usable from any thread.
#pragma once

#include "protocol/Protocol.h"

#include <QString>

namespace hv::host {

inline constexpr char kServiceName[] = "halvoran";
inline constexpr char kDisplayName[] = "Halvoran";
inline constexpr char kMessageTitle[] = "Halvoran";
inline constexpr int kDefaultPort = protocol::kDefaultPort;

// "Halvoran v1.0.12"
QString versionText();
// "Halvoran v1.0.12 Ready\nListening: <port>"
QString statusText(int port = kDefaultPort);
// The same with a third line, "Clients: <clients>" (who is connected, as LogService::ClientsText says).
QString statusText(int port, const QString& clients);
// The six lines of the about box.
QString aboutText();
// What --help prints.
QString usageText();
// What halvoran-tray --help prints.
QString trayUsageText();

inline const QString kInstallNotSupported =
    QStringLiteral("Halvoran sólo se puede instalar como servicio en sistemas con systemd.");
inline const QString kInstalled = QStringLiteral(
    "Servicio instalado correctamente. Es posible que tenga que reiniciar el administrador de servicios "
    "para ver a Halvoran en la lista.");
inline const QString kUninstalled = QStringLiteral(
    "Servicio desinstalado correctamente. Es posible que tenga que reiniciar el administrador de "
    "servicios para que Halvoran desaparezca de la lista.");
inline const QString kExpectedService = QStringLiteral("Se esperaba que Halvoran se ejecutase como servicio.");
inline const QString kServiceNotSupported = QStringLiteral(
    "Para iniciar Halvoran como servicio debe ejecutarse en sistemas con systemd. Si tiene un sistema "
    "operativo anterior, ejecute el programa de forma normal.");
// Failures of install and remove; the system's reason follows on the next line.
inline const QString kInstallFailed = QStringLiteral("No se pudo instalar el servicio Halvoran.");
inline const QString kUninstallFailed = QStringLiteral("No se pudo desinstalar el servicio Halvoran.");
// A service whose connection handler could not start (settings unreadable, port taken).
inline const QString kStartFailed = QStringLiteral("Halvoran no pudo iniciarse.");

// A stand-alone run on a display whose tray program is not installed beside halvoran; it goes on in the
// foreground.
inline const QString kTrayNotInstalled = QStringLiteral(
    "El icono del área de notificación está en el programa halvoran-tray, que no está instalado "
    "(paquete halvoran-tray: sudo apt install halvoran-tray). Halvoran sigue en primer plano.");
// The tray program is there but could not be started; the system's reason follows.
inline const QString kTrayNotStarted =
    QStringLiteral("No se pudo iniciar halvoran-tray; Halvoran sigue en primer plano.");

inline const QString kJournalStarted = QStringLiteral("Halvoran started");
inline const QString kJournalStopped = QStringLiteral("Halvoran stopped");
// When SIGTERM/SIGINT cannot be turned into an event: a stop then ends the program at once.
inline const QString kStopSignalsNotCaught =
    QStringLiteral("Halvoran cannot catch stop signals; a stop will end it without closing its connection");

} // namespace hv::host

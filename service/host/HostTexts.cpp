/*
 * Builds the version, status, about and help texts. The version line is made from the protocol's
 * version text and opens the status and about texts, so they change together with it. The longer
 * status text extends the shorter one, while the help texts are fixed Spanish literals.
 */
#include "service/host/HostTexts.h"

#include "protocol/Protocol.h"

namespace hv::host {

QString versionText()
{
    // The protocol:: qualifier matters: without it the call would find this function itself and
    // recurse without end.
    return QStringLiteral("Halvoran v") + QString::fromLatin1(protocol::versionText());
}

QString statusText(int port)
{
    return versionText() + QStringLiteral(" Ready\nListening: ") + QString::number(port);
}

QString statusText(int port, const QString& clients)
{
    // The added line brings its own leading newline because the two-line text ends without one.
    return statusText(port) + QStringLiteral("\nClients: ") + clients;
}

QString aboutText()
{
    return versionText() + QStringLiteral(" - (c) 2026 The Halvoran developers\n"
                                          "\n"
                                          "Web: https://halvoran.example.org\n"
                                          "E-mail: halvoran@example.org\n"
                                          "\n"
                                          "Running in stand-alone mode. Start with -service command line "
                                          "to run as a service.");
}

QString usageText()
{
    // Ends with a newline of its own because runHalvoran prints it with fputs, which adds none,
    // unlike the puts used for the version.
    return QStringLiteral(
        "Uso: halvoran [-install | -uninstall | -service]\n"
        "\n"
        "  (sin opciones)  se ejecuta como programa: con pantalla, con un icono en el área de\n"
        "                  notificación (halvoran-tray, paquete aparte); sin pantalla o sin\n"
        "                  halvoran-tray, en primer plano, hasta Ctrl+C\n"
        "  -install        instala Halvoran como servicio de systemd (requiere root)\n"
        "  -uninstall      detiene y desinstala el servicio (requiere root)\n"
        "  -service        se ejecuta como servicio (lo usa systemd)\n"
        "  --help          muestra esta ayuda\n"
        "  --version       muestra la versión\n"
        "\n"
        "Configuración: /etc/halvoran/halvoran.conf, o el fichero que indique HALVORAN_CONFIG.\n");
}

QString trayUsageText()
{
    // The switch lines and the configuration line repeat those of usageText, so a change there
    // belongs here too.
    return QStringLiteral(
        "Uso: halvoran-tray\n"
        "\n"
        "  Ejecuta el servicio Halvoran como programa, con un icono en el área de notificación\n"
        "  (menú: Salir, Estado, Acerca de...). Sin área de notificación o sin pantalla se\n"
        "  ejecuta en primer plano, hasta Ctrl+C. halvoran lo inicia por sí mismo cuando hay\n"
        "  pantalla; el servicio de systemd lo ejecuta halvoran.\n"
        "\n"
        "  --help          muestra esta ayuda\n"
        "  --version       muestra la versión\n"
        "\n"
        "Configuración: /etc/halvoran/halvoran.conf, o el fichero que indique HALVORAN_CONFIG.\n");
}

} // namespace hv::host

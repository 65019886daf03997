// hvclient: the desktop client of the Halvoran log service.
#include "client/settings/ClientSettings.h"
#include "client/settings/CommandLine.h"
#include "client/settings/modINI.h"
#include "client/window/fMain.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hvclient"));
    QApplication::setApplicationDisplayName(QStringLiteral("Cliente de Halvoran"));
    QApplication::setDesktopFileName(QStringLiteral("hvclient"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/hvclient/icons/hvclient-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    modINI::setFileNotFoundNotice(
        [](const QString& title, const QString& text) { QMessageBox::critical(nullptr, title, text); });
    ClientSettings::ensureFileExists();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    fMain window{CommandLine(arguments)};
    window.Form_Load();
    return app.exec();
}

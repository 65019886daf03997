// hvclient: the desktop client of the Halvoran log service.
#include "client/settings/ClientSettings.h"
#include "client/settings/CommandLine.h"
#include "client/settings/modINI.h"
#include "client/window/fMain.h"
#include "protocol/ProgramVersion.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

// Answered before any window or display is needed, so package checks and shells can ask.
bool answerInformationOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("usage: hvclient [-i PROFILE.hvp [-c]]\n"
                       "The desktop client of the Halvoran log service: shows a web server's access log\n"
                       "live, as raw text, as a table and as a diagram of its visitors.\n"
                       "  -i PROFILE.hvp   start with the settings of a saved profile\n"
                       "  -c               with -i: connect at once\n"
                       "  -h, --help       show this help\n"
                       "  --version        show the version\n",
                       stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            protocol::printProgramVersion("hvclient");
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (answerInformationOption(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hvclient"));
    QApplication::setApplicationDisplayName(QStringLiteral("Cliente de Halvoran"));
    QApplication::setDesktopFileName(QStringLiteral("hvclient"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/hvclient/icons/hvclient-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    // Every text of the window is Spanish: numbers and dates in the Spanish way, and Qt's own dialogs
    // (file dialogs, message box buttons) from Qt's Spanish catalogue.
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(spanish);
    QTranslator qtTexts;
    if (qtTexts.load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    modINI::setFileNotFoundNotice(
        [](const QString&, const QString& text) {
            // The notice is "<file> not found." under "File Not Found"; the window says it in Spanish.
            const QString suffix = QStringLiteral(" not found.");
            const QString file = text.endsWith(suffix) ? text.chopped(suffix.size()) : text;
            QMessageBox::critical(nullptr, QStringLiteral("Archivo no encontrado"),
                                  QStringLiteral("No se encuentra el archivo %1.").arg(file));
        });
    ClientSettings::ensureFileExists();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    fMain window{CommandLine(arguments)};
    window.Form_Load();
    return app.exec();
}

// controlsdemo: shows the client's controls wired together. With --screenshot FILE it saves a picture of
// the window once it is shown and ends (for checking the look without a person).
#include "DemoWindow.h"

#include "client/controls/ctlTabs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char** argv)
{
    // Must exist before the parser reads the arguments and before any widget is made.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the client's controls wired together."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a picture and end."),
                                        QStringLiteral("file"));
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("Select this tab first."), QStringLiteral("n"));
    parser.addOption(screenshot);
    const QCommandLineOption drag(QStringLiteral("drag"),
                                  QStringLiteral("Hold the splitter bar half-way through a drag without live update."));
    parser.addOption(tab);
    parser.addOption(drag);
    const QCommandLineOption classic(QStringLiteral("classic"), QStringLiteral("Draw the tab strip without the theme."));
    parser.addOption(classic);
    // Ends the program here for --help or an unknown option, so no window is created then.
    parser.process(app);

    DemoWindow window;
    if (parser.isSet(classic))
        window.tabs()->setThemed(false);
    // Text that is not a number becomes 0 through toInt().
    if (parser.isSet(tab))
        window.tabs()->setSelectedTab(parser.value(tab).toInt());
    window.show();
    // Runs at 100 ms, before the picture at 300 ms, so both options together show the bar in
    // mid-drag.
    if (parser.isSet(drag))
        QTimer::singleShot(100, &window, [&window] { window.dragSplitterForScreenshot(); });
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // The name is captured by copy because the local is gone when the timer fires; the window
        // lives until exec() returns.
        QTimer::singleShot(300, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            // Makes exec() return, so the exit status tells a script whether the picture was
            // written.
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}

// A whole log from a running service into the real window offscreen, as a user opening it would see
// it: hvclient's window started with a profile that connects at once (tail length: the whole file),
// timed from the window's creation until the raw view has painted the file's last line at its end.
// Prints the time and the window's phases (the transfer as the status line shows it, the whole log
// taken in by the window, its last lines painted).
// Usage: bench_window_open HOST:PORT FILE   (the service must serve FILE)
#include "client/rawview/widgets/RawLogView.h"
#include "client/rawview/widgets/RawTextArea.h"
#include "client/settings/ClientSettings.h"
#include "client/window/fMain.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Processor time this process has used, user and system: on a shared machine it tells the window's
// own work apart from the time it waited for a core.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The file's last line, as the raw view's text ends with it.
QByteArray lastLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    f.seek(std::max<qint64>(0, f.size() - 4096));
    QByteArray tail = f.readAll();
    while (tail.endsWith('\n') || tail.endsWith('\r'))
        tail.chop(1);
    return tail.mid(tail.lastIndexOf('\n') + 1) + "\r\n";
}

// Notes when the raw view paints.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_window_open HOST:PORT FILE\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString address = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QByteArray last = lastLine(path);
    const qint64 size = QFileInfo(path).size();
    if (last.size() <= 2 || size <= 0) {
        std::fprintf(stderr, "bench_window_open: %s has no lines\n", argv[2]);
        return 2;
    }

    // A settings file and a profile of its own, so the user's are neither read nor changed.
    QTemporaryDir dir;
    ClientSettings::setFilePath(dir.filePath(QStringLiteral("hvclient.ini")));
    {
        QFile settings(dir.filePath(QStringLiteral("hvclient.ini")));
        settings.open(QIODevice::WriteOnly);
        settings.write("[settings]\n");
        QFile profile(dir.filePath(QStringLiteral("run.hvp")));
        profile.open(QIODevice::WriteOnly);
        profile.write(QStringLiteral("[main]\nip=%1\nnumbytes=%2\nlogpath=%3\nview=1\n")
                          .arg(address)
                          .arg(std::min<qint64>(size, 2100000000))
                          .arg(path)
                          .toUtf8());
    }
    WindowSeams seams;
    seams.showCritical = [](QWidget*, const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    };
    seams.chooseProfileToOpen = [](QWidget*) { return QString(); };
    seams.chooseProfileToSave = [](QWidget*) { return QString(); };
    seams.execModal = [](QDialog&) {};
    seams.openUrl = [](const QUrl&) { return false; };

    QElapsedTimer clock;
    clock.start();
    fMain window(CommandLine({QStringLiteral("-i"), dir.filePath(QStringLiteral("run.hvp")), QStringLiteral("-c")}),
                 seams);
    window.Form_Load();
    PaintWatch watch;
    window.logf->area()->viewport()->installEventFilter(&watch);

    double firstBytes = -1;
    double lastProgress = -1;
    double received = -1;
    double shown = -1;
    double cpu = -1;
    while (clock.elapsed() < 120000) {
        app.processEvents(QEventLoop::AllEvents, 5);
        const double now = double(clock.nsecsElapsed()) / 1e9;
        // The status line shows the transfer's progress ten times a second: its last showing is the
        // transfer's end, give or take 0.1 s.
        if (window.transferText().startsWith(QStringLiteral("Recibiendo")))
            lastProgress = now;
        if (firstBytes < 0 && window.transferBarShown())
            firstBytes = now;
        const LogSnapshotPtr& log = window.logf->snapshot();
        const bool whole = log && log->text().endsWith(last);
        if (whole && received < 0) {
            received = now;
            watch.painted = false;  // a paint from now on shows this text
        }
        if (whole && watch.painted && window.logf->area()->showsEnd()) {
            shown = now;
            cpu = cpuSeconds();
            break;
        }
    }
    if (shown < 0) {
        std::fprintf(stderr, "bench_window_open: the last line was not shown within 120 s\n");
        return 1;
    }
    std::printf("window: %lld bytes, %lld lines; transfer from %.2f s to about %.2f s, whole log in the window at "
                "%.2f s, last lines shown at %.2f s (processor time %.2f s); peak memory %.0f MB\n",
                qlonglong(size), qlonglong(window.logf->snapshot()->lineCount()), firstBytes, lastProgress, received,
                shown, cpu, double(peakResidentKb()) / 1024.0);
    std::printf("shown %.3f\n", shown);
    return 0;
}

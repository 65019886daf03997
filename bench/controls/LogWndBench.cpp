// Event log pane speed: 20,000 LogPRT calls with the maximum at 1000, as a transfer of 100 MB logs one
// line per chunk. Runs the pane shown (offscreen unless a display is set), once with the calls back to
// back and once running the event loop (timers, painting) after every line, as between the chunks of a
// transfer.
#include "bench/client/CpuClock.h"
#include "client/controls/logWnd.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

const int kLines = qEnvironmentVariableIntValue("HV_LINES") ? qEnvironmentVariableIntValue("HV_LINES") : 20000;

void run(const char* name, bool eventLoopEachLine)
{
    logWnd pane;
    pane.resize(260, 400);
    pane.SetMaxLength(1000);
    pane.show();
    QApplication::processEvents();
    QElapsedTimer wall;
    wall.start();
    const auto cpuStart = CpuClock::now();
    for (int i = 0; i < kLines; ++i) {
        pane.LogPRT(QStringLiteral("Recibido bloque %1 (5000 bytes)").arg(i));
        if (eventLoopEachLine)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    const double cpu = secondsSince(cpuStart);
    std::printf("%-34s %6d lines: %7.3f s CPU, %7.3f s wall, %5.1f us per line; %lld characters kept\n", name,
                kLines, cpu, wall.elapsed() / 1000.0, cpu * 1e6 / kLines, qlonglong(pane.Text().size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    run("LogPRT, maximum 1000", false);
    run("LogPRT + event loop, maximum 1000", true);
    return 0;
}

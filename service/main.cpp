// The halvoran program: reads the service settings and runs the log service in the foreground.
#include "service/ForegroundRunner.h"
#include "service/ServiceSettings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ServiceSettings settings;
    QString error;
    if (!ServiceSettings::load(ServiceSettings::defaultPath(), settings, error)) {
        std::fprintf(stderr, "halvoran: %s\n", qPrintable(error));
        return 1;
    }
    return ForegroundRunner::run(settings);
}

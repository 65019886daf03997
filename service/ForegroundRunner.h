// Runs the service headless in the foreground: creates clsMain, prints the status text once and runs
// the event loop until SIGINT or SIGTERM. Main thread, with a QCoreApplication already created.
#pragma once

#include "service/ServiceSettings.h"

#include <QString>

class ForegroundRunner {
public:
    // The program's exit status: 0 after a stop signal, 1 when the service cannot listen.
    static int run(const ServiceSettings& settings);

    // "Address already in use. (port 5998)" and the like: why listening failed, for the user.
    static QString listenFailureText(const ServiceSettings& settings, const QString& description);
};

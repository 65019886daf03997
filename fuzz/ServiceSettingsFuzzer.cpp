// The service's settings reader on any text: it either accepts it with sane values or refuses it with
// a message naming the file, and never crashes.
#include "service/ServiceSettings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    ServiceSettings settings;
    QString error;
    if (ServiceSettings::parse(text, QStringLiteral("fuzz.conf"), settings, error)) {
        if (settings.port < 0 || settings.port > 65535 || settings.allow.isEmpty())
            std::abort();
        for (const QString& path : settings.allow)
            if (!path.startsWith(QLatin1Char('/')))
                std::abort();
        settings.clients.allows(QStringLiteral("192.0.2.1"));
    } else if (!error.startsWith(QStringLiteral("fuzz.conf:"))) {
        std::abort();
    }
    return 0;
}

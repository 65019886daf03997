// The access-log line decoder on any bytes: it never crashes, and each field it finds is part of the
// line (the size text aside, which it formats).
#include "client/log/DecodeLogLine.h"

#include <QLocale>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Spanish, QLocale::Spain)};
    for (const QLocale& locale : locales) {
        const DecodedLine decoded = DecodeLogLine(line, locale);
        for (int field : {0, 2, 3})
            if (!decoded[field].isEmpty() && !line.contains(QByteArrayView(decoded[field])))
                std::abort();
        FormatBytes(double(size) * 1021.5, {}, locale);
    }
    return 0;
}

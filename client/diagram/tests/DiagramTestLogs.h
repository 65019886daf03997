// Logs and geolocation data made up for the diagram tests: combined-format lines from generated
// visitors, and a small data folder (one located block, one flag) in a temporary folder.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/diagram/FlagList.h"
#include "client/geo/clsHostIP.h"
#include "client/geo/tests/GeoTestFiles.h"
#include "client/diagram/tests/TestGif.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

inline QByteArray logLine(const QByteArray& host, const QByteArray& path, const QByteArray& bytes)
{
    return host + " - - [15/Dec/2026:06:00:00 +0000] \"GET " + path + " HTTP/1.1\" 200 " + bytes
        + " \"http://example.com/\" \"Mozilla/5.0 (X11; Linux x86_64)\"";
}

// The address of generated visitor v: mostly private addresses, every 7th in the located block
// 203.0.113.0/24, every 13th a name that is no address.
inline QByteArray visitorAddress(int v)
{
    if (v % 13 == 12)
        return "host-" + QByteArray::number(v) + ".example";
    if (v % 7 == 3)
        return "203.0.113." + QByteArray::number(v % 250);
    return "10." + QByteArray::number(v / 65536 % 256) + "." + QByteArray::number(v / 256 % 256) + "."
        + QByteArray::number(v % 256);
}

// `visitors` visitors; visitor v makes (v % 11) + 1 requests, the lines of all visitors interleaved.
// Paths of many lengths (some over 40 characters), sizes in bytes, KB, MB, GB and "-".
inline QByteArray generatedLogText(int visitors, int linesAtLeast = 0)
{
    static const QByteArray sizes[] = {"512", "12345", "3355443", "1610612736", "-", "0", "1048576"};
    QByteArray text;
    int line = 0;
    for (int round = 0; round < 12 || line < linesAtLeast; ++round) {
        for (int v = 0; v < visitors; ++v) {
            if (round >= v % 11 + 1 && line >= linesAtLeast)
                continue;
            QByteArray path = "/r" + QByteArray::number(round) + "/v" + QByteArray::number(v);
            if ((v + round) % 3 == 0)
                path += "/a-rather-long-folder-name/and-a-page-" + QByteArray::number(round) + ".html";
            if (!text.isEmpty())
                text += "\r\n";
            text += logLine(visitorAddress(v), path, sizes[(v + round) % 7]);
            ++line;
        }
        if (visitors == 0)
            break;
    }
    return text;
}

inline LogSnapshotPtr generatedLog(int visitors, int linesAtLeast = 0)
{
    return LogSnapshot::fromText(generatedLogText(visitors, linesAtLeast));
}

// Block 203.0.113.x: country 226 (UNITED STATES, flag US: left half red, right half blue), city 1.
struct TestGeoData {
    QTemporaryDir dir;
    clsHostIP geo;
    FlagList flags;

    TestGeoData()
    {
        const QString folder = dir.path() + QLatin1Char('/');
        writeHostFile(folder + QLatin1String(geo::kHostFileName), {{(203u << 16) | (0u << 8) | 113u, {226, 1}}});
        writeCityFile(folder + QLatin1String(geo::kCityFileName), {{"Springfield", "Illinois", {}, {}}});
        QDir(folder).mkpath(QStringLiteral("flags"));
        writeTestGif(folder + QLatin1String("flags/US.gif"), 16, 11);
        geo.setDataPath(folder);
        flags.load(geo, folder + QLatin1String("flags/"));
    }
};

// Builds small geolocation data files in a temporary folder for the lookup tests.
#pragma once

#include "client/geo/GeoFormat.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <cstring>
#include <map>
#include <vector>

struct TestCity {
    QByteArray city;
    QByteArray state;
    std::array<std::uint8_t, 4> latitude{};
    std::array<std::uint8_t, 4> longitude{};
};

inline QByteArray cityRecordBytes(const TestCity& c)
{
    geo::CityRecord r;
    std::memset(r.city, ' ', sizeof r.city);
    std::memset(r.state, ' ', sizeof r.state);
    std::memcpy(r.city, c.city.constData(), std::min<std::size_t>(c.city.size(), sizeof r.city));
    std::memcpy(r.state, c.state.constData(), std::min<std::size_t>(c.state.size(), sizeof r.state));
    std::memcpy(r.latitude, c.latitude.data(), 4);
    std::memcpy(r.longitude, c.longitude.data(), 4);
    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
}

inline bool writeCityFile(const QString& path, const std::vector<TestCity>& cities)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const TestCity& c : cities)
        f.write(cityRecordBytes(c));
    return true;
}

struct TestHost {
    std::uint8_t country;
    std::uint16_t city;   // stored as is, so values of 32768 and more can be written
};

// A host file of `size` bytes (full size by default, sparse on disk) with the given records set.
inline bool writeHostFile(const QString& path, const std::map<std::uint32_t, TestHost>& records,
                          qint64 size = qint64(geo::kHostFileSize))
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.resize(size))
        return false;
    for (const auto& [number, host] : records) {
        const char bytes[3] = {char(host.country), char(host.city & 0xff), char(host.city >> 8)};
        if (!f.seek(qint64(number) * 3) || f.write(bytes, 3) != 3)
            return false;
    }
    return true;
}

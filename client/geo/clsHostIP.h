// Geolocation lookup over the two data files (country and city by IPv4 address). The country table
// itself lives in CountryTable; CountryName/CountryCode read it. One instance per main window; main
// thread only.
#pragma once

#include "client/geo/GeoFormat.h"
#include "client/geo/MappedFile.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class clsHostIP {
public:
    clsHostIP() = default;

    QString DataPath() const { return m_dataPath; }
    void setDataPath(const QString& path);
    QString Address() const { return m_address; }
    void setAddress(const QString& address);

    // Country table (geo::countryName, geo::countryCode), entries 1 to 249; "" outside that range.
    QString CountryName(qint16 cID) const;
    QString CountryCode(qint16 cID) const;
    qint16 CountryCodesCount() const;

    // Both data files are present in DataPath.
    bool Available() const;
    static bool CheckAddr(const QString& sAddr);

    // Lookups for Address. Each call reads the files as they are on disk (through memory maps that are
    // renewed when a file is replaced or changed, checked at most once per recheck interval); a
    // missing, short or damaged file gives the empty answers ("", -1, 0) instead of an error.
    // The country's name as the window shows it: in Spanish where the system's iso-codes names it.
    QString CountryShown() const;
    QString Country() const;
    qint16 CountryIndex() const;
    QString City() const;
    QString State() const;
    double Latitude() const;
    double Longitude() const;

    // How often the files' identity is checked; 0 checks on every call.
    void setRecheckInterval(std::chrono::microseconds interval);

private:
    struct HostEntry {
        int country = 0;
        int city = 0;
    };

    using Octets = std::array<std::uint8_t, 3>;
    static std::optional<Octets> parseAddress(const QString& address);
    // The records of Address: nothing when it is malformed or the files do not hold them.
    std::optional<HostEntry> hostEntry() const;
    std::optional<geo::CityRecord> cityRecord() const;
    std::optional<geo::CityRecord> cityRecordAt(int k) const;

    QString m_dataPath;
    QString m_address;
    std::optional<Octets> m_addressOctets;   // Address parsed once when it is set
    QByteArray m_hostFile;   // full local paths, made when DataPath is set
    QByteArray m_cityFile;
    mutable MappedFile m_hostMap;
    mutable MappedFile m_cityMap;
};

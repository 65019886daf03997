// Geolocation speed: Country + City + State for random addresses through clsHostIP (memory maps that
// follow the files), next to the plain way of opening, reading and closing the file on every call.
#include "bench/client/CpuClock.h"
#include "client/geo/GeoFormat.h"
#include "client/geo/clsHostIP.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// Open, seek, read, close for every property, as a lookup without any kept state does it.
class OpenReadClose {
public:
    // The file names are joined and encoded once here, so the timed calls pay only for file access
    // and decoding.
    explicit OpenReadClose(const QString& folder)
        : m_host(QFile::encodeName(folder + "/" + geo::kHostFileName))
        , m_city(QFile::encodeName(folder + "/" + geo::kCityFileName))
    {
    }
    QString country(const QString& address) const
    {
        // Country 0 stands for no country and gives the same empty string as a bad address or a
        // failed read.
        geo::HostRecord r;
        if (!host(address, &r) || r.country == 0)
            return {};
        return m_names.CountryName(r.country);
    }
    QString city(const QString& address) const { return cityField(address, true); }
    QString state(const QString& address) const { return cityField(address, false); }

private:
    // pread takes the offset itself, so no separate seek is needed. A short read, as at the end of
    // the file, counts as failure, and the descriptor is closed either way.
    static bool readAt(const QByteArray& file, off_t offset, void* out, std::size_t size)
    {
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::pread(fd, out, size, offset) == ssize_t(size);
        ::close(fd);
        return ok;
    }
    bool host(const QString& address, geo::HostRecord* r) const
    {
        const QStringList parts = address.split(QLatin1Char('.'));
        if (parts.size() != 4 || !clsHostIP::CheckAddr(address))
            return false;
        // Only the first three parts choose the record, so addresses that differ in the last part
        // alone share one.
        const auto n = geo::hostRecordNumber(std::uint8_t(parts[0].toUInt()), std::uint8_t(parts[1].toUInt()),
                                             std::uint8_t(parts[2].toUInt()));
        // Records are 3 bytes apart: number 10 starts at byte 30. The cast comes before the
        // multiplication so that it is done in off_t.
        return readAt(m_host, off_t(n) * 3, r, sizeof *r);
    }
    QString cityField(const QString& address, bool cityName) const
    {
        geo::HostRecord r;
        if (!host(address, &r))
            return {};
        const int k = geo::cityNumberOf(r);
        geo::CityRecord c;
        // City numbers start at 1 and records are 83 bytes apart, so city 1 is at byte 0 and city
        // 3 at 166. A number of 0 or less means no city, and the file isn't opened.
        if (k <= 0 || !readAt(m_city, off_t(k - 1) * 83, &c, sizeof c))
            return {};
        // The fields have a fixed width, so the length is passed explicitly and the padding blanks
        // are trimmed off.
        return cityName ? QString::fromLatin1(c.city, sizeof c.city).trimmed()
                        : QString::fromLatin1(c.state, sizeof c.state).trimmed();
    }

    QByteArray m_host;
    QByteArray m_city;
    // Only turns country numbers into names; it is given no data path, as this class reads the
    // files itself.
    clsHostIP m_names;
};

// Writes a host file and a city file of random records with a fixed seed, and returns false if
// either can't be opened or written in full.
bool buildData(const QString& folder)
{
    std::mt19937 rng(7);
    QByteArray host(qsizetype(geo::kHostFileSize), Qt::Uninitialized);
    for (qsizetype i = 0; i < host.size(); i += 3) {
        const unsigned city = rng() % 32768;
        host[i] = char(rng() % 250);
        // The city number is stored low byte first: 1000, which is 0x03E8, becomes E8 and then 03.
        // Being below 32768, it leaves the top bit of the second byte clear.
        host[i + 1] = char(city & 0xff);
        host[i + 2] = char(city >> 8);
    }
    QByteArray cities;
    for (int k = 1; k <= geo::kMaxCityNumber; ++k) {
        geo::CityRecord c;
        // Blanks fill the record first; the copies below bring no terminating zero, so each name
        // ends in padding.
        std::memset(&c, ' ', sizeof c);
        const QByteArray name = "City " + QByteArray::number(k);
        const QByteArray state = "Region " + QByteArray::number(k % 400);
        std::memcpy(c.city, name.constData(), std::size_t(name.size()));
        std::memcpy(c.state, state.constData(), std::size_t(state.size()));
        geo::encodeBase128(std::uint32_t(rng() % 900000), c.latitude);
        geo::encodeBase128(std::uint32_t(rng() % 1800000), c.longitude);
        cities.append(reinterpret_cast<const char*>(&c), sizeof c);
    }
    QFile h(folder + "/" + geo::kHostFileName);
    QFile c(folder + "/" + geo::kCityFileName);
    // The conditions run left to right and stop at the first failure. Both files are closed when
    // the function returns, so their buffered data is written before main looks anything up.
    return h.open(QIODevice::WriteOnly) && h.write(host) == host.size() && c.open(QIODevice::WriteOnly)
        && c.write(cities) == cities.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("/tmp/hvgeobench-XXXXXX"));
    if (!buildData(dir.path())) {
        std::fprintf(stderr, "cannot write the data files\n");
        return 1;
    }

    std::mt19937 rng(11);
    QStringList addresses;
    // All addresses are made before any clock starts, so formatting them isn't timed.
    for (int i = 0; i < 200000; ++i)
        addresses << QStringLiteral("%1.%2.%3.%4").arg(rng() % 256).arg(rng() % 256).arg(rng() % 256).arg(rng() % 256);

    clsHostIP geo;
    geo.setDataPath(dir.path());
    qsizetype checksum = 0;
    const int rounds = 5;
    auto start = CpuClock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const QString& a : addresses) {
            // The address has to be set first, since the three property calls answer for the
            // current one.
            geo.setAddress(a);
            checksum += geo.Country().size() + geo.City().size() + geo.State().size();
        }
    }
    const double mapped = secondsSince(start);
    // Five rounds over 200000 addresses make 1,000,000 lookups.
    const double mappedRate = rounds * addresses.size() / mapped;

    // The same with the files' identity checked on every call: one stat per property.
    clsHostIP strict;
    strict.setDataPath(dir.path());
    strict.setRecheckInterval(std::chrono::microseconds(0));
    // Fewer lookups than above, taken from the front of the same list; each rate is divided by its
    // own count, so they remain comparable.
    const qsizetype strictCount = 50000;
    start = CpuClock::now();
    for (qsizetype i = 0; i < strictCount; ++i) {
        strict.setAddress(addresses[i]);
        checksum += strict.Country().size() + strict.City().size() + strict.State().size();
    }
    const double strictRate = strictCount / secondsSince(start);

    const OpenReadClose plain(dir.path());
    // Kept apart because it covers only 50000 lookups, while checksum covers both clsHostIP runs;
    // the two printed sums aren't expected to match.
    qsizetype plainChecksum = 0;
    const qsizetype plainCount = 50000;
    start = CpuClock::now();
    for (qsizetype i = 0; i < plainCount; ++i) {
        const QString& a = addresses[i];
        // When everything is found this opens files five times: country reads the host file, while
        // city and state each read the host file and then the city file.
        plainChecksum += plain.country(a).size() + plain.city(a).size() + plain.state(a).size();
    }
    const double plainTime = secondsSince(start);
    const double plainRate = plainCount / plainTime;

    std::printf("clsHostIP (memory maps, file identity checked once per coarse clock step): %.2f million lookups/s "
                "(one lookup = Country + City + State; %.2f million property calls/s)\n",
                mappedRate / 1e6, 3 * mappedRate / 1e6);
    std::printf("clsHostIP with a stat on every call: %.3f million lookups/s\n", strictRate / 1e6);
    std::printf("open-read-close on every call: %.3f million lookups/s\n", plainRate / 1e6);
    std::printf("ratio: %.1fx   (checksums %lld %lld)\n", mappedRate / plainRate, static_cast<long long>(checksum),
                static_cast<long long>(plainChecksum));
    return 0;
}

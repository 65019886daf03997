/*
 * Answers questions about one IPv4 address from fixed-size records in two mapped files.
 * setDataPath() builds the file paths and setAddress() parses the address once; a lookup then goes
 * from the octets to the host record, and for city, state and coordinates on to the city record
 * that it numbers. No record is kept between calls, and a failed step travels up as nullopt until
 * the public method turns it into its empty answer.
 */
#include "client/geo/clsHostIP.h"

#include "client/geo/LocalCountryNames.h"

#include "client/geo/CountryTable.h"
#include "client/geo/FileHelpers.h"
#include "client/geo/GeoFormat.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

QString fieldText(const char* data, std::size_t size)
{
    // Plain ASCII reads the same in both encodings, so the decoder is needed only for other bytes.
    if (std::all_of(data, data + size, [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return QString::fromLatin1(data, qsizetype(size));
    const QByteArray bytes(data, qsizetype(size));
    // Stateless makes a character cut off at the field's end count as an error instead of being
    // held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this assignment, so hasError() has to be asked after it.
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The field without its blanks; trimming the bytes first gives the same text with one string less.
QString trimmedFieldText(const char* data, std::size_t size)
{
    std::size_t begin = 0;
    while (begin < size && data[begin] == ' ')
        ++begin;
    while (size > begin && data[size - 1] == ' ')
        --size;
    return fieldText(data + begin, size - begin);
}

} // namespace

void clsHostIP::setDataPath(const QString& path)
{
    m_dataPath = path;
    const QString folder = geo::AddBackslash(path.trimmed());
    // A blank path must give empty file names, since AddBackslash("") is "/" and would point the
    // lookups at the root folder.
    m_hostFile = path.trimmed().isEmpty() ? QByteArray() : QFile::encodeName(folder + geo::kHostFileName);
    m_cityFile = path.trimmed().isEmpty() ? QByteArray() : QFile::encodeName(folder + geo::kCityFileName);
}

QString clsHostIP::CountryName(qint16 cID) const
{
    return geo::countryName(cID);
}

QString clsHostIP::CountryCode(qint16 cID) const
{
    return geo::countryCode(cID);
}

qint16 clsHostIP::CountryCodesCount() const
{
    return qint16(geo::kCountryCount);
}

bool clsHostIP::Available() const
{
    const QString folder = geo::AddBackslash(m_dataPath);
    return geo::FileExists(folder + geo::kHostFileName) && geo::FileExists(folder + geo::kCityFileName);
}

std::optional<std::array<std::uint8_t, 3>> clsHostIP::parseAddress(const QString& address)
{
    std::array<std::uint8_t, 3> octets{};
    int part = 0;
    const QChar* p = address.constData();
    const QChar* const end = p + address.size();
    while (true) {
        // One part: blanks, an optional sign, digits, blanks; its value 0 to 255.
        while (p < end && *p == QLatin1Char(' '))
            ++p;
        bool negative = false;
        if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-'))) {
            negative = *p == QLatin1Char('-');
            ++p;
        }
        int value = 0;
        int digits = 0;
        while (p < end && p->unicode() >= '0' && p->unicode() <= '9') {
            // The cap stops long digit runs from overflowing: "99999" goes 9, 99, 999, 1000, 1000
            // and is then refused as above 255.
            value = std::min(value * 10 + (p->unicode() - '0'), 1000);
            ++digits;
            ++p;
        }
        while (p < end && *p == QLatin1Char(' '))
            ++p;
        // A minus sign passes only before zero, so "-0" counts as 0 while "-1" is refused.
        if (digits == 0 || value > 255 || (negative && value != 0))
            return std::nullopt;
        // The fourth part is checked like the others but not stored, because a record covers a
        // whole /24 block.
        if (part < 3)
            octets[std::size_t(part)] = std::uint8_t(value);
        ++part;
        if (p == end)
            break;
        // After four parts anything left over is an error; a dot at the end of "1.2.3." fails in
        // the next round for lack of digits.
        if (*p != QLatin1Char('.') || part == 4)
            return std::nullopt;
        ++p;
    }
    if (part != 4)
        return std::nullopt;
    return octets;
}

bool clsHostIP::CheckAddr(const QString& sAddr)
{
    return parseAddress(sAddr).has_value();
}

void clsHostIP::setAddress(const QString& address)
{
    m_address = address;
    // A malformed address leaves this empty, which every lookup takes as no record, while
    // Address() still returns the text.
    m_addressOctets = parseAddress(address);
}

void clsHostIP::setRecheckInterval(std::chrono::microseconds interval)
{
    m_hostMap.setRecheckInterval(interval);
    m_cityMap.setRecheckInterval(interval);
}

std::optional<clsHostIP::HostEntry> clsHostIP::hostEntry() const
{
    if (!m_addressOctets)
        return std::nullopt;
    const auto& [a, b, c] = *m_addressOctets;
    // For 10.1.2.x the record number is 655360 + 256 + 2 = 655618, and the offset three times
    // that, 1966854.
    const std::size_t offset = std::size_t(geo::hostRecordNumber(a, b, c)) * geo::kHostRecordSize;
    geo::HostRecord record;
    if (!m_hostMap.read(m_hostFile, offset, &record, sizeof record))
        return std::nullopt;   // missing or short file: no record
    return HostEntry{record.country, geo::cityNumberOf(record)};
}

std::optional<geo::CityRecord> clsHostIP::cityRecord() const
{
    const auto entry = hostEntry();
    return entry ? cityRecordAt(entry->city) : std::nullopt;
}

// The city record, or nothing for numbers outside 1..32767 and records past the file's end.
std::optional<geo::CityRecord> clsHostIP::cityRecordAt(int k) const
{
    // Number 0 means no city, and a negative one would wrap around in the unsigned offset below.
    if (k < 1 || k > geo::kMaxCityNumber)
        return std::nullopt;
    geo::CityRecord record;
    if (!m_cityMap.read(m_cityFile, std::size_t(k - 1) * geo::kCityRecordSize, &record, sizeof record))
        return std::nullopt;
    return record;
}

QString clsHostIP::Country() const
{
    const auto entry = hostEntry();
    return entry ? CountryName(qint16(entry->country)) : QString();
}

QString clsHostIP::CountryShown() const
{
    const auto entry = hostEntry();
    // Country 0 goes to Country(), whose table has no entry 0, so the answer is empty.
    return entry && entry->country != 0 ? geo::LocalCountryNames::shown(int(entry->country)) : Country();
}

qint16 clsHostIP::CountryIndex() const
{
    const auto entry = hostEntry();
    return entry && entry->country != 0 ? qint16(entry->country) : qint16(-1);
}

// Each property decodes only its own field, straight from the map.
QString clsHostIP::City() const
{
    const auto record = cityRecord();
    return record ? trimmedFieldText(record->city, sizeof record->city) : QString();
}

QString clsHostIP::State() const
{
    const auto record = cityRecord();
    return record ? trimmedFieldText(record->state, sizeof record->state) : QString();
}

double clsHostIP::Latitude() const
{
    const auto record = cityRecord();
    // Bytes 0, 24, 85, 72 give 393216 + 10880 + 72 = 404168, so 40.4168; with 0x80 as the first
    // byte the result is -40.4168.
    return record ? geo::decodeCoordinate(geo::decodeBase128(record->latitude)) : 0.0;
}

double clsHostIP::Longitude() const
{
    const auto record = cityRecord();
    return record ? geo::decodeCoordinate(geo::decodeBase128(record->longitude)) : 0.0;
}

/*
 * Checks IP address lookups against small data files written into a temporary folder. The fixture
 * builds a host file, whose 3-byte records hold a country number and a city number for the first
 * three octets of an address, and a city file, which that city number indexes from 1. A test sets
 * an address on the shared lookup object and compares the answers. Some tests then swap, cut or
 * remove the files under the same object, which is where the recheck interval matters. The last
 * tests cover the number coding of coordinates without files.
 */
#include "client/geo/clsHostIP.h"
#include "GeoTestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct AddrCase {
    const char* name;
    const char* address;
    bool wellFormed;
};

// Leading zeros are accepted as plain padding and blanks around a part are ignored, but a hex
// prefix is refused. The last case has 20 digits, too many for a 64-bit integer, so overflow has
// to count as a refusal and must not wrap into 0 to 255.
const AddrCase kAddrCases[] = {
    {"plain", "10.1.2.3", true},
    {"lowest", "0.0.0.0", true},
    {"highest", "255.255.255.255", true},
    {"leading zeros", "010.001.002.003", true},
    {"blanks around parts", " 1. 2 .3 .4 ", true},
    {"three parts", "1.2.3", false},
    {"five parts", "1.2.3.4.5", false},
    {"fourth octet too big", "1.2.3.256", false},
    {"first octet too big", "256.1.1.1", false},
    {"negative part", "1.2.-3.4", false},
    {"empty part", "1..3.4", false},
    {"trailing dot", "1.2.3.4.", false},
    {"empty", "", false},
    {"letters", "a.b.c.d", false},
    {"host name", "www.example.com", false},
    {"ipv6", "::1", false},
    {"hex", "0x10.1.1.1", false},
    {"huge number", "1.2.3.99999999999999999999", false},
};

TEST(CheckAddr, AcceptsExactlyFourPartsFrom0To255)
{
    for (const AddrCase& c : kAddrCases)
        EXPECT_EQ(clsHostIP::CheckAddr(QString::fromLatin1(c.address)), c.wellFormed) << c.name;
}

// Takes the bytes in file order, the one with the highest weight first; for a coordinate the top
// bit of `a` is the sign.
std::array<std::uint8_t, 4> bytes4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return {a, b, c, d};
}

// A full-size host file with a few records and a city file of 40 records.
class HostIPLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-built folder.
        ASSERT_TRUE(m_dir.isValid());
        std::vector<TestCity> cities(40);
        // City numbers in host records start at 1, so city k sits at index k - 1 and its name
        // tells which record was read.
        for (int k = 1; k <= 40; ++k)
            cities[std::size_t(k - 1)] = {"City" + QByteArray::number(k), "State" + QByteArray::number(k), {}, {}};
        // Index 36 is city 37. The latitude bytes give 43 * 16384 + 106 * 128 + 32 = 718112, which
        // is 71.8112 degrees; the longitude has the sign bit set and 2 * 16384 + 33 * 128 + 46 =
        // 37038, which is -3.7038.
        cities[36] = {"Madrid", "Comunidad de Madrid", bytes4(0x00, 0x2B, 0x6A, 0x20), bytes4(0x80, 0x02, 0x21, 0x2E)};
        cities[1] = {"  Padded  name", "\tTab", bytes4(0, 0, 0, 1), bytes4(0, 0, 0, 0)};
        // The literal is split before the last "a" because a hex escape takes every hex digit that
        // follows, and "\xada" would not fit in a char.
        cities[2] = {"M\xc3\xa1laga", "Andaluc\xc3\xad" "a", {}, {}};
        // The single byte E1 followed by "l" is not valid UTF-8, so this name can only be read as
        // Latin-1.
        cities[3] = {"M\xe1laga", "", {}, {}};
        ASSERT_TRUE(writeCityFile(path(geo::kCityFileName), cities));
        // Records not listed here stay zero because the file is extended to its full size first; a
        // zero record means no country and no city.
        ASSERT_TRUE(writeHostFile(path(geo::kHostFileName),
                                  {
                                      {0, {1, 1}},                                   // 0.0.0.x
                                      {geo::hostRecordNumber(10, 1, 2), {0, 37}},    // unknown country, city 37
                                      {geo::hostRecordNumber(10, 1, 3), {73, 2}},    // FRANCE, padded names
                                      {geo::hostRecordNumber(10, 1, 4), {199, 3}},   // SPAIN, UTF-8 names
                                      {geo::hostRecordNumber(10, 1, 5), {199, 4}},   // Latin-1 names
                                      {geo::hostRecordNumber(10, 1, 6), {250, 0}},   // beyond the table
                                      {geo::hostRecordNumber(10, 1, 7), {255, 0x8001}},  // city number < 0
                                      {geo::hostRecordNumber(10, 1, 8), {226, 41}},  // city past the file's end
                                      {geo::hostRecordNumber(10, 1, 9), {226, 32767}},
                                      {geo::kHostRecordCount - 1, {249, 40}},        // 255.255.255.x
                                  }));
        m_geo.setDataPath(m_dir.path());
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Leaves `address` set on m_geo. QString() compares equal to any empty string, so null and
    // empty results both pass.
    void expectEmptyAnswers(const QString& address, int countryIndex = -1)
    {
        m_geo.setAddress(address);
        EXPECT_EQ(m_geo.Country(), QString()) << address.toStdString();
        EXPECT_EQ(m_geo.CountryIndex(), countryIndex) << address.toStdString();
        EXPECT_EQ(m_geo.City(), QString()) << address.toStdString();
        EXPECT_EQ(m_geo.State(), QString()) << address.toStdString();
        EXPECT_EQ(m_geo.Latitude(), 0.0) << address.toStdString();
        EXPECT_EQ(m_geo.Longitude(), 0.0) << address.toStdString();
    }

    // Declared before m_geo and therefore destroyed after it: the folder and its files outlive the
    // object that reads them.
    QTemporaryDir m_dir;
    clsHostIP m_geo;
};

TEST_F(HostIPLookup, UnknownCountryStillHasItsCityAndCoordinates)
{
    EXPECT_TRUE(m_geo.Available());
    // The last octet is not part of the record number, so all three addresses must reach the same
    // record.
    for (const char* address : {"10.1.2.3", "10.1.2.250", "10.1.2.0"}) {
        m_geo.setAddress(QString::fromLatin1(address));
        EXPECT_EQ(m_geo.Country(), QString()) << address;
        EXPECT_EQ(m_geo.CountryIndex(), -1) << address;
        EXPECT_EQ(m_geo.City(), QStringLiteral("Madrid")) << address;
        EXPECT_EQ(m_geo.State(), QStringLiteral("Comunidad de Madrid")) << address;
        EXPECT_DOUBLE_EQ(m_geo.Latitude(), 71.8112) << address;
        EXPECT_DOUBLE_EQ(m_geo.Longitude(), -3.7038) << address;
    }
}

// Bytes placed by hand at the offset the layout gives for 1.2.3.x, (1 * 65536 + 2 * 256 + 3) * 3, so
// that neither the record number nor the city's byte order comes from the code under test.
TEST_F(HostIPLookup, RecordOffsetAndCityByteOrderFollowTheLayout)
{
    QFile host(path(geo::kHostFileName));
    // ReadWrite keeps the existing contents; WriteOnly alone would truncate the file and lose the
    // other records.
    ASSERT_TRUE(host.open(QIODevice::ReadWrite));
    ASSERT_TRUE(host.seek(198153));
    // The length is passed explicitly because the last byte is zero and would otherwise end the
    // string early.
    ASSERT_EQ(host.write("\x39\x06\x00", 3), 3);   // CZECH REPUBLIC (57), city 6 low byte first
    // Closing flushes the buffered bytes, so the lookup below finds them in the file.
    host.close();

    m_geo.setAddress(QStringLiteral("1.2.3.4"));
    EXPECT_EQ(m_geo.CountryIndex(), 57);
    EXPECT_EQ(m_geo.Country(), QStringLiteral("CZECH REPUBLIC"));
    EXPECT_EQ(m_geo.City(), QStringLiteral("City6"));
    EXPECT_EQ(m_geo.State(), QStringLiteral("State6"));
    // The same octets in other orders belong to unset records, so mixing up the octets would show
    // the Czech record here or miss it above.
    for (const char* other : {"3.2.1.4", "2.1.3.4", "1.3.2.4"})
        expectEmptyAnswers(QString::fromLatin1(other));
}

TEST_F(HostIPLookup, FirstAndLastRecordsOfTheFile)
{
    m_geo.setAddress(QStringLiteral("0.0.0.0"));
    EXPECT_EQ(m_geo.Country(), QStringLiteral("AFGHANISTAN"));
    EXPECT_EQ(m_geo.CountryIndex(), 1);
    EXPECT_EQ(m_geo.City(), QStringLiteral("City1"));
    // This is record 255 * 65536 + 255 * 256 + 255 = 16777215, and city 40 is the last one in its
    // file, so both files are read right up to their ends.
    m_geo.setAddress(QStringLiteral("255.255.255.255"));
    EXPECT_EQ(m_geo.Country(), QStringLiteral("EAST TIMOR"));
    EXPECT_EQ(m_geo.CountryIndex(), 249);
    EXPECT_EQ(m_geo.City(), QStringLiteral("City40"));
    EXPECT_EQ(m_geo.State(), QStringLiteral("State40"));
}

TEST_F(HostIPLookup, NamesLoseOnlyTheirBlanks)
{
    m_geo.setAddress(QStringLiteral("10.1.3.1"));
    EXPECT_EQ(m_geo.Country(), QStringLiteral("FRANCE"));
    // The two leading blanks and the padding at the end go, while the two blanks inside the name
    // stay.
    EXPECT_EQ(m_geo.City(), QStringLiteral("Padded  name"));
    // A tab is not a blank here and is kept.
    EXPECT_EQ(m_geo.State(), QStringLiteral("\tTab"));
    EXPECT_DOUBLE_EQ(m_geo.Latitude(), 0.0001);
    m_geo.setAddress(QStringLiteral("10.1.4.1"));
    EXPECT_EQ(m_geo.City(), QString::fromUtf8("M\xc3\xa1laga"));
    EXPECT_EQ(m_geo.State(), QString::fromUtf8("Andaluc\xc3\xad" "a"));
    m_geo.setAddress(QStringLiteral("10.1.5.1"));
    // City 4 holds the Latin-1 bytes and must give the same text as the UTF-8 name of city 3.
    EXPECT_EQ(m_geo.City(), QString::fromUtf8("M\xc3\xa1laga"));
}

TEST_F(HostIPLookup, DamagedRecordsGiveEmptyAnswersInsteadOfErrors)
{
    // Country numbers past the table keep their number, but have no name.
    m_geo.setAddress(QStringLiteral("10.1.6.1"));
    EXPECT_EQ(m_geo.Country(), QString());
    EXPECT_EQ(m_geo.CountryIndex(), 250);
    // A city number with its top bit set is outside the format.
    m_geo.setAddress(QStringLiteral("10.1.7.1"));
    EXPECT_EQ(m_geo.CountryIndex(), 255);
    // 0x8001 is -32767 as a signed 16-bit number. Dropping the top bit instead would select city 1
    // and return "City1".
    EXPECT_EQ(m_geo.City(), QString());
    EXPECT_EQ(m_geo.Latitude(), 0.0);
    // City records beyond the end of the city file.
    for (const char* address : {"10.1.8.1", "10.1.9.1"}) {
        // City 41 is one past the 40 records and 32767 is the largest positive city number; the
        // country is still answered in both cases.
        m_geo.setAddress(QString::fromLatin1(address));
        EXPECT_EQ(m_geo.Country(), QStringLiteral("UNITED STATES"));
        EXPECT_EQ(m_geo.City(), QString()) << address;
        EXPECT_EQ(m_geo.State(), QString()) << address;
        EXPECT_EQ(m_geo.Longitude(), 0.0) << address;
    }
}

TEST_F(HostIPLookup, MalformedAddressesAndUnsetRecordsGiveEmptyAnswers)
{
    expectEmptyAnswers(QString());
    expectEmptyAnswers(QStringLiteral("1.2.3"));
    // The first three octets match a record that has a city, so an empty answer shows that the
    // last octet is validated although it selects nothing.
    expectEmptyAnswers(QStringLiteral("10.1.2.256"));
    expectEmptyAnswers(QStringLiteral("192.0.2.1"));   // record of zeros: no country, no city
}

TEST_F(HostIPLookup, DataPathWithOrWithoutTrailingSlash)
{
    for (const QString& folder : {m_dir.path(), m_dir.path() + QLatin1Char('/')}) {
        // A new object for each spelling of the folder, so nothing found through the first can
        // help the second.
        clsHostIP geo;
        geo.setDataPath(folder);
        EXPECT_TRUE(geo.Available()) << folder.toStdString();
        geo.setAddress(QStringLiteral("10.1.3.9"));
        EXPECT_EQ(geo.Country(), QStringLiteral("FRANCE")) << folder.toStdString();
        EXPECT_EQ(geo.City(), QStringLiteral("Padded  name")) << folder.toStdString();
    }
}

TEST_F(HostIPLookup, FilesReplacedOrRemovedWhileRunning)
{
    m_geo.setRecheckInterval(std::chrono::microseconds(0));   // every call looks at the files
    m_geo.setAddress(QStringLiteral("10.1.3.1"));
    ASSERT_EQ(m_geo.Country(), QStringLiteral("FRANCE"));

    // Replaced by rename, as an update would do: the next call reads the new file.
    const QString fresh = path("fresh.tmp");
    ASSERT_TRUE(writeHostFile(fresh, {{geo::hostRecordNumber(10, 1, 3), {80, 1}}}, 3 * 65536 * 256 * 11));
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(path(geo::kHostFileName)));
    ASSERT_TRUE(QFile::rename(fresh, path(geo::kHostFileName)));
    // The address is not set again: the getter itself has to notice the new file.
    EXPECT_EQ(m_geo.Country(), QStringLiteral("GERMANY"));
    EXPECT_EQ(m_geo.City(), QStringLiteral("City1"));

    // Rewritten in place with a different length.
    ASSERT_TRUE(writeCityFile(path(geo::kCityFileName), {{"Berlin", "Berlin", {}, {}}}));
    EXPECT_EQ(m_geo.City(), QStringLiteral("Berlin"));

    // A record beyond the end of a short host file.
    m_geo.setAddress(QStringLiteral("200.1.1.1"));
    EXPECT_EQ(m_geo.CountryIndex(), -1);
    EXPECT_EQ(m_geo.City(), QString());

    // Removed after Available() said yes.
    m_geo.setAddress(QStringLiteral("10.1.3.1"));
    ASSERT_TRUE(QFile::remove(path(geo::kHostFileName)));
    EXPECT_FALSE(m_geo.Available());
    expectEmptyAnswers(QStringLiteral("10.1.3.1"));
}

TEST_F(HostIPLookup, ReplacementIsSeenOnceTheRecheckIntervalHasPassed)
{
    m_geo.setAddress(QStringLiteral("10.1.3.1"));
    ASSERT_EQ(m_geo.Country(), QStringLiteral("FRANCE"));
    const QString fresh = path("fresh.tmp");
    // The new file has the same full size as the old one, so its length cannot give the change
    // away.
    ASSERT_TRUE(writeHostFile(fresh, {{geo::hostRecordNumber(10, 1, 3), {80, 1}}}));
    ASSERT_TRUE(QFile::rename(path(geo::kHostFileName), path("old.tmp")));
    ASSERT_TRUE(QFile::rename(fresh, path(geo::kHostFileName)));
    // Taken after the rename, so once the loop ends more than a full interval has passed since the
    // last lookup as well.
    const auto replaced = MappedFile::now();
    while (MappedFile::now() - replaced <= MappedFile::kDefaultRecheckInterval)
        std::this_thread::yield();
    EXPECT_EQ(m_geo.Country(), QStringLiteral("GERMANY"));
}

TEST_F(HostIPLookup, FileCutShorterInPlaceGivesEmptyAnswersNotACrash)
{
    // Copying new data over the old files (cp) first cuts them to nothing while they are mapped; a
    // lookup before the next look at the files must not fault.
    m_geo.setRecheckInterval(std::chrono::hours(1));
    m_geo.setAddress(QStringLiteral("10.1.3.1"));
    ASSERT_EQ(m_geo.Country(), QStringLiteral("FRANCE"));
    ASSERT_EQ(m_geo.City(), QStringLiteral("Padded  name"));
    // With an hour between looks at the files, the next lookup still works with the old length.
    ASSERT_TRUE(QFile::resize(path(geo::kCityFileName), 0));
    EXPECT_EQ(m_geo.City(), QString());
    // The country comes from the host file alone, so losing the city file must not affect it.
    EXPECT_EQ(m_geo.Country(), QStringLiteral("FRANCE"));

    ASSERT_TRUE(QFile::resize(path(geo::kHostFileName), 0));
    EXPECT_EQ(m_geo.Country(), QString());

    // The failed read made the next call look at the file again: new contents are used at once.
    ASSERT_TRUE(writeHostFile(path(geo::kHostFileName), {{geo::hostRecordNumber(10, 1, 3), {80, 0}}}));
    EXPECT_EQ(m_geo.Country(), QStringLiteral("GERMANY"));
}

TEST(HostIPAvailable, NeedsBothFiles)
{
    QTemporaryDir dir;
    clsHostIP geo;
    EXPECT_FALSE(geo.Available());   // no DataPath at all
    geo.setDataPath(dir.path());
    EXPECT_FALSE(geo.Available());
    ASSERT_TRUE(writeHostFile(dir.filePath(geo::kHostFileName), {}, 3));
    EXPECT_FALSE(geo.Available());
    QDir(dir.path()).mkdir(geo::kCityFileName);   // a folder of that name is not the file
    EXPECT_FALSE(geo.Available());
    QDir(dir.path()).rmdir(geo::kCityFileName);
    // The city file has no records at all, yet that is enough: availability depends on the files
    // being there, not on their contents.
    ASSERT_TRUE(writeCityFile(dir.filePath(geo::kCityFileName), {}));
    EXPECT_TRUE(geo.Available());
}

TEST(Base128, DecodesWholeBytesAndRoundTrips)
{
    const std::uint8_t sample[4] = {0x00, 0x2B, 0x6A, 0x20};
    EXPECT_EQ(geo::decodeBase128(sample), 718112);
    // The lower bytes count with all eight bits instead of being masked to seven: 255 * (2097152 +
    // 16384 + 128 + 1) = 538984575.
    const std::uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(geo::decodeBase128(all), 538984575);
    // The largest value, 2^29 - 1, is FF 7F 7F 7F: eight bits in the first byte and seven in each
    // of the others.
    for (std::uint32_t v : {0u, 1u, 127u, 128u, 718112u, 1800000u, (1u << 29) - 1}) {
        std::uint8_t b[4];
        geo::encodeBase128(v, b);
        EXPECT_EQ(std::uint32_t(geo::decodeBase128(b)), v);
    }
}

TEST(Base128, CoordinatesWithTheSignInTheFirstByte)
{
    // The sign bit adds 128 * 2097152 = 268435456 to the decoded number. It is taken off before
    // dividing by 10000, so all FF bytes give 538984575 - 268435456 = 270549119, or -27054.9119.
    const struct {
        std::uint8_t bytes[4];
        double degrees;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0.0},
        {{0x00, 0x2B, 0x6A, 0x20}, 71.8112},
        {{0x00, 0x6D, 0x6E, 0x40}, 180.0},
        {{0x80, 0x14, 0x56, 0x00}, -33.8688},
        {{0x80, 0x6D, 0x6E, 0x40}, -180.0},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -27054.9119},   // outside the builder's range, decoded by the same rule
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(geo::decodeCoordinate(geo::decodeBase128(c.bytes)), c.degrees) << c.degrees;
}

} // namespace

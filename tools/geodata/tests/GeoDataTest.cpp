// Tests of the geolocation data builder's core on small in-memory sources: block answers, country
// mapping, city ranking, fixed-width texts and coordinate bytes.
#include "tools/geodata/BlockVoter.h"
#include "tools/geodata/CountryCodeMap.h"
#include "tools/geodata/GeoTableBuilder.h"
#include "tools/geodata/XdbEncoding.h"

#include "client/geo/clsHostIP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace geodata;

namespace {

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Number of a /24 block, which is the address without its last octet: block(10, 1, 2) equals
// ip(10, 1, 2, x) >> 8, or 0x0A0102.
constexpr std::uint32_t block(unsigned a, unsigned b, unsigned c)
{
    return (a << 16) | (b << 8) | c;
}

// Byte 0 is the country number, bytes 1 and 2 the city number with the low byte first. A block
// beyond the table makes at() throw, which fails the test instead of reading outside the vector.
std::array<std::uint8_t, 3> hostRecord(const GeoTables& t, std::uint32_t b)
{
    const std::uint8_t* r = &t.hostRecords.at(b * kHostRecordSize);
    return {r[0], r[1], r[2]};
}

// City numbers start at 1, since 0 in a host record means no city; number 2 therefore begins one
// record length into the table. The offsets used by the tests are 0 for the name, 50 for the
// region, 75 for the latitude and 79 for the longitude.
std::string cityField(const GeoTables& t, int number, std::size_t offset, std::size_t width)
{
    return t.cityRecords.substr(static_cast<std::size_t>(number - 1) * kCityRecordSize + offset, width);
}

// The width counts bytes, not characters: "São Paulo" takes 10 bytes and gets 40 blanks at width
// 50. The text must not be longer than the width, or the unsigned subtraction wraps.
std::string padded(const std::string& s, std::size_t width)
{
    return s + std::string(width - s.size(), ' ');
}

// Decoding puts a replacement character where the bytes are invalid, so a broken sequence no
// longer matches after encoding again. Passing the size keeps embedded NULs in the comparison.
bool isValidUtf8(const std::string& s)
{
    const QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Block answers

struct VoteRange
{
    std::uint32_t first;
    int prefix;
    std::int32_t location;
};

// One set of networks, all inside block 10.1.2, and the location that must win it. The name
// becomes part of the test's name, so it has to be unique and free of blanks.
struct VoteCase
{
    const char* name;
    std::vector<VoteRange> ranges;
    std::int32_t expected; // answer of block 10.1.2
};

class BlockVoterSplit : public ::testing::TestWithParam<VoteCase>
{
};

TEST_P(BlockVoterSplit, TheLocationWithTheMostAddressesAnswersForTheBlock)
{
    // Each case runs in both orders with a fresh voter, because the answer must depend on the
    // addresses covered and not on the order in which networks arrive.
    for (bool reversed : {false, true}) {
        std::vector<VoteRange> ranges = GetParam().ranges;
        if (reversed)
            std::reverse(ranges.begin(), ranges.end());
        BlockVoter voter;
        for (const VoteRange& r : ranges)
            voter.addRange(r.first, r.prefix, r.location);
        const auto answers = voter.takeAnswers();
        EXPECT_EQ(answers[block(10, 1, 2)], GetParam().expected) << (reversed ? "reversed" : "");
        // The neighbours on both sides must stay empty, which catches a vote that spills over the
        // block's border.
        EXPECT_EQ(answers[block(10, 1, 1)], kNoLocation);
        EXPECT_EQ(answers[block(10, 1, 3)], kNoLocation);
    }
}

// A /24 holds 256 addresses, a /25 128, a /26 64, a /27 32 and a /28 16. In LargerSecondHalfWins
// 128 beats 64; in ManySmallPiecesBeatOneLargerPiece 3 * 32 + 2 * 16 = 128 beats 64, although no
// single piece of location 2 is larger than 32. In PiecesOfOneLocationAddUp locations 7 and 9 both
// reach 96, and 7 wins because it starts at the lower address.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockVoterSplit,
    ::testing::Values(
        VoteCase{"WholeBlock", {{ip(10, 1, 2, 0), 24, 5}}, 5},
        VoteCase{"LargerSecondHalfWins", {{ip(10, 1, 2, 0), 26, 1}, {ip(10, 1, 2, 128), 25, 2}}, 2},
        VoteCase{"TieGoesToTheLowerAddress",
                 {{ip(10, 1, 2, 128), 25, 1}, {ip(10, 1, 2, 0), 25, 2}}, 2},
        VoteCase{"PiecesOfOneLocationAddUp", // 7: 32+32+32 = 96 beats 8: 64 and 9: 64+32 = 96 later
                 {{ip(10, 1, 2, 0), 27, 7}, {ip(10, 1, 2, 32), 26, 8}, {ip(10, 1, 2, 96), 27, 7},
                  {ip(10, 1, 2, 128), 26, 9}, {ip(10, 1, 2, 192), 27, 7}, {ip(10, 1, 2, 224), 27, 9}},
                 7},
        VoteCase{"ManySmallPiecesBeatOneLargerPiece",
                 {{ip(10, 1, 2, 0), 26, 1}, {ip(10, 1, 2, 128), 27, 2}, {ip(10, 1, 2, 160), 27, 2},
                  {ip(10, 1, 2, 192), 27, 2}, {ip(10, 1, 2, 224), 28, 2}, {ip(10, 1, 2, 240), 28, 2}},
                 2},
        VoteCase{"UncoveredAddressesDoNotVote", {{ip(10, 1, 2, 240), 28, 3}}, 3},
        VoteCase{"SingleAddress", {{ip(10, 1, 2, 7), 32, 4}}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockVoter, WideNetworksFillEveryBlockTheyCover)
{
    BlockVoter voter;
    // A /8 spans 65536 blocks and a /16 spans 256. The two /24 networks at the ends of the address
    // space check the first and the last index of the answers.
    voter.addRange(ip(10, 0, 0, 0), 8, 0);
    voter.addRange(ip(11, 2, 0, 0), 16, 1);
    voter.addRange(ip(0, 0, 0, 0), 24, 2);
    voter.addRange(ip(255, 255, 255, 0), 24, 3);
    // Same network id with host bits set is still that network.
    voter.addRange(ip(12, 0, 0, 77), 24, 4);
    const auto answers = voter.takeAnswers();
    ASSERT_EQ(answers.size(), kBlockCount);
    EXPECT_EQ(answers[block(10, 0, 0)], 0);
    EXPECT_EQ(answers[block(10, 255, 255)], 0);
    // This block and 11.1.255 lie directly before a network and 11.3.0 directly after one; an
    // error of one in either bound would fill them.
    EXPECT_EQ(answers[block(9, 255, 255)], kNoLocation);
    EXPECT_EQ(answers[block(11, 1, 255)], kNoLocation);
    EXPECT_EQ(answers[block(11, 2, 0)], 1);
    EXPECT_EQ(answers[block(11, 2, 255)], 1);
    EXPECT_EQ(answers[block(11, 3, 0)], kNoLocation);
    EXPECT_EQ(answers[0], 2);
    EXPECT_EQ(answers[kBlockCount - 1], 3);
    EXPECT_EQ(answers[block(12, 0, 0)], 4);
}

// ---------------------------------------------------------------------------------------------
// Country mapping and flags

TEST(CountryCodeMap, MapsIsoCodesToTableEntries)
{
    // Several codes may share one number, as CW, SX and BQ do with 151, so a number cannot be
    // turned back into the source's code. Unknown codes, wrong lengths and lower case all give 0,
    // the number for no country.
    const struct
    {
        const char* iso;
        int number;
    } cases[] = {
        {"AF", 1},   {"US", 226}, {"GB", 225}, {"ES", 199}, {"PL", 171}, {"ZW", 239},
        {"TL", 212}, {"CW", 151}, {"SX", 151}, {"BQ", 151}, {"RS", 189}, {"ME", 189},
        {"XK", 189}, {"SS", 201}, {"BL", 86},  {"MF", 86},  {"AX", 72},  {"JE", 248},
        {"ZZ", 0},   {"", 0},     {"U", 0},    {"USA", 0},  {"us", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countryNumber(c.iso), c.number) << c.iso;
    EXPECT_EQ(tableCode(1), "AF");
    EXPECT_EQ(tableCode(171), "PL");
    EXPECT_EQ(tableCode(243), "ZW");
    EXPECT_EQ(tableCode(249), "TP");
    EXPECT_EQ(tableSize(), 249);
    // Table numbers run from 1 to 249; both neighbours of that range must throw.
    EXPECT_THROW(tableCode(0), std::out_of_range);
    EXPECT_THROW(tableCode(250), std::out_of_range);
}

TEST(CountryCodeMap, EveryTableCodeWithAPictureNamesAnExistingFlagFile)
{
    const QDir flags(QStringLiteral("/usr/share/flags/countries/16x11"));
    // The pictures come from a system package, so their absence skips the test instead of failing
    // it.
    if (!flags.exists())
        GTEST_SKIP() << "famfamfam-flag-gif is not installed";
    EXPECT_EQ(flagSourceName("UK"), "gb");
    EXPECT_EQ(flagSourceName("EU"), "europeanunion");
    EXPECT_EQ(flagSourceName("TP"), "tl");
    EXPECT_EQ(flagSourceName("ES"), "es");
    const std::set<std::string_view> withoutPicture = {"AC", "AP", "AQ", "GG", "IM", "JE"};
    for (int n = 1; n <= tableSize(); ++n) {
        const std::string name = flagSourceName(tableCode(n));
        const bool exists =
            QFileInfo(flags.filePath(QString::fromStdString(name) + ".gif")).isFile();
        // Compares both ways: a code outside the list must have its file, and a listed one must
        // not. A picture added to the package later therefore fails here until the list is
        // updated.
        EXPECT_EQ(exists, !withoutPicture.count(tableCode(n))) << tableCode(n) << " -> " << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Fixed-width texts

TEST(FixedText, CutsAtCharacterBordersAndPadsWithBlanks)
{
    // With a two-byte character after it, this text is 51 bytes long: a cut at 50 would leave half
    // the character, so the whole character goes and one blank fills the place.
    const std::string a49(49, 'a');
    const struct
    {
        const char* name;
        std::string in;
        std::size_t width;
        std::string expected;
    } cases[] = {
        {"short ASCII", "Madrid", 50, padded("Madrid", 50)},
        {"accents kept", "São Paulo", 50, padded("São Paulo", 50)},
        {"exact width", std::string(50, 'x'), 50, std::string(50, 'x')},
        {"too long", std::string(60, 'x'), 50, std::string(50, 'x')},
        {"two-byte char over the edge", a49 + "ü", 50, a49 + " "},
        {"three-byte char over the edge", std::string(48, 'a') + "€", 50, std::string(48, 'a') + "  "},
        {"four-byte char over the edge", std::string(47, 'a') + "😀", 50, std::string(47, 'a') + "   "},
        {"region cut after a wide char", "Warmińsko-Mazurskie Województwo", 25,
         "Warmińsko-Mazurskie Woje"},
        {"region cut inside a char", "Kujawsko-Pomorskie Półż", 25, "Kujawsko-Pomorskie Pół "},
        {"region with ł fits", "Województwo Małopolskie", 25, "Województwo Małopolskie"},
        {"control characters", std::string("Ki\tev\n", 6), 10, "Ki ev     "},
        {"embedded NUL", std::string("A\0B", 3), 4, "A B "},
        {"empty", "", 25, std::string(25, ' ')},
    };
    // The size is checked apart from the text because every record relies on fixed field
    // positions; one byte too many would shift all the fields after it. The validity check guards
    // against half a character at the cut.
    for (const auto& c : cases) {
        const std::string out = fixedText(c.in, c.width);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(out.size(), c.width) << c.name;
        EXPECT_TRUE(isValidUtf8(out)) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Coordinates

TEST(Coordinate, EncodesMagnitudeInBase128AndTheSignInTheTopBit)
{
    // The degrees are multiplied by 10000, rounded and split into groups of seven bits, highest
    // first, with the sign alone in the first byte. For 71.8112 the number is 718112 = 43 * 16384
    // + 106 * 128 + 32, which gives 2B 6A 20. NaN and infinity are stored as zero.
    const struct
    {
        double degrees;
        std::array<std::uint8_t, 4> bytes;
    } cases[] = {
        {0.0, {0x00, 0x00, 0x00, 0x00}},
        {71.8112, {0x00, 0x2B, 0x6A, 0x20}},
        {-33.8688, {0x80, 0x14, 0x56, 0x00}},
        {180.0, {0x00, 0x6D, 0x6E, 0x40}},
        {-180.0, {0x80, 0x6D, 0x6E, 0x40}},
        {-90.0, {0x80, 0x36, 0x77, 0x20}},
        {-0.00004, {0x00, 0x00, 0x00, 0x00}}, // rounds to zero: no negative zero
        {-0.0001, {0x80, 0x00, 0x00, 0x01}},
        {37.42200088500977, {0x00, 0x16, 0x6B, 0x4C}}, // a float from the source, rounded
        {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0}},
        {std::numeric_limits<double>::infinity(), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto bytes = geo::encodeCoordinate(c.degrees);
        EXPECT_EQ(bytes, c.bytes) << c.degrees;
        // The three lower bytes carry seven bits each, so their top bit must stay clear.
        for (int i = 1; i < 4; ++i)
            EXPECT_LT(bytes[static_cast<std::size_t>(i)], 0x80) << c.degrees;
        if (std::isfinite(c.degrees)) {
            // Rounding to 1/10000 degree loses at most half a step, hence the tolerance of
            // 0.00005.
            EXPECT_NEAR(geo::decodeCoordinate(geo::decodeBase128(bytes.data())), c.degrees, 0.00005) << c.degrees;
        }
    }
}

TEST(Coordinate, PositiveValuesReadTheSameWithThePlainUnsignedRule)
{
    // A reader that takes the four bytes whole and divides by 10000 gets positive coordinates
    // right; negative ones come out at 26843.5456 or more, far outside any coordinate.
    for (double deg : {0.0, 0.0001, 40.4165, 89.9999, 179.9999}) {
        const auto b = geo::encodeCoordinate(deg);
        EXPECT_NEAR(geo::decodeBase128(b.data()) / 10000.0, deg, 0.00005);
    }
    // The sign byte 0x80 counts as 128 * 128^3 = 268435456 under the plain rule, or 26843.5456
    // after the division; the magnitude 37026 is added on top and makes it 26847.2482.
    const auto b = geo::encodeCoordinate(-3.7026);
    EXPECT_GE(geo::decodeBase128(b.data()) / 10000.0, 26843.5456);
}

// ---------------------------------------------------------------------------------------------
// Tables

class TableBuild : public ::testing::Test
{
protected:
    // Blocks 0..15 of a tiny source; index in `answers` is the block number.
    std::vector<GeoLocation> locations = {
        {"ES", "Madrid", "Madrid", 40.4165, -3.70256},        // 0: 3 blocks
        {"ES", "Madrid", "Madrid", 40.5, -3.6},               // 1: 2 blocks, same city
        {"BR", "Sao Paulo", "São Paulo", -23.5475, -46.63611}, // 2: 4 blocks
        {"CH", "Zurich", "Zürich", 47.36667, 8.55},           // 3: 2 blocks
        {"RS", "Central Serbia", "Belgrade", 44.80401, 20.46513}, // 4: 1 block
        {"ZZ", "", "", 0, 0},                                  // 5: 1 block, unknown country
        {"US", "", "", 37.751, -97.822},                       // 6: 1 block, country only
        {"VE", "Carabobo", "Valencia", 10.16202, -68.00765},  // 7: 1 block
        {"ES", "Valencia", "Valencia", 39.46975, -0.37739},   // 8: 0 blocks: unused
    };
    // Madrid gets 3 + 2 = 5 blocks, São Paulo 4, Zürich 2, Belgrade and the Venezuelan Valencia 1
    // each. The counts of the first three differ, so their ranks do not depend on how ties are
    // broken. Tests may change this list, as each gets a fresh fixture.
    std::vector<std::int32_t> answers = {0, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 4, 5, 6, 7, kNoLocation};
};

TEST_F(TableBuild, RanksCitiesByBlocksAndWritesTheRecords)
{
    // A limit of 3 cuts the list right after Zürich, so both one-block cities fall out whichever
    // of them would rank first.
    const GeoTables t = GeoTableBuilder(3).build(answers, locations);

    ASSERT_EQ(t.hostRecords.size(), answers.size() * 3);
    ASSERT_EQ(t.cityCount, 3);
    ASSERT_EQ(t.cityRecords.size(), 3 * kCityRecordSize);
    // Counted before the cut. The two Madrid entries are one city, the entries without a city name
    // add none, and the Spanish Valencia has no block here.
    EXPECT_EQ(t.distinctCities, 5u); // Madrid, São Paulo, Zürich, Belgrade, Valencia (VE)

    // Madrid has 5 blocks over two locations: one city, with the coordinates of the larger one.
    EXPECT_EQ(cityField(t, 1, 0, 50), padded("Madrid", 50));
    EXPECT_EQ(cityField(t, 1, 50, 25), padded("Madrid", 25));
    // 40.4165 becomes 404165 = 24 * 16384 + 85 * 128 + 69, or 18 55 45. The coordinates 40.5 and
    // -3.6 of the smaller Madrid entry must not appear.
    EXPECT_EQ(cityField(t, 1, 75, 4), std::string("\x00\x18\x55\x45", 4)); // 40.4165
    // -3.70256 is rounded to 37026 = 2 * 16384 + 33 * 128 + 34, or 02 21 22 behind the sign byte.
    EXPECT_EQ(cityField(t, 1, 79, 4), std::string("\x80\x02\x21\x22", 4)); // -3.70256
    EXPECT_EQ(cityField(t, 2, 0, 50), padded("São Paulo", 50));
    EXPECT_EQ(cityField(t, 2, 50, 25), padded("Sao Paulo", 25));
    EXPECT_EQ(static_cast<std::uint8_t>(cityField(t, 2, 75, 1)[0]), 0x80); // south
    EXPECT_EQ(cityField(t, 3, 0, 50), padded("Zürich", 50));

    using R = std::array<std::uint8_t, 3>;
    EXPECT_EQ(hostRecord(t, 0), (R{199, 1, 0}));  // ES, Madrid
    EXPECT_EQ(hostRecord(t, 4), (R{199, 1, 0}));
    EXPECT_EQ(hostRecord(t, 5), (R{30, 2, 0}));   // BR, São Paulo
    EXPECT_EQ(hostRecord(t, 9), (R{206, 3, 0}));  // CH, Zürich
    // A city lost to the limit costs the block only its city number; the country stays.
    EXPECT_EQ(hostRecord(t, 11), (R{189, 0, 0})); // RS -> Serbia and Montenegro; city cut off
    EXPECT_EQ(hostRecord(t, 12), (R{0, 0, 0}));   // unknown code
    EXPECT_EQ(hostRecord(t, 13), (R{226, 0, 0})); // country without a city
    EXPECT_EQ(hostRecord(t, 14), (R{231, 0, 0})); // VE, Valencia not kept
    EXPECT_EQ(hostRecord(t, 15), (R{0, 0, 0}));   // no answer

    // Of 16 blocks one has no answer, which leaves 15; the one with code ZZ has no country, which
    // leaves 14; and 5 + 4 + 2 = 11 belong to the three cities kept.
    EXPECT_EQ(t.blocksWithAnswer, 15u);
    EXPECT_EQ(t.blocksWithCountry, 14u);
    EXPECT_EQ(t.blocksWithCity, 11u);
    EXPECT_EQ(t.unmappedCodes, (std::map<std::string, std::uint32_t>{{"ZZ", 1}}));
}

// What the builder writes is what the client reads: the records in files, looked up by clsHostIP.
TEST_F(TableBuild, ClientReadsTheWrittenFiles)
{
    const GeoTables t = GeoTableBuilder(3).build(answers, locations);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile host(dir.filePath(geo::kHostFileName));
    ASSERT_TRUE(host.open(QIODevice::WriteOnly));
    ASSERT_EQ(host.write(reinterpret_cast<const char*>(t.hostRecords.data()), qint64(t.hostRecords.size())),
              qint64(t.hostRecords.size()));
    // Closing flushes the buffered bytes, so the client finds the complete file when it reads it
    // below.
    host.close();
    QFile cities(dir.filePath(geo::kCityFileName));
    ASSERT_TRUE(cities.open(QIODevice::WriteOnly));
    ASSERT_EQ(cities.write(t.cityRecords.data(), qint64(t.cityRecords.size())), qint64(t.cityRecords.size()));
    cities.close();

    clsHostIP geo;
    geo.setDataPath(dir.path());
    ASSERT_TRUE(geo.Available());
    const struct
    {
        const char* address; // block b of the tiny source is 0.0.b.x
        const char* country;
        const char* city;
        double latitude;
        double longitude;
    } cases[] = {
        {"0.0.0.9", "SPAIN", "Madrid", 40.4165, -3.7026},
        {"0.0.5.200", "BRAZIL", "São Paulo", -23.5475, -46.6361},
        {"0.0.9.1", "SWITZERLAND", "Zürich", 47.3667, 8.55},
        {"0.0.13.1", "UNITED STATES", "", 0, 0},
        {"0.0.15.1", "", "", 0, 0},
    };
    // One client object serves all the addresses, so the rows with an empty city also show that
    // nothing of the previous lookup remains. The coordinates expected are the stored ones,
    // rounded to four decimals: -3.70256 comes back as -3.7026.
    for (const auto& c : cases)
    {
        geo.setAddress(QString::fromLatin1(c.address));
        EXPECT_EQ(geo.Country().toStdString(), c.country) << c.address;
        EXPECT_EQ(geo.City().toStdString(), c.city) << c.address;
        EXPECT_DOUBLE_EQ(geo.Latitude(), c.latitude) << c.address;
        EXPECT_DOUBLE_EQ(geo.Longitude(), c.longitude) << c.address;
    }
}

TEST_F(TableBuild, SameCityNameInTwoCountriesIsTwoCities)
{
    // Block 15 had no answer before. With the default limit nothing is cut, so the five cities of
    // the fixture and this one make six.
    answers.back() = 8; // Valencia, Spain, now covers a block as well
    const GeoTables t = GeoTableBuilder().build(answers, locations);
    EXPECT_EQ(t.cityCount, 6);
    const auto ve = hostRecord(t, 14);
    const auto es = hostRecord(t, 15);
    // The two bytes are joined into the city number before comparing, since two different numbers
    // may share one byte.
    EXPECT_NE(ve[1] | (ve[2] << 8), es[1] | (es[2] << 8));
    EXPECT_NE(ve[1] | (ve[2] << 8), 0);
    EXPECT_EQ(es[0], 199);
    EXPECT_EQ(ve[0], 231);
}

TEST_F(TableBuild, AnswerOutsideTheLocationsIsRefused)
{
    // The size, 9 here, is the first index past the end. It must be refused with an exception, not
    // read or treated as a block without an answer.
    answers[3] = static_cast<std::int32_t>(locations.size());
    EXPECT_THROW(GeoTableBuilder().build(answers, locations), std::out_of_range);
}

TEST(TableBuildLimit, KeepsAtMost32767CitiesAndTheLargestFirst)
{
    // 33000 one-block cities and one city of five blocks whose name sorts last.
    std::vector<GeoLocation> locations;
    std::vector<std::int32_t> answers;
    char name[16];
    for (int i = 0; i < 33000; ++i) {
        // The zero-padded number makes name order the same as numeric order, so the expected rank
        // of each one-block city can be worked out from its index.
        std::snprintf(name, sizeof name, "C%05d", i);
        locations.push_back({"DE", "R", name, 50.0, 8.0});
        answers.push_back(i);
    }
    // Comes last in the input and by name, so only its five blocks can bring it to rank 1.
    locations.push_back({"DE", "R", "ZZZ", 52.52, 13.405});
    for (int i = 0; i < 5; ++i)
        answers.push_back(33000);

    const GeoTables t = GeoTableBuilder().build(answers, locations);
    ASSERT_EQ(t.cityCount, kMaxCities);
    EXPECT_EQ(t.cityRecords.size(), std::size_t(kMaxCities) * kCityRecordSize);
    EXPECT_EQ(cityField(t, 1, 0, 3), "ZZZ");
    EXPECT_EQ(cityField(t, 2, 0, 6), "C00000");
    // ZZZ takes number 1, so city n is "C" followed by n - 2: number 32767 is C32765. Of the 33001
    // cities 234 are cut off.
    EXPECT_EQ(cityField(t, kMaxCities, 0, 6), "C32765");

    using R = std::array<std::uint8_t, 3>;
    EXPECT_EQ(hostRecord(t, 33000), (R{80, 1, 0}));
    // Block 299 belongs to C00299, which is city 301 = 0x012D, stored as 2D 01.
    EXPECT_EQ(hostRecord(t, 299), (R{80, 0x2D, 0x01}));  // city 301, little-endian
    EXPECT_EQ(hostRecord(t, 32765), (R{80, 0xFF, 0x7F})); // city 32767, the last reachable one
    EXPECT_EQ(hostRecord(t, 32766), (R{80, 0, 0}));       // cut off: country only
    // 32766 kept cities of one block each and the five blocks of ZZZ make 32771.
    EXPECT_EQ(t.blocksWithCity, std::uint32_t(kMaxCities - 1 + 5));
}

TEST(GeoBuild, NetworksToRecordBytes)
{
    // The whole road on a tiny source: networks -> block answers -> records.
    const std::vector<GeoLocation> locations = {
        {"ES", "Comunidad de Madrid", "Madrid", 40.4165, -3.70256},
        {"PL", "Lesser Poland", "Kraków", 50.06143, 19.93658},
        {"AU", "New South Wales", "Sydney", -33.8688, 151.2093},
    };
    // Madrid covers 65536 blocks through its /8, Kraków wins two blocks and Sydney one, which
    // fixes the city numbers 1, 2 and 3 used below.
    BlockVoter voter;
    voter.addRange(ip(10, 0, 0, 0), 8, 0);
    voter.addRange(ip(11, 1, 2, 0), 25, 1);
    voter.addRange(ip(11, 1, 2, 128), 26, 2);
    voter.addRange(ip(11, 1, 2, 192), 27, 2);
    voter.addRange(ip(11, 1, 2, 224), 27, 2); // Sydney 128 addresses, Kraków 128: tie -> Kraków
    voter.addRange(ip(11, 1, 3, 0), 25, 1);
    voter.addRange(ip(11, 1, 3, 128), 25, 2); // tie again, Kraków first again
    voter.addRange(ip(11, 1, 4, 0), 26, 1);
    // Sydney's two pieces add up to 64 + 128 = 192 addresses against Kraków's 64, so it wins
    // although Kraków holds the lower addresses.
    voter.addRange(ip(11, 1, 4, 64), 26, 2);
    voter.addRange(ip(11, 1, 4, 128), 25, 2); // Sydney 192
    const GeoTables t = GeoTableBuilder().build(voter.takeAnswers(), locations);
    // Blocks 11.1.2, 11.1.3 and 11.1.4 are the shared ones. The count has to remain readable after
    // takeAnswers, because the tool prints it only then.
    EXPECT_EQ(voter.splitBlocks(), 3u);

    // The full table of 16777216 blocks at 3 bytes each, whether or not a network covers them.
    ASSERT_EQ(t.hostRecords.size(), std::size_t(50331648));
    ASSERT_EQ(t.cityCount, 3);
    using R = std::array<std::uint8_t, 3>;
    EXPECT_EQ(hostRecord(t, block(10, 1, 2)), (R{199, 1, 0}));
    EXPECT_EQ(hostRecord(t, block(11, 1, 2)), (R{171, 2, 0}));
    EXPECT_EQ(hostRecord(t, block(11, 1, 3)), (R{171, 2, 0}));
    EXPECT_EQ(hostRecord(t, block(11, 1, 4)), (R{13, 3, 0}));
    // No network reaches this block or the last one of the address space, so their records stay
    // all zero.
    EXPECT_EQ(hostRecord(t, block(11, 1, 5)), (R{0, 0, 0}));
    EXPECT_EQ(hostRecord(t, kBlockCount - 1), (R{0, 0, 0}));
    EXPECT_EQ(cityField(t, 2, 0, 50), padded("Kraków", 50));
    // Both coordinates in one piece: -33.8688 is 338688 = 20 * 16384 + 86 * 128 + 0 with the sign
    // byte set, and 151.2093 is 1512093 = 92 * 16384 + 37 * 128 + 29 without it.
    EXPECT_EQ(cityField(t, 3, 75, 8), std::string("\x80\x14\x56\x00\x00\x5C\x25\x1D", 8));
}

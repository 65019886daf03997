// Tests of the MaxMind DB reader on small databases written here, in a temporary folder: the walk
// over the search tree (IPv4 trees and the IPv4 part of IPv6 trees) and the decoding of locations.
#include "tools/geodata/BlockVoter.h"
#include "tools/geodata/MmdbRangeReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace geodata;

namespace {

// ---- A minimal writer of the MaxMind DB format (24-bit records) ----

std::string sized(int type, std::size_t size)
{
    // Control byte: type in the top three bits (0 = extended, type - 7 in the next byte), size below.
    if (size >= 29)
        throw std::logic_error("test writer: sizes up to 28 only");
    // The five size bits reach 31, but in this format 29 to 31 announce extra length bytes, which
    // the writer does not produce; hence the limit of 28.
    std::string out;
    if (type <= 7) {
        out += static_cast<char>((type << 5) | static_cast<int>(size));
    } else {
        out += static_cast<char>(size);
        out += static_cast<char>(type - 7);
    }
    return out;
}

// The size counts bytes, not characters, so Kraków in UTF-8 takes 7. The longest metadata key,
// binary_format_major_version, has 27 and just fits.
std::string str(const std::string& s) { return sized(2, s.size()) + s; }

// Big-endian with no leading zero bytes: 2 as type 5 becomes A1 02, and 0 becomes a bare control
// byte with size 0.
std::string unsignedValue(int type, std::uint64_t v)
{
    std::string bytes;
    for (; v; v >>= 8)
        bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
    return sized(type, bytes.size()) + bytes;
}

std::string dbl(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::string out = sized(3, 8);
    for (int i = 7; i >= 0; --i)
        out += static_cast<char>((bits >> (i * 8)) & 0xFF);
    return out;
}

std::string flt(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    std::string out = sized(15, 4);
    for (int i = 3; i >= 0; --i)
        out += static_cast<char>((bits >> (i * 8)) & 0xFF);
    return out;
}

// The size is the number of pairs, not of bytes. Keys are encoded here, while values must come
// already encoded, so maps can nest; an empty map is the single byte E0.
std::string map(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string out = sized(7, pairs.size());
    for (const auto& [k, v] : pairs)
        out += str(k) + v;
    return out;
}

// Builds the search tree in memory and serializes it at the end. Child values stay relative (node
// index or data offset) until bytes(), because the final record values depend on the node count.
// addData() has to come before insert(), which needs its offset; several networks may share one
// offset.
class MmdbWriter
{
public:
    explicit MmdbWriter(int ipVersion)
        : m_ipVersion(ipVersion)
    {
        m_nodes.push_back({});
    }

    // Adds a data record; returns its offset in the data section.
    std::uint32_t addData(const std::string& encoded)
    {
        const auto offset = static_cast<std::uint32_t>(m_data.size());
        m_data += encoded;
        return offset;
    }

    // `bits` is the network as a string of '0' and '1', as long as the prefix.
    void insert(const std::string& bits, std::uint32_t dataOffset)
    {
        // One level per bit: for 10, the root's child 1 becomes a new node and that node's child 0
        // gets the data. Networks must not overlap, since a longer prefix replaces the data of a
        // shorter one on its path.
        int node = 0;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            Child& c = m_nodes[static_cast<std::size_t>(node)].child[bits[i] == '1'];
            if (i + 1 == bits.size()) {
                c = {Child::Data, dataOffset};
                return;
            }
            if (c.kind != Child::Node) {
                c = {Child::Node, static_cast<std::uint32_t>(m_nodes.size())};
                m_nodes.push_back({});
            }
            // Index again instead of using c: push_back may have moved the nodes and left that
            // reference dangling.
            node = static_cast<int>(m_nodes[static_cast<std::size_t>(node)].child[bits[i] == '1'].value);
        }
    }

    std::string bytes() const
    {
        const auto count = static_cast<std::uint32_t>(m_nodes.size());
        std::string out;
        for (const Node& n : m_nodes) {
            for (const Child& c : n.child) {
                // A record below the node count is a node, one equal to it means no data, and a
                // larger one points to data. With 10 nodes, data offset 5 is written as 31: 21
                // bytes past the tree, made up of the 16 separator bytes and the 5.
                const std::uint32_t v = c.kind == Child::Node ? c.value
                    : c.kind == Child::Data                   ? count + 16 + c.value
                                                              : count;
                out += static_cast<char>((v >> 16) & 0xFF);
                out += static_cast<char>((v >> 8) & 0xFF);
                out += static_cast<char>(v & 0xFF);
            }
        }
        out += std::string(16, '\0');
        out += m_data;
        out += "\xAB\xCD\xEFMaxMind.com";
        // node_count and record_size tell the reader where the tree ends: count nodes of two
        // 3-byte records, 6 bytes each. They must agree with the loop above.
        out += map({{"binary_format_major_version", unsignedValue(5, 2)},
                    {"binary_format_minor_version", unsignedValue(5, 0)},
                    {"build_epoch", unsignedValue(9, 1780666922)}, // 2026-06-05
                    {"database_type", str("test-city")},
                    {"description", map({})},
                    {"ip_version", unsignedValue(5, static_cast<std::uint64_t>(m_ipVersion))},
                    {"languages", sized(11, 0)},
                    {"node_count", unsignedValue(6, count)},
                    {"record_size", unsignedValue(5, 24)}});
        return out;
    }

private:
    struct Child
    {
        enum Kind { Empty, Node, Data } kind = Empty;
        std::uint32_t value = 0;
    };
    struct Node
    {
        Child child[2];
    };

    int m_ipVersion;
    std::vector<Node> m_nodes;
    std::string m_data;
};

std::string bitsOf(std::uint32_t address, int prefix)
{
    std::string bits;
    for (int i = 0; i < prefix; ++i)
        bits += (address >> (31 - i)) & 1 ? '1' : '0';
    return bits;
}

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Index of a /24 block, that is ip() without its last byte: 10.0.0 is 655360. The answers are
// looked up by it.
constexpr std::uint32_t block(unsigned a, unsigned b, unsigned c)
{
    return (a << 16) | (b << 8) | c;
}

std::string location(const char* cc, const char* state1, const char* state2, const char* city,
                     const std::string& lat, const std::string& lon)
{
    return map({{"city", str(city)},
                {"country_code", str(cc)},
                {"latitude", lat},
                {"longitude", lon},
                {"postcode", str("")},
                {"state1", str(state1)},
                {"state2", str(state2)},
                {"timezone", str("")}});
}

struct ReadResult
{
    std::vector<GeoLocation> locations;
    // One entry per /24 block: an index into locations, or kNoLocation.
    std::vector<std::int32_t> answers;
    std::size_t ranges = 0;
    std::string date;
};

ReadResult readBack(const std::string& fileBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.mmdb"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(fileBytes.data(), static_cast<qint64>(fileBytes.size()))
            != static_cast<qint64>(fileBytes.size()))
        throw std::runtime_error("cannot write the test database");
    f.close();
    MmdbRangeReader reader(QFile::encodeName(path).toStdString());
    BlockVoter voter;
    ReadResult r;
    r.locations = reader.readInto(voter);
    r.answers = voter.takeAnswers();
    r.ranges = reader.rangeCount();
    r.date = reader.buildDate();
    return r;
}

} // namespace

class MmdbRead : public ::testing::TestWithParam<int>
{
};

TEST_P(MmdbRead, WalksEveryIpv4NetworkAndDecodesItsLocation)
{
    const int version = GetParam();
    // In the IPv6 tree the IPv4 networks hang below 96 zero bits; in the IPv4 tree they start at
    // the root.
    const std::string v4Prefix = version == 6 ? std::string(96, '0') : std::string();
    MmdbWriter w(version);
    const auto madrid = w.addData(
        location("ES", "Madrid", "", "Madrid", dbl(40.4165), dbl(-3.70256)));
    const auto krakow = w.addData(
        location("PL", "", "Lesser Poland", "Kraków", flt(50.06143f), flt(19.93658f)));
    const auto sydney = w.addData(
        location("AU", "New South Wales", "Sydney region", "Sydney", dbl(-33.8688), dbl(151.2093)));
    w.insert(v4Prefix + bitsOf(ip(10, 0, 0, 0), 8), madrid);
    w.insert(v4Prefix + bitsOf(ip(11, 1, 2, 0), 25), krakow);
    w.insert(v4Prefix + bitsOf(ip(11, 1, 2, 128), 26), sydney);
    w.insert(v4Prefix + bitsOf(ip(11, 1, 2, 192), 26), sydney);
    w.insert(v4Prefix + bitsOf(ip(11, 1, 4, 0), 24), madrid); // the same record again
    // A single address is enough to give its whole block an answer, here the last block of all.
    w.insert(v4Prefix + bitsOf(ip(255, 255, 255, 255), 32), krakow);
    if (version == 6)
        w.insert("0010000000000001", sydney); // 2001::/16, outside the IPv4 part: not read

    const ReadResult r = readBack(w.bytes());
    EXPECT_EQ(r.date, "2026-06-05");
    // Counts networks, not records: the two adjacent /26 with the same record stay separate.
    EXPECT_EQ(r.ranges, 6u);
    ASSERT_EQ(r.locations.size(), 3u); // one per data record, however many networks use it

    // Returns pointers into r.locations, so comparing two results checks that both blocks use the
    // same entry, not just equal text.
    const auto at = [&](std::uint32_t b) -> const GeoLocation* {
        const std::int32_t a = r.answers.at(b);
        return a == kNoLocation ? nullptr : &r.locations.at(static_cast<std::size_t>(a));
    };
    ASSERT_TRUE(at(block(10, 0, 0)));
    EXPECT_EQ(at(block(10, 0, 0))->city, "Madrid");
    EXPECT_EQ(at(block(10, 255, 255)), at(block(10, 0, 0)));
    EXPECT_EQ(at(block(11, 1, 4)), at(block(10, 0, 0)));
    EXPECT_EQ(at(block(9, 255, 255)), nullptr);
    EXPECT_EQ(at(block(11, 0, 0)), nullptr);
    EXPECT_EQ(at(block(11, 1, 3)), nullptr);
    EXPECT_EQ(at(block(32, 1, 0)), nullptr); // 2001::/16 read as IPv4 would land here
    ASSERT_TRUE(at(block(11, 1, 2)));
    EXPECT_EQ(at(block(11, 1, 2))->city, "Kraków"); // 128 addresses each: the lower one wins
    ASSERT_TRUE(at(block(255, 255, 255)));
    EXPECT_EQ(at(block(255, 255, 255))->city, "Kraków");

    const GeoLocation& m = *at(block(10, 0, 0));
    EXPECT_EQ(m.countryCode, "ES");
    EXPECT_EQ(m.region, "Madrid");
    EXPECT_DOUBLE_EQ(m.latitude, 40.4165);
    EXPECT_DOUBLE_EQ(m.longitude, -3.70256);
    const GeoLocation& k = *at(block(11, 1, 2));
    EXPECT_EQ(k.countryCode, "PL");
    EXPECT_EQ(k.region, "Lesser Poland"); // state2 when state1 is empty
    // The float nearest to 50.06143 may be off by about 2e-6, so an exact comparison with the
    // double would not do.
    EXPECT_NEAR(k.latitude, 50.06143, 1e-5);
    EXPECT_NEAR(k.longitude, 19.93658, 1e-5);
    // Sydney wins no block and cannot be reached through at(), so it is searched for in the list.
    // It has both states, and state1 is taken.
    for (const GeoLocation& l : r.locations) {
        if (l.city == "Sydney") {
            EXPECT_EQ(l.region, "New South Wales");
            EXPECT_DOUBLE_EQ(l.latitude, -33.8688);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TreeKinds, MmdbRead, ::testing::Values(4, 6),
                         [](const auto& info) { return "IPv" + std::to_string(info.param); });

TEST(MmdbOpen, UnreadableFilesAreReportedWithTheirReason)
{
    QTemporaryDir dir;
    const std::string missing = QFile::encodeName(dir.filePath(QStringLiteral("none.mmdb"))).toStdString();
    try {
        MmdbRangeReader reader(missing);
        FAIL() << "a missing file opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }

    const QString junkPath = dir.filePath(QStringLiteral("junk.mmdb"));
    QFile junk(junkPath);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Opens as a file but holds no metadata marker, so the constructor has to throw on the
    // content.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(MmdbRangeReader(QFile::encodeName(junkPath).toStdString()), std::runtime_error);
}

/*
 * Opens a MaxMind DB file, walks the IPv4 part of its binary search tree and turns each data
 * record found there into a voted network and a numbered location. The constructor maps the file,
 * readInto does the walk, and the helpers copy the fields of one record into a GeoLocation.
 * Networks that point at the same record share one location number, which is both what the voter
 * receives and the index into the returned vector. Damage found in the tree ends the walk with an
 * exception.
 */
#include "tools/geodata/MmdbRangeReader.h"

#include <maxminddb.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <unordered_map>

namespace geodata {

// Defined here so that the header needs no libmaxminddb include; the destructor must therefore
// also stay in this file, where Db is complete.
struct MmdbRangeReader::Db
{
    MMDB_s mmdb{};
};

namespace {

// Yields an empty string when the key is absent or holds another type, so a caller cannot tell
// these from an empty text.
std::string stringValue(MMDB_entry_s entry, const char* key)
{
    MMDB_entry_data_s data{};
    if (MMDB_get_value(&entry, &data, key, nullptr) != MMDB_SUCCESS || !data.has_data
        || data.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    // The library's text is not NUL-terminated, so the length must be passed; the copy also lets
    // locations outlive the mapped file.
    return std::string(data.utf8_string, data.data_size);
}

// Accepts both floating-point types; an absent key or a value of another type gives 0.
double numberValue(MMDB_entry_s entry, const char* key)
{
    MMDB_entry_data_s data{};
    if (MMDB_get_value(&entry, &data, key, nullptr) != MMDB_SUCCESS || !data.has_data)
        return 0;
    if (data.type == MMDB_DATA_TYPE_DOUBLE)
        return data.double_value;
    if (data.type == MMDB_DATA_TYPE_FLOAT)
        return data.float_value;
    return 0;
}

GeoLocation decodeLocation(MMDB_entry_s entry)
{
    GeoLocation l;
    l.countryCode = stringValue(entry, "country_code");
    l.city = stringValue(entry, "city");
    l.region = stringValue(entry, "state1");
    // The second region key is only a fallback for an absent or empty first one.
    if (l.region.empty())
        l.region = stringValue(entry, "state2");
    l.latitude = numberValue(entry, "latitude");
    l.longitude = numberValue(entry, "longitude");
    return l;
}

} // namespace

MmdbRangeReader::MmdbRangeReader(const std::string& path)
    : m_db(std::make_unique<Db>())
{
    // On failure the object is never constructed, so its destructor does not run and MMDB_close is
    // not called for a database that did not open.
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &m_db->mmdb);
    if (status != MMDB_SUCCESS) {
        std::string reason = MMDB_strerror(status);
        if (status == MMDB_IO_ERROR || status == MMDB_FILE_OPEN_ERROR)
            reason += std::string(" (") + std::strerror(errno) + ")";
        m_db.reset();
        throw std::runtime_error("cannot open " + path + ": " + reason);
    }
}

MmdbRangeReader::~MmdbRangeReader()
{
    if (m_db)
        MMDB_close(&m_db->mmdb);
}

std::string MmdbRangeReader::buildDate() const
{
    const auto epoch = static_cast<std::time_t>(m_db->mmdb.metadata.build_epoch);
    std::tm tm{};
    gmtime_r(&epoch, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

std::vector<GeoLocation> MmdbRangeReader::readInto(BlockVoter& voter,
                                                    const std::function<void(double)>& progress)
{
    const MMDB_s& mmdb = m_db->mmdb;
    std::vector<GeoLocation> locations;
    std::unordered_map<std::uint32_t, std::int32_t> locationOfOffset;

    auto locationOf = [&](const MMDB_entry_s& entry) {
        // The size is read before the push, so the number stored for a new offset is exactly the
        // index its location gets. Equal contents at two offsets still give two locations.
        const auto [it, added] =
            locationOfOffset.try_emplace(entry.offset, static_cast<std::int32_t>(locations.size()));
        if (added)
            locations.push_back(decodeLocation(entry));
        return it->second;
    };

    // An IPv6 tree holds the IPv4 space under ::/96: follow 96 zero bits to its root.
    std::uint32_t root = 0;
    if (mmdb.metadata.ip_version == 6) {
        for (int depth = 0; depth < 96; ++depth) {
            MMDB_search_node_s node{};
            if (MMDB_read_node(&mmdb, root, &node) != MMDB_SUCCESS)
                throw std::runtime_error("corrupt search tree");
            if (node.left_record_type == MMDB_RECORD_TYPE_EMPTY)
                return locations;
            // A record met above the IPv4 root covers the whole IPv4 space, hence one range of
            // prefix length 0.
            if (node.left_record_type == MMDB_RECORD_TYPE_DATA) {
                voter.addRange(0, 0, locationOf(node.left_record_entry));
                ++m_ranges;
                return locations;
            }
            if (node.left_record_type != MMDB_RECORD_TYPE_SEARCH_NODE)
                throw std::runtime_error("corrupt search tree");
            root = static_cast<std::uint32_t>(node.left_record);
        }
    }

    struct Pending
    {
        std::uint32_t node;
        std::uint32_t prefix;
        int depth;
    };
    std::vector<Pending> stack{{root, 0, 0}};
    std::uint32_t lastOctet = 0;
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        // Must precede the shift below: at depth 32 the count 31 - depth would be negative.
        if (p.depth >= 32)
            throw std::runtime_error("corrupt search tree: deeper than 32 bits");
        MMDB_search_node_s node{};
        if (MMDB_read_node(&mmdb, p.node, &node) != MMDB_SUCCESS)
            throw std::runtime_error("corrupt search tree: bad node");
        // Right first onto the stack, so that the walk runs in address order.
        for (int bit = 1; bit >= 0; --bit) {
            const std::uint8_t type = bit ? node.right_record_type : node.left_record_type;
            const std::uint32_t prefix = p.prefix | (std::uint32_t(bit) << (31 - p.depth));
            if (type == MMDB_RECORD_TYPE_SEARCH_NODE) {
                const std::uint64_t next = bit ? node.right_record : node.left_record;
                stack.push_back({static_cast<std::uint32_t>(next), prefix, p.depth + 1});
            } else if (type == MMDB_RECORD_TYPE_DATA) {
                // A record on the right is voted before the subtree on its left is walked, so the
                // voter must not rely on ranges arriving in address order.
                voter.addRange(prefix, p.depth + 1,
                               locationOf(bit ? node.right_record_entry : node.left_record_entry));
                ++m_ranges;
            } else if (type != MMDB_RECORD_TYPE_EMPTY) {
                throw std::runtime_error("corrupt search tree: invalid record");
            }
        }
        // Nodes are popped in address order, so the top octet never falls; reaching octet 64, for
        // instance, reports 64 / 256 = 0.25.
        if (progress && (p.prefix >> 24) != lastOctet) {
            lastOctet = p.prefix >> 24;
            progress(lastOctet / 256.0);
        }
    }
    if (progress)
        progress(1.0);
    return locations;
}

} // namespace geodata

/*
 * Turns the answer for each block into the city records and the fixed-size host records. It first
 * counts the blocks of each location, then joins locations of the same city, ranks the cities by
 * blocks and numbers the largest from 1. The host records come last because they store those
 * numbers. Input order matters only where two locations of a city tie.
 */
#include "tools/geodata/GeoTableBuilder.h"

#include "tools/geodata/CountryCodeMap.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace geodata {
namespace {

// A city is its name within its region and country: "Valencia" in Spain and in Venezuela are two.
struct CityGroup
{
    const GeoLocation* sample = nullptr; // the location of the group that covers the most blocks
    std::uint32_t sampleBlocks = 0;
    std::uint32_t blocks = 0;
    int number = 0;
};

std::string cityKey(const GeoLocation& l)
{
    // The zero bytes keep the parts apart: without them region "ab" with city "c" would equal
    // region "a" with city "bc".
    std::string key;
    key.reserve(l.countryCode.size() + l.region.size() + l.city.size() + 2);
    key += l.countryCode;
    key += '\0';
    key += l.region;
    key += '\0';
    key += l.city;
    return key;
}

} // namespace

GeoTableBuilder::GeoTableBuilder(int maxCities)
    : m_maxCities(std::clamp(maxCities, 0, kMaxCities))
{
}

GeoTables GeoTableBuilder::build(const std::vector<std::int32_t>& answers,
                                 const std::vector<GeoLocation>& locations) const
{
    GeoTables t;
    const auto locationCount = static_cast<std::int32_t>(locations.size());

    // Blocks per location, then per city.
    std::vector<std::uint32_t> blocksOf(locations.size(), 0);
    for (std::int32_t a : answers) {
        if (a == kNoLocation)
            continue;
        // Checked once here, so the later loops can use the answers as indexes without a test.
        if (a < 0 || a >= locationCount)
            throw std::out_of_range("block answer names no location");
        ++blocksOf[static_cast<std::size_t>(a)];
    }

    std::unordered_map<std::string, CityGroup> groups;
    // Pointers into the map stay valid while it grows, because unordered_map does not move its
    // elements on a rehash.
    std::vector<CityGroup*> groupOf(locations.size(), nullptr);
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const GeoLocation& l = locations[i];
        // A location that won no block must not take up a city number.
        if (blocksOf[i] == 0 || l.city.empty())
            continue;
        CityGroup& g = groups[cityKey(l)];
        g.blocks += blocksOf[i];
        // With equal counts the earlier location stays the sample.
        if (!g.sample || blocksOf[i] > g.sampleBlocks) {
            g.sample = &l;
            g.sampleBlocks = blocksOf[i];
        }
        groupOf[i] = &g;
    }
    // Taken before the cut to m_maxCities, so it can exceed cityCount.
    t.distinctCities = groups.size();

    // Most blocks first; equal counts in a fixed order so that a rebuild gives the same files.
    std::vector<std::pair<const std::string*, CityGroup*>> ranked;
    ranked.reserve(groups.size());
    for (auto& [key, g] : groups)
        ranked.emplace_back(&key, &g);
    std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
        // Blocks are compared with x and y swapped, which sorts them downwards, while the keys
        // sort upwards: 9 blocks come before 5, and of two cities with 5 the smaller key comes
        // first.
        return std::tie(y.second->blocks, *x.first) < std::tie(x.second->blocks, *y.first);
    });
    if (ranked.size() > static_cast<std::size_t>(m_maxCities))
        ranked.resize(static_cast<std::size_t>(m_maxCities));

    t.cityCount = static_cast<int>(ranked.size());
    t.cityRecords.reserve(ranked.size() * kCityRecordSize);
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        CityGroup& g = *ranked[k].second;
        // Numbering starts at 1 because 0 means no city. Groups cut off above keep 0, so their
        // blocks still get a country.
        g.number = static_cast<int>(k) + 1;
        t.cityRecords += fixedText(g.sample->city, kCityNameWidth);
        t.cityRecords += fixedText(g.sample->region, kRegionWidth);
        for (double c : {g.sample->latitude, g.sample->longitude}) {
            const auto bytes = geo::encodeCoordinate(c);
            t.cityRecords.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }

    // Country and city number of each location, then the records.
    std::vector<std::uint8_t> countryOf(locations.size(), 0);
    std::vector<std::uint16_t> cityOf(locations.size(), 0);
    for (std::size_t i = 0; i < locations.size(); ++i) {
        if (blocksOf[i] == 0)
            continue;
        countryOf[i] = static_cast<std::uint8_t>(countryNumber(locations[i].countryCode));
        if (groupOf[i])
            cityOf[i] = static_cast<std::uint16_t>(groupOf[i]->number);
    }

    // Zero-filled, so a block without an answer reads as country 0 and city 0.
    t.hostRecords.assign(answers.size() * kHostRecordSize, 0);
    for (std::size_t b = 0; b < answers.size(); ++b) {
        const std::int32_t a = answers[b];
        if (a == kNoLocation)
            continue;
        const auto i = static_cast<std::size_t>(a);
        ++t.blocksWithAnswer;
        std::uint8_t* rec = &t.hostRecords[b * kHostRecordSize];
        rec[0] = countryOf[i];
        // The low byte comes first: city 300 is 0x012C and is stored as 0x2C, 0x01.
        rec[1] = static_cast<std::uint8_t>(cityOf[i] & 0xFF);
        rec[2] = static_cast<std::uint8_t>(cityOf[i] >> 8);
        // Counts blocks, not locations, so an unmapped code shows how much of the address space it
        // affects.
        if (countryOf[i] != 0)
            ++t.blocksWithCountry;
        else
            ++t.unmappedCodes[locations[i].countryCode.empty() ? "(none)" : locations[i].countryCode];
        if (cityOf[i] != 0)
            ++t.blocksWithCity;
    }
    return t;
}

} // namespace geodata

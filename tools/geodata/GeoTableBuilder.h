// Builds the bytes of "hostdat.xdb" and "hostcities.xdb" from one answer per /24 block: maps the
// countries, ranks the cities by the blocks they cover and encodes the records. Single-threaded.
#pragma once

#include "tools/geodata/GeoLocation.h"
#include "tools/geodata/XdbEncoding.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace geodata {

struct GeoTables
{
    std::vector<std::uint8_t> hostRecords; // kBlockCount records of kHostRecordSize bytes
    std::string cityRecords;               // cityCount records of kCityRecordSize bytes

    std::uint32_t blocksWithAnswer = 0;
    std::uint32_t blocksWithCountry = 0;
    std::uint32_t blocksWithCity = 0;
    int cityCount = 0;
    std::size_t distinctCities = 0;                    // before the cut to the city limit
    std::map<std::string, std::uint32_t> unmappedCodes; // code -> blocks left without a country
};

class GeoTableBuilder
{
public:
    explicit GeoTableBuilder(int maxCities = kMaxCities);

    // answers[b] is an index into `locations` or kNoLocation; answers.size() is the number of blocks
    // (kBlockCount for a real build, fewer in tests).
    GeoTables build(const std::vector<std::int32_t>& answers,
                    const std::vector<GeoLocation>& locations) const;

private:
    int m_maxCities;
};

} // namespace geodata

// Plain records that pass from a geolocation source (the database reader, or a test) to the table
// builder. Value types; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace geodata {

// One answer of the source database. Texts are UTF-8 as the source gives them.
struct GeoLocation
{
    std::string countryCode; // ISO 3166-1 alpha-2, upper case; empty when unknown
    std::string region;
    std::string city;
    double latitude = 0;
    double longitude = 0;
};

// Number of /24 blocks in the IPv4 space; block a.b.c has number a * 65536 + b * 256 + c.
inline constexpr std::uint32_t kBlockCount = 1u << 24;

// Marks a block for which the source has no answer.
inline constexpr std::int32_t kNoLocation = -1;

} // namespace geodata

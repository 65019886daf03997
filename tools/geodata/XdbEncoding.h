// Byte forms of the fields of "hostdat.xdb" and "hostcities.xdb": fixed-width texts and record sizes
// (coordinates are geo::encodeCoordinate, beside the reader). Pure functions; any thread.
#pragma once

#include "client/geo/GeoFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace geodata {

// The layout itself lives with the reader.
inline constexpr std::size_t kHostRecordSize = geo::kHostRecordSize;
inline constexpr std::size_t kCityRecordSize = geo::kCityRecordSize;
inline constexpr std::size_t kCityNameWidth = geo::kCityNameSize;
inline constexpr std::size_t kRegionWidth = geo::kStateNameSize;
inline constexpr int kMaxCities = geo::kMaxCityNumber;

// `text` cut to at most `width` bytes without splitting a UTF-8 character, control characters
// replaced by blanks, and filled out with blanks to exactly `width` bytes.
std::string fixedText(std::string_view text, std::size_t width);

} // namespace geodata

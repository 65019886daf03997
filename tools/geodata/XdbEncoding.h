// Byte forms of the fields of "hostdat.xdb" and "hostcities.xdb": fixed-width texts, signed
// base-128 coordinates, record sizes. Pure functions; any thread.
#pragma once

#include "client/geo/GeoFormat.h"

#include <array>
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

// The value a coordinate's first byte adds when its top bit is set: 128 * 2^21. The magnitude of a
// coordinate (at most 1,800,000 ten-thousandths) never reaches 2^21, so the first byte is 0x00 for
// a positive and 0x80 for a negative coordinate.
inline constexpr std::uint32_t kNegativeFlag = 1u << 28;

// `text` cut to at most `width` bytes without splitting a UTF-8 character, control characters
// replaced by blanks, and filled out with blanks to exactly `width` bytes.
std::string fixedText(std::string_view text, std::size_t width);

// degrees rounded to ten-thousandths; magnitude in four base-128 digits (each 0..127), and the top
// bit of the first byte set when the coordinate is negative. NaN and infinities give 0.
std::array<std::uint8_t, 4> encodeCoordinate(double degrees);

// The reverse: value = b0 * 2^21 + b1 * 2^14 + b2 * 2^7 + b3, whole bytes; a value of kNegativeFlag
// or more is the negative coordinate -(value - kNegativeFlag) / 10000.
double decodeCoordinate(const std::array<std::uint8_t, 4>& bytes);

} // namespace geodata

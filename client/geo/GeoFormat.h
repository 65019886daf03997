// Layout of the two geolocation data files: record sizes, file names and the field codecs. Shared by
// the reader (clsHostIP) and by any tool that builds or checks the files; pure constants, any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace geo {

inline constexpr char kHostFileName[] = "hostdat.xdb";
inline constexpr char kCityFileName[] = "hostcities.xdb";
inline constexpr char kFlagsFolderName[] = "flags";

// hostdat.xdb: one record per /24 block, record number a*65536 + b*256 + c, no header.
struct HostRecord {
    std::uint8_t country;     // 0 unknown, 1..249 country table entry
    std::uint8_t cityLow;     // city number, little-endian signed 16-bit:
    std::uint8_t cityHigh;    // 0 no city, 1..32767 record in hostcities.xdb
};
static_assert(sizeof(HostRecord) == 3, "hostdat.xdb records are 3 bytes");

inline constexpr std::size_t kHostRecordSize = sizeof(HostRecord);
inline constexpr std::uint32_t kHostRecordCount = 1u << 24;
inline constexpr std::uint64_t kHostFileSize = std::uint64_t(kHostRecordCount) * kHostRecordSize;

inline constexpr std::size_t kCityNameSize = 50;
inline constexpr std::size_t kStateNameSize = 25;

// hostcities.xdb: city record k (k >= 1) at offset (k - 1) * 83, no header. Names are padded with
// blanks; they are read as UTF-8 (Latin-1 when the bytes are not valid UTF-8), so a builder should
// not cut a multi-byte character at the field's end.
struct CityRecord {
    char city[kCityNameSize];
    char state[kStateNameSize];
    std::uint8_t latitude[4];   // base-128, see decodeBase128
    std::uint8_t longitude[4];
};
static_assert(sizeof(CityRecord) == 83, "hostcities.xdb records are 83 bytes");

inline constexpr std::size_t kCityRecordSize = sizeof(CityRecord);
inline constexpr std::int32_t kMaxCityNumber = 32767;

inline constexpr std::uint32_t hostRecordNumber(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    return std::uint32_t(a) * 65536u + std::uint32_t(b) * 256u + c;
}

inline constexpr std::int16_t cityNumberOf(const HostRecord& r)
{
    return std::int16_t(std::uint16_t(r.cityHigh) << 8 | r.cityLow);
}

// Each byte counts whole (the top bit is not masked): 0 .. 538,984,575.
inline constexpr std::int32_t decodeBase128(const std::uint8_t b[4])
{
    return std::int32_t(b[0]) * (1 << 21) + std::int32_t(b[1]) * (1 << 14) + std::int32_t(b[2]) * (1 << 7)
        + std::int32_t(b[3]);
}

// The inverse for 0 .. 2^29 - 1, in the canonical form (top bit clear in the three low bytes).
inline constexpr void encodeBase128(std::uint32_t value, std::uint8_t out[4])
{
    out[0] = std::uint8_t(value >> 21);
    out[1] = std::uint8_t((value >> 14) & 0x7f);
    out[2] = std::uint8_t((value >> 7) & 0x7f);
    out[3] = std::uint8_t(value & 0x7f);
}

// The one place for the coordinate sign. The layout has no sign; the data builder (tools/geodata)
// stores the magnitude in ten-thousandths of a degree (below 2^21) and sets the top bit of the first
// byte for southern and western coordinates, which adds 2^28 to the value. A value of 2^28 or more is
// therefore the negative coordinate -(value - 2^28) / 10000.
inline constexpr std::int32_t kNegativeCoordinateFlag = std::int32_t(1) << 28;

inline constexpr double decodeCoordinate(std::int32_t storedValue)
{
    return storedValue >= kNegativeCoordinateFlag ? -(storedValue - kNegativeCoordinateFlag) / 10000.0
                                                  : storedValue / 10000.0;
}

// Degrees rounded to ten-thousandths, the magnitude capped at 2^21 - 1 and written in base 128, the
// first byte 0x80 for a negative value (never for one that rounds to 0). NaN and infinities give 0.
inline std::array<std::uint8_t, 4> encodeCoordinate(double degrees)
{
    std::array<std::uint8_t, 4> out{};
    if (!std::isfinite(degrees))
        return out;
    const long long rounded = std::llround(degrees * 10000.0);
    const long long magnitude = std::min(rounded < 0 ? -rounded : rounded, (1LL << 21) - 1);
    encodeBase128(std::uint32_t(magnitude), out.data());
    if (rounded < 0)
        out[0] |= 0x80;
    return out;
}

} // namespace geo

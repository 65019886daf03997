#include "tools/geodata/XdbEncoding.h"

#include <cmath>

namespace geodata {

std::string fixedText(std::string_view text, std::size_t width)
{
    std::size_t cut = text.size() < width ? text.size() : width;
    // Step back over continuation bytes so that the cut falls on the start of a character.
    if (cut < text.size()) {
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
    }
    std::string out(text.substr(0, cut));
    for (char& ch : out) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F)
            ch = ' ';
    }
    out.resize(width, ' ');
    return out;
}

std::array<std::uint8_t, 4> encodeCoordinate(double degrees)
{
    if (!std::isfinite(degrees))
        return {0, 0, 0, 0};
    constexpr long long kMaxMagnitude = (1 << 21) - 1;
    long long v = std::llround(degrees * 10000.0);
    const bool negative = v < 0;
    long long m = negative ? -v : v;
    if (m > kMaxMagnitude)
        m = kMaxMagnitude;
    std::array<std::uint8_t, 4> b{};
    geo::encodeBase128(static_cast<std::uint32_t>(m), b.data());
    if (negative && m != 0)
        b[0] |= 0x80;
    return b;
}

double decodeCoordinate(const std::array<std::uint8_t, 4>& b)
{
    const auto value = static_cast<std::uint32_t>(geo::decodeBase128(b.data()));
    if (value >= kNegativeFlag)
        return -static_cast<double>(value - kNegativeFlag) / 10000.0;
    return value / 10000.0;
}

} // namespace geodata

// The fixed table of the 249 countries that the geolocation data files number: country number n
// (1 to 249) has a two-letter code and an upper-case English name. Constants; any thread.
#pragma once

#include <QString>

namespace geo {

inline constexpr int kCountryCount = 249;

struct CountryEntry {
    const char* code;   // Latin-1
    const char* name;
};

// Entry n, or nullptr outside 1..kCountryCount. For callers that work without Qt strings.
const CountryEntry* countryEntry(int number);

// Entry n's texts, made once and shared; "" outside 1..kCountryCount.
QString countryName(int number);
QString countryCode(int number);

} // namespace geo

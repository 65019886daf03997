#include "tools/geodata/CountryCodeMap.h"

#include "client/geo/CountryTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace geodata {
namespace {

// The client's country table, codes only: the entry number is the position + 1.
const std::vector<std::string>& tableCodes()
{
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> list;
        for (int n = 1; n <= geo::kCountryCount; ++n)
            list.push_back(geo::countryEntry(n)->code);
        return list;
    }();
    return codes;
}

struct Successor
{
    std::string_view isoCode;
    std::string_view tableCode;
};

// Codes the table predates, sent to the entry whose territory they were split from.
constexpr std::array<Successor, 10> kSuccessors = {{
    {"CW", "AN"}, // Curaçao, 2010
    {"SX", "AN"}, // Sint Maarten, 2010
    {"BQ", "AN"}, // Bonaire, Sint Eustatius and Saba, 2010
    {"RS", "CS"}, // Serbia, 2006
    {"ME", "CS"}, // Montenegro, 2006
    {"XK", "CS"}, // Kosovo (user-assigned code), part of Serbia and Montenegro until 2008
    {"SS", "SD"}, // South Sudan, 2011
    {"BL", "GP"}, // Saint Barthélemy, part of Guadeloupe until 2007
    {"MF", "GP"}, // Saint Martin (French part), part of Guadeloupe until 2007
    {"AX", "FI"}, // Åland Islands, coded apart from Finland since 2004
}};

int firstEntry(std::string_view code)
{
    const auto& codes = tableCodes();
    const auto it = std::find(codes.begin(), codes.end(), code);
    return it == codes.end() ? 0 : static_cast<int>(it - codes.begin()) + 1;
}

} // namespace

int countryNumber(std::string_view isoCode)
{
    if (isoCode.size() != 2)
        return 0;
    // The table also holds codes that are no ISO country (UK, EU, AP) or retired (YU, TP); the
    // source never sends them for a country, and mapping them directly keeps the table's meaning.
    for (const Successor& s : kSuccessors) {
        if (s.isoCode == isoCode)
            return firstEntry(s.tableCode);
    }
    return firstEntry(isoCode);
}

std::string_view tableCode(int number)
{
    const auto& codes = tableCodes();
    if (number < 1 || number > static_cast<int>(codes.size()))
        throw std::out_of_range("country number out of range");
    return codes[static_cast<std::size_t>(number - 1)];
}

int tableSize()
{
    return static_cast<int>(tableCodes().size());
}

std::string flagSourceName(std::string_view code)
{
    // The set names these by what they stand for; for every other code it uses the lower-case code
    // (and has no picture for AC, AP, AQ, GG, IM and JE).
    if (code == "UK")
        return "gb";
    if (code == "EU")
        return "europeanunion";
    if (code == "TP")
        return "tl"; // East Timor is Timor-Leste
    if (code == "YU")
        return "cs"; // Serbia and Montenegro kept Yugoslavia's flag
    std::string lower(code);
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower;
}

} // namespace geodata

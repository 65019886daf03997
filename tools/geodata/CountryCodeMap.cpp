#include "tools/geodata/CountryCodeMap.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace geodata {
namespace {

// Codes of the client's country table, entries 1 to 249 in order.
constexpr std::array<std::string_view, 249> kTableCodes = {
    "AF", "AL", "DZ", "AS", "AD", "AO", "AI", "AQ", "AG", "AR", "AM", "AW", "AU", "AT", "AZ", "BS",
    "BH", "BD", "BB", "BY", "BE", "BZ", "BJ", "BM", "BT", "BO", "BA", "BW", "BV", "BR", "IO", "BN",
    "BG", "BF", "BI", "KH", "CM", "CA", "CV", "KY", "CF", "TD", "CL", "CN", "CX", "CC", "CO", "KM",
    "CG", "CD", "CK", "CR", "CI", "HR", "CU", "CY", "CZ", "DK", "DJ", "DM", "DO", "EC", "EG", "SV",
    "GQ", "ER", "EE", "ET", "FK", "FO", "FJ", "FI", "FR", "GF", "PF", "TF", "GA", "GM", "GE", "DE",
    "GH", "GI", "GR", "GL", "GD", "GP", "GU", "GT", "GN", "GW", "GY", "HT", "HM", "VA", "HN", "HK",
    "HU", "IS", "IN", "ID", "IR", "IQ", "IE", "IL", "IT", "JM", "JP", "JO", "KZ", "KE", "KI", "KP",
    "KR", "KW", "KG", "LA", "LV", "LB", "LS", "LR", "LY", "LI", "LT", "LU", "MO", "MK", "MG", "MW",
    "MY", "MV", "ML", "MT", "MH", "MQ", "MR", "MU", "YT", "MX", "FM", "MD", "MC", "MN", "MS", "MA",
    "MZ", "MM", "NA", "NR", "NP", "NL", "AN", "NC", "NZ", "NI", "NE", "NG", "NU", "NF", "MP", "NO",
    "OM", "PK", "PW", "PS", "PA", "PG", "PY", "PE", "PH", "PN", "PL", "PT", "PR", "QA", "RE", "RO",
    "RU", "RW", "SH", "KN", "LC", "PM", "VC", "WS", "SM", "ST", "SA", "SN", "CS", "SC", "SL", "SG",
    "SK", "SI", "SB", "SO", "ZA", "GS", "ES", "LK", "SD", "SR", "SJ", "SZ", "SE", "CH", "SY", "TW",
    "TJ", "TZ", "TH", "TL", "TG", "TK", "TO", "TT", "TN", "TR", "TM", "TC", "TV", "UG", "UA", "AE",
    "GB", "US", "UM", "UY", "UZ", "VU", "VE", "VN", "VG", "VI", "WF", "EH", "YE", "ZM", "ZW", "UK",
    "EU", "YU", "ZW", "AP", "AC", "GG", "IM", "JE", "TP",
};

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
    const auto it = std::find(kTableCodes.begin(), kTableCodes.end(), code);
    return it == kTableCodes.end() ? 0 : static_cast<int>(it - kTableCodes.begin()) + 1;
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
    if (number < 1 || number > static_cast<int>(kTableCodes.size()))
        throw std::out_of_range("country number out of range");
    return kTableCodes[static_cast<std::size_t>(number - 1)];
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

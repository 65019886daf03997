// Maps the ISO 3166-1 codes of the source database to the numbers of the client's 249-entry country
// table, and the table's codes to the names of Debian's flag pictures. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace geodata {

// The country number (1 to 249) for an ISO code; 0 when the table has no entry for it. A code that
// appears twice in the table ("ZW") maps to its first entry; codes created after the table was made
// map to the entry that covered their territory before (see README.md).
int countryNumber(std::string_view isoCode);

// The table entry's two-letter code (entry 1 to tableSize()).
std::string_view tableCode(int number);
int tableSize();

// The base name (without ".gif") of the picture for a table code in the famfamfam flag set. The set
// has no picture for some codes; the caller checks that the file exists.
std::string flagSourceName(std::string_view tableCode);

} // namespace geodata

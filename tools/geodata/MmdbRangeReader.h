// Reads the IPv4 networks and locations of a DB-IP "IP to City Lite" database in MaxMind DB form
// through libmaxminddb. Single-threaded; one instance per build.
#pragma once

#include "tools/geodata/BlockVoter.h"
#include "tools/geodata/GeoLocation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace geodata {

class MmdbRangeReader
{
public:
    // Opens the database; throws std::runtime_error with a readable reason when it cannot.
    explicit MmdbRangeReader(const std::string& path);
    ~MmdbRangeReader();
    MmdbRangeReader(const MmdbRangeReader&) = delete;
    MmdbRangeReader& operator=(const MmdbRangeReader&) = delete;

    // Walks the search tree over the whole IPv4 space, hands every network to `voter` and returns
    // the distinct locations (the voter's location numbers index them). `progress` gets the share
    // of the address space done so far, 0 to 1.
    std::vector<GeoLocation> readInto(BlockVoter& voter,
                                      const std::function<void(double)>& progress = {});

    std::size_t rangeCount() const { return m_ranges; }
    std::string buildDate() const; // the database's build date, YYYY-MM-DD (UTC)

private:
    struct Db;
    std::unique_ptr<Db> m_db;
    std::size_t m_ranges = 0;
};

} // namespace geodata

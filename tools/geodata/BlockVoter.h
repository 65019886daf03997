// Turns the address ranges of a geolocation source into one answer per /24 block: the location that
// covers the most addresses of the block. Single-threaded; one instance per build.
#pragma once

#include "tools/geodata/GeoLocation.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace geodata {

class BlockVoter
{
public:
    BlockVoter();

    // One network of the source: prefixLength leading bits of `first` (an IPv4 address in host
    // order) map to `location`. Networks must not overlap; they may come in any order.
    void addRange(std::uint32_t first, int prefixLength, std::int32_t location);

    // Settles the blocks that several networks share and returns the answer of every block
    // (kNoLocation where no network covers any of its addresses). Call once, at the end.
    std::vector<std::int32_t> takeAnswers();

    // Blocks that more than one network shared (for the build report).
    std::uint32_t splitBlocks() const { return m_splitBlocks; }

private:
    struct Vote
    {
        std::int32_t location;
        std::uint32_t addresses;
        std::uint32_t firstAddress; // lowest address seen for it: breaks ties towards the block start
    };

    std::vector<std::int32_t> m_answers;
    std::unordered_map<std::uint32_t, std::vector<Vote>> m_partial;
    std::uint32_t m_splitBlocks = 0;
};

} // namespace geodata

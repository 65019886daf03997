/*
 * Reduces address ranges to one location for each /24 block. Prefixes up to /24 go straight into
 * the answer array, while longer ones are gathered as votes for their block. takeAnswers() settles
 * those votes and moves the array out, which leaves the object spent.
 */
#include "tools/geodata/BlockVoter.h"

#include <stdexcept>

namespace geodata {

BlockVoter::BlockVoter()
    : m_answers(kBlockCount, kNoLocation)
{
}

void BlockVoter::addRange(std::uint32_t first, int prefixLength, std::int32_t location)
{
    if (prefixLength < 0 || prefixLength > 32)
        throw std::invalid_argument("prefix length out of range");
    if (location < 0)
        return;
    if (prefixLength <= 24) {
        // Whole blocks: a /8 covers 65536 of them, a /24 exactly one.
        const std::uint32_t count = 1u << (24 - prefixLength);
        const std::uint32_t start = (first >> 8) & ~(count - 1);
        for (std::uint32_t b = start; b < start + count; ++b)
            m_answers[b] = location;
        return;
    }
    const std::uint32_t hostBits = 32 - prefixLength;
    const std::uint32_t addresses = 1u << hostBits;
    const std::uint32_t network = first & ~(addresses - 1);
    auto& votes = m_partial[network >> 8];
    for (Vote& v : votes) {
        if (v.location == location) {
            v.addresses += addresses;
            if (network < v.firstAddress)
                v.firstAddress = network;
            return;
        }
    }
    votes.push_back({location, addresses, network});
}

std::vector<std::int32_t> BlockVoter::takeAnswers()
{
    for (const auto& [block, votes] : m_partial) {
        const Vote* best = nullptr;
        for (const Vote& v : votes) {
            // On a tie the lower first address wins, whatever the order of input: of two /25
            // halves with 128 addresses each, the lower half decides.
            if (!best || v.addresses > best->addresses
                || (v.addresses == best->addresses && v.firstAddress < best->firstAddress))
                best = &v;
        }
        if (best)
            m_answers[block] = best->location;
        if (votes.size() > 1)
            ++m_splitBlocks;
    }
    m_partial.clear();
    return std::move(m_answers);
}

} // namespace geodata

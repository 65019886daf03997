/*
 * Counts texts and their bytes in a hash table made of two vectors: m_items holds the entries and
 * m_slots finds them. add() and remove() go through findItem(), which tries the m_recent cache
 * before the full search in slotOf(); find() searches directly and leaves the cache alone. A slot
 * stores its item's index, so code that moves an item must correct the slot too, while an outdated
 * cache entry does no harm because the key is compared. Pointers and references to entries hold
 * until a new text is added, or until remove() or clear().
 */
#include "client/summary/CountTable.h"

#include <algorithm>
#include <cstring>

namespace {

std::string_view view(QByteArrayView key)
{
    return std::string_view(key.data(), std::size_t(key.size()));
}

constexpr std::uint64_t kItemBits = 0xffffffffu;

// The shifts bring the high half down, since a multiplication carries upwards only. The slot index
// and the cache index are taken from the low bits.
std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}

} // namespace

std::uint64_t CountTable::hashOf(std::string_view key)
{
    // Two lanes of eight bytes each, so the multiplications of one do not wait for the other's.
    static const std::uint64_t seed = std::uint64_t(reinterpret_cast<std::uintptr_t>(&seed)) * 0x9e3779b97f4a7c15ull;
    // The seed comes from a variable's address, so hashes may differ from run to run and must not
    // be stored. The length goes in so that short texts differing only by leading zero bytes do
    // not start alike.
    std::uint64_t a = seed ^ key.size();
    std::uint64_t b = 0x2545f4914f6cdd1dull;
    const char* p = key.data();
    std::size_t n = key.size();
    while (n >= 16) {
        std::uint64_t x, y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, p + 8, 8);
        a = (a ^ x) * 0x9fb21c651e98df25ull;
        b = (b ^ y) * 0xc2b2ae3d27d4eb4full;
        a ^= a >> 29;
        b ^= b >> 31;
        p += 16;
        n -= 16;
    }
    // The rest: the last sixteen bytes (overlapping those hashed) when there are that many, so no
    // copy of a varying length.
    std::uint64_t x = 0, y = 0;
    // For 20 bytes the loop took 0 to 15 and this reads 4 to 19. For 10 bytes the loop took none
    // and the next branch reads 0 to 7 and 2 to 9.
    if (key.size() >= 16) {
        std::memcpy(&x, key.data() + key.size() - 16, 8);
        std::memcpy(&y, key.data() + key.size() - 8, 8);
    } else if (n >= 8) {
        std::memcpy(&x, p, 8);
        std::memcpy(&y, p + n - 8, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            x = x << 8 | std::uint8_t(p[i]);
    }
    a = (a ^ x) * 0x9fb21c651e98df25ull;
    b = (b ^ y) * 0xc2b2ae3d27d4eb4full;
    // b is rotated by one bit, so two equal lanes do not cancel to zero.
    return mix(a ^ (b >> 1) ^ (b << 63));
}

// Long texts of one length with the same first and last eight bytes get the same value. They then
// share a cache place, and findItem() tells them apart by comparing.
std::size_t CountTable::quickHashOf(std::string_view key)
{
    std::uint64_t head = 0, tail = 0;
    const std::size_t n = key.size();
    if (n >= 8) {
        std::memcpy(&head, key.data(), 8);
        std::memcpy(&tail, key.data() + n - 8, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            head = head << 8 | std::uint8_t(key[i]);
    }
    return std::size_t(mix((head * 0x9e3779b97f4a7c15ull) ^ tail ^ (n << 40)));
}

CountTable::Item* CountTable::findItem(std::string_view key)
{
    constexpr std::size_t kRecent = 256;
    if (m_recent.empty())
        m_recent.assign(kRecent, 0);
    std::uint32_t& recent = m_recent[quickHashOf(key) % kRecent];
    // 0 means unused. remove() may have shortened m_items, so the index is checked before the key
    // is compared.
    if (recent != 0 && recent <= m_items.size() && m_items[recent - 1].key == key)
        return &m_items[recent - 1];
    const qsizetype slot = slotOf(key, hashOf(key));
    if (slot < 0)
        return nullptr;
    recent = std::uint32_t(m_slots[std::size_t(slot)] & kItemBits);
    return &m_items[recent - 1];
}

// The search starts at the low bits of the hash and tests the high ones as a tag, so texts that
// meet in one slot usually still differ in tag. It ends at an empty slot, so a table with slots
// must have one.
qsizetype CountTable::slotOf(std::string_view key, std::uint64_t hash) const
{
    if (m_slots.empty())
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    const std::uint64_t tag = hash >> 32 << 32;
    for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = m_slots[i];
        if (slot == 0)
            return -1;
        if ((slot & ~kItemBits) == tag) {
            const Item& item = m_items[std::size_t(slot & kItemBits) - 1];
            if (item.hash == hash && item.key == key)
                return qsizetype(i);
        }
    }
}

// Does not look for the key: the caller must know that it is absent and that a slot is free.
void CountTable::place(std::uint64_t hash, std::size_t item)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = std::size_t(hash) & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    // The plus one keeps a filled slot from being 0, even for item 0 with a tag of zero.
    m_slots[i] = (hash >> 32 << 32) | (item + 1);
}

// Places the items again by their stored hashes, without reading the texts. Their indexes do not
// change, so m_recent stays valid. add() calls this before push_back, or the new item would be
// placed twice.
void CountTable::grow()
{
    m_slots.assign(std::max<std::size_t>(16, m_slots.size() * 2), 0);
    for (std::size_t k = 0; k < m_items.size(); ++k)
        place(m_items[k].hash, k);
}

CountTable::Entry& CountTable::add(QByteArrayView key, double bytes)
{
    Item* item = findItem(view(key));
    if (!item) {
        // With 16 slots twelve items fit; the thirteenth (13 * 4 = 52, above 48) doubles the slots
        // first.
        const std::uint64_t hash = hashOf(view(key));
        // At most three quarters full, so a search always meets an empty slot.
        if ((m_items.size() + 1) * 4 > m_slots.size() * 3)
            grow();
        m_items.push_back(Item{std::string(view(key)), Entry(), hash});
        place(hash, m_items.size() - 1);
        item = &m_items.back();
    }
    ++item->entry.count;
    item->entry.bytes += bytes;
    return item->entry;
}

bool CountTable::remove(QByteArrayView key, double bytes)
{
    Item* item = findItem(view(key));
    if (!item)
        return false;
    // At zero the whole item goes, and with it any rounding left in bytes.
    if (--item->entry.count > 0) {
        item->entry.bytes -= bytes;
        return true;
    }
    const qsizetype found = slotOf(item->key, item->hash);
    std::size_t hole = std::size_t(found);
    const std::size_t k = std::size_t(item - m_items.data());
    // Empties the slot and moves back the entries after it that their search would no longer reach.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t j = (hole + 1) & mask; m_slots[j] != 0; j = (j + 1) & mask) {
        const std::size_t home = std::size_t(m_items[std::size_t(m_slots[j] & kItemBits) - 1].hash) & mask;
        // Compares the entry's distance from its home with its distance from the hole. With the
        // hole at 3, an entry at 5 with home 3 moves (2 >= 2), while one with home 4 stays (1 <
        // 2), as it would land before its home. The mask makes this hold across the end of the
        // array.
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = 0;
    // The last entry fills the emptied place in the vector; its slot learns its new index.
    const std::size_t last = m_items.size() - 1;
    if (k != last) {
        // Must be looked up before the item moves, as slotOf() compares the key at the index the
        // slot still holds.
        const qsizetype moved = slotOf(m_items[last].key, m_items[last].hash);
        m_slots[std::size_t(moved)] = (m_slots[std::size_t(moved)] & ~kItemBits) | (k + 1);
        m_items[k] = std::move(m_items[last]);
    }
    m_items.pop_back();
    return true;
}

void CountTable::clear()
{
    // The memory goes too: a table that held a million texts need not keep room for them.
    m_items = {};
    m_slots = {};
    m_recent = {};
}

const CountTable::Entry* CountTable::find(QByteArrayView key) const
{
    const qsizetype slot = slotOf(view(key), hashOf(view(key)));
    return slot < 0 ? nullptr : &m_items[std::size_t(m_slots[std::size_t(slot)] & kItemBits) - 1].entry;
}

std::vector<CountTable::Row> CountTable::top(int n, const std::function<bool(const Entry&)>& keep) const
{
    std::vector<const Item*> items;
    items.reserve(m_items.size());
    for (const Item& item : m_items)
        if (!keep || keep(item.entry))
            items.push_back(&item);
    const auto larger = [](const Item* a, const Item* b) {
        return a->entry.count != b->entry.count ? a->entry.count > b->entry.count : a->key < b->key;
    };
    // A negative n gives no rows. Only the rows to be shown are put in order, and the tie by key
    // keeps the result independent of the order in m_items, which remove() changes.
    const std::size_t shown = std::min(items.size(), std::size_t(std::max(n, 0)));
    std::partial_sort(items.begin(), items.begin() + std::ptrdiff_t(shown), items.end(), larger);
    std::vector<Row> rows;
    rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i)
        rows.push_back({QByteArray(items[i]->key.data(), qsizetype(items[i]->key.size())), items[i]->entry.count,
                        items[i]->entry.bytes, items[i]->entry.tag});
    return rows;
}

// visit may change the entry but must not add or remove texts, since that would alter the vector
// being walked.
void CountTable::forEach(const std::function<void(std::string_view key, Entry& entry)>& visit)
{
    for (Item& item : m_items)
        visit(item.key, item.entry);
}

// Counts per distinct text (a path, an agent, a host, ...): requests and bytes, raised as lines come
// and lowered as they leave; a text whose count reaches zero is forgotten, so the table holds only
// what the lines held now hold. top() sorts only on demand. Every line looks up several texts, so
// the table is its own: open addressing over a power-of-two array of slots that carry part of the
// hash (most misses never touch a text), the entries packed in one vector, and in front of it a small
// cache found by a hash of the text's length and ends only: a text met before is then compared, not
// hashed whole (a wrong guess costs one comparison, never a wrong count). Not thread-safe.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CountTable {
public:
    struct Entry {
        qint64 count = 0;
        double bytes = 0;
        int tag = -2;   // the owner's mark for the text (a country, "is a robot"); -2 until set
    };
    struct Row {
        QByteArray key;
        qint64 count = 0;
        double bytes = 0;
        int tag = -2;
    };

    // The entry of `key` after one more request; a new text starts with tag -2.
    Entry& add(QByteArrayView key, double bytes = 0);
    // One request less; false when the text was not counted (the caller's books are wrong).
    bool remove(QByteArrayView key, double bytes = 0);
    void clear();

    qsizetype size() const { return qsizetype(m_items.size()); }
    const Entry* find(QByteArrayView key) const;
    // The `n` largest counts, ties by text; with `keep`, only the entries it accepts.
    std::vector<Row> top(int n, const std::function<bool(const Entry&)>& keep = {}) const;
    // Every entry, in no order; `tagOf` may set the tag of entries that have none.
    void forEach(const std::function<void(std::string_view key, Entry& entry)>& visit);

private:
    struct Item {
        std::string key;
        Entry entry;
        std::uint64_t hash = 0;
    };
    static std::uint64_t hashOf(std::string_view key);
    static std::size_t quickHashOf(std::string_view key);
    Item* findItem(std::string_view key);
    // The slot holding `key` (its index into m_slots), or -1.
    qsizetype slotOf(std::string_view key, std::uint64_t hash) const;
    void grow();
    void place(std::uint64_t hash, std::size_t item);

    std::vector<Item> m_items;
    // 0: empty; else the high 32 bits of the hash over (the item's index + 1).
    std::vector<std::uint64_t> m_slots;
    // quickHashOf -> an index into m_items + 1 of a text seen there (it may since have moved).
    std::vector<std::uint32_t> m_recent;
};

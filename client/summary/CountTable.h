// Counts per distinct text (a path, an agent, a host, ...): requests and bytes, raised as lines come
// and lowered as they leave; a text whose count reaches zero is forgotten, so the table holds only
// what the lines held now hold. top() sorts only on demand. Not thread-safe.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    void clear() { m_map.clear(); }

    qsizetype size() const { return qsizetype(m_map.size()); }
    const Entry* find(QByteArrayView key) const;
    // The `n` largest counts, ties by text; with `keep`, only the entries it accepts.
    std::vector<Row> top(int n, const std::function<bool(const Entry&)>& keep = {}) const;
    // Every entry, in no order; `tagOf` may set the tag of entries that have none.
    void forEach(const std::function<void(std::string_view key, Entry& entry)>& visit);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> m_map;
};

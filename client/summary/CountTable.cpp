#include "client/summary/CountTable.h"

#include <algorithm>

namespace {

std::string_view view(QByteArrayView key)
{
    return std::string_view(key.data(), std::size_t(key.size()));
}

} // namespace

CountTable::Entry& CountTable::add(QByteArrayView key, double bytes)
{
    auto it = m_map.find(view(key));
    if (it == m_map.end())
        it = m_map.emplace(std::string(view(key)), Entry()).first;
    ++it->second.count;
    it->second.bytes += bytes;
    return it->second;
}

bool CountTable::remove(QByteArrayView key, double bytes)
{
    const auto it = m_map.find(view(key));
    if (it == m_map.end())
        return false;
    if (--it->second.count <= 0)
        m_map.erase(it);
    else
        it->second.bytes -= bytes;
    return true;
}

const CountTable::Entry* CountTable::find(QByteArrayView key) const
{
    const auto it = m_map.find(view(key));
    return it == m_map.end() ? nullptr : &it->second;
}

std::vector<CountTable::Row> CountTable::top(int n, const std::function<bool(const Entry&)>& keep) const
{
    using Item = decltype(m_map)::const_pointer;
    std::vector<Item> items;
    items.reserve(m_map.size());
    for (const auto& item : m_map)
        if (!keep || keep(item.second))
            items.push_back(&item);
    const auto larger = [](Item a, Item b) {
        return a->second.count != b->second.count ? a->second.count > b->second.count : a->first < b->first;
    };
    const std::size_t shown = std::min(items.size(), std::size_t(std::max(n, 0)));
    std::partial_sort(items.begin(), items.begin() + std::ptrdiff_t(shown), items.end(), larger);
    std::vector<Row> rows;
    rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i)
        rows.push_back({QByteArray(items[i]->first.data(), qsizetype(items[i]->first.size())), items[i]->second.count,
                        items[i]->second.bytes, items[i]->second.tag});
    return rows;
}

void CountTable::forEach(const std::function<void(std::string_view key, Entry& entry)>& visit)
{
    for (auto& item : m_map)
        visit(item.first, item.second);
}

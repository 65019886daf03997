// The count table against a std::map given the same random adds and removes: many texts (so slots
// collide and removals move entries back), counts reaching zero, texts that share long beginnings.
#include "client/summary/CountTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

TEST(CountTable, AgreesWithAMapThroughRandomAddsAndRemoves)
{
    std::mt19937 rng(5);
    std::vector<QByteArray> keys;
    for (int i = 0; i < 3000; ++i)
        keys.push_back((i % 3 ? QByteArray("/same/long/beginning/of/a/path/") : QByteArray()) + QByteArray::number(i * 7919));
    keys.push_back(QByteArray());   // an empty text is a text too
    CountTable table;
    std::map<QByteArray, std::pair<qint64, double>> expected;
    auto check = [&] {
        ASSERT_EQ(table.size(), qsizetype(expected.size()));
        for (const QByteArray& key : keys) {
            const CountTable::Entry* entry = table.find(key);
            const auto it = expected.find(key);
            ASSERT_EQ(entry != nullptr, it != expected.end()) << key.constData();
            if (entry) {
                EXPECT_EQ(entry->count, it->second.first);
                EXPECT_DOUBLE_EQ(entry->bytes, it->second.second);
            }
        }
    };
    for (int round = 0; round < 40000; ++round) {
        // Few texts at first, all of them later; removes win in the last rounds, emptying the table.
        const QByteArray& key = keys[rng() % std::min<std::size_t>(keys.size(), 50 + std::size_t(round))];
        const bool removing = round > 30000 ? rng() % 4 != 0 : rng() % 3 == 0;
        const double bytes = double(rng() % 1000);
        if (!removing) {
            table.add(key, bytes);
            auto& [count, sum] = expected[key];
            ++count;
            sum += bytes;
        } else {
            const auto it = expected.find(key);
            const double taken = it == expected.end() ? 0 : it->second.second / double(it->second.first);
            EXPECT_EQ(table.remove(key, taken), it != expected.end());
            if (it != expected.end() && --it->second.first == 0)
                expected.erase(it);
            else if (it != expected.end())
                it->second.second -= taken;
        }
        if (round % 5000 == 0)
            check();
    }
    check();
    // top() orders by count, ties by text.
    const std::vector<CountTable::Row> rows = table.top(1 << 20);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i - 1].count > rows[i].count || (rows[i - 1].count == rows[i].count && rows[i - 1].key < rows[i].key));
    // Taking every count back empties it.
    for (const auto& [key, value] : expected)
        for (qint64 i = 0; i < value.first; ++i)
            ASSERT_TRUE(table.remove(key));
    EXPECT_EQ(table.size(), 0);
    EXPECT_FALSE(table.remove(keys.front()));
}

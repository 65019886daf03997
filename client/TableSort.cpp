/*
 * Reorders the table's line numbers by one column of the log lines they name. SortTableLines makes
 * one key per entry, a number for sizes and a byte view for the other columns; sortByKey sorts
 * positions by those keys, then rearranges the lines to match. The text keys are views, not
 * copies, so the text behind them must outlive the sort.
 */
#include "client/TableSort.h"

#include "client/DecodeLogLine.h"
#include "client/TableRow.h"

#include <algorithm>

namespace {

unsigned char lowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Byte order with ASCII letters folded: code point order for UTF-8 text.
bool lessFolded(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned, or bytes from 0x80 up would sort before ASCII where char is signed.
        const unsigned char x = lowerAscii(static_cast<unsigned char>(a[i]));
        const unsigned char y = lowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

template <typename Key, typename Less>
void sortByKey(std::vector<std::uint32_t>& lines, std::vector<Key> keys, Less less, bool ascending)
{
    // Sort positions, so every key is computed once.
    std::vector<std::uint32_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    // Descending swaps the arguments instead of reversing the result, so equal keys keep their
    // incoming order both ways: keys 5, 7, 5 give positions 1, 0, 2, not 1, 2, 0.
    if (ascending)
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return less(keys[a], keys[b]); });
    else
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return less(keys[b], keys[a]); });
    std::vector<std::uint32_t> sorted(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        sorted[i] = lines[order[i]];
    lines.swap(sorted);
}

} // namespace

void SortTableLines(std::vector<std::uint32_t>& lines, const LogSnapshot& snapshot, int column, bool ascending,
                    const QLocale& locale)
{
    if (column == ColumnSize) {
        std::vector<double> keys(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const LogLineFields fields = LocateLogFields(snapshot.line(lines[i]));
            // Sizes that do not parse get -1, below a real 0: first when ascending, last when
            // descending.
            double count = 0;
            // A negative count has no size text either.
            keys[i] = parseByteCount(fields.sizeField, locale, &count) && count >= 0 ? count : -1;
        }
        sortByKey(lines, std::move(keys), std::less<double>(), ascending);
        return;
    }
    std::vector<QByteArrayView> keys(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LogLineFields fields = LocateLogFields(snapshot.line(lines[i]));
        keys[i] = column == ColumnPath ? ShownPath(fields.path) : column == ColumnHost ? fields.host : fields.agent;
    }
    sortByKey(lines, std::move(keys), lessFolded, ascending);
}

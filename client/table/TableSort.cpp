#include "client/table/TableSort.h"

#include "client/log/DecodeLogLine.h"
#include "client/log/LogTime.h"
#include "client/table/TableRow.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

unsigned char lowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Byte order with ASCII letters folded: code point order for UTF-8 text.
bool lessFolded(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Long shared beginnings ("Mozilla/5.0 (") are skipped a word at a time.
    while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0)
        i += 8;
    for (; i < n; ++i) {
        const unsigned char x = lowerAscii(static_cast<unsigned char>(a[i]));
        const unsigned char y = lowerAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Reorders `lines` by `rank` (one per line, 0 .. rankCount - 1) keeping equal ranks in their order:
// a counting sort, linear in the rows.
void placeByRank(std::vector<std::uint32_t>& lines, const std::vector<std::uint32_t>& rank, std::size_t rankCount)
{
    std::vector<std::uint32_t> start(rankCount + 1, 0);
    for (std::uint32_t r : rank)
        ++start[r + 1];
    for (std::size_t r = 0; r < rankCount; ++r)
        start[r + 1] += start[r];
    std::vector<std::uint32_t> sorted(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        sorted[start[rank[i]]++] = lines[i];
    lines.swap(sorted);
}

// The number a column sorts by; rows without one (-1) come first when ascending.
double numericKey(const LogLineFields& fields, int column, const QLocale& locale)
{
    if (column == ColumnTime) {
        const std::optional<LogTime> time = ParseLogTime(fields.time);
        return time ? double(time->utcSeconds()) : -1e300;
    }
    if (column == ColumnStatus) {
        double status = 0;
        return parseByteCount(fields.status, locale, &status) ? status : -1;
    }
    double count = 0;
    // No byte count ("-", "", a negative count) sorts before every size.
    return parseByteCount(fields.sizeField, locale, &count) && count >= 0 ? count : -1;
}

const LogFormat& formatOr(const LogFormat* format)
{
    return format ? *format : *LogFormat::combined();
}

// The text a column sorts by; a text the format rewrote (not a piece of the line) is kept alive in
// `keep`, which shares the fields' own text.
QByteArrayView textKey(const LogFormat& format, QByteArrayView line, int column, QByteArray* keep)
{
    if (column == ColumnHost && format.kind() == LogFormat::Kind::Combined)
        return LocateLogHost(line);
    const LogLineFields fields = format.locate(line);
    const QByteArrayView key = column == ColumnPath ? ShownPath(fields.path)
        : column == ColumnMethod                    ? fields.method
        : column == ColumnHost                      ? fields.host
                                                    : fields.agent;
    if (!fields.owned.isEmpty() && key.data() >= fields.owned.constData()
        && key.data() < fields.owned.constData() + fields.owned.size())
        *keep = fields.owned;
    return key;
}

void sortByNumber(std::vector<std::uint32_t>& lines, const LogSnapshot& snapshot, int column, bool ascending,
                  const QLocale& locale, const LogFormat& format)
{
    // (key, position): sorting the pairs keeps equal keys in log order in both directions.
    std::vector<std::pair<double, std::uint32_t>> keyed(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double key = numericKey(format.locate(snapshot.line(lines[i])), column, locale);
        keyed[i] = {ascending ? key : -key, std::uint32_t(i)};
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::uint32_t> sorted(lines.size());
    for (std::size_t i = 0; i < keyed.size(); ++i)
        sorted[i] = lines[keyed[i].second];
    lines.swap(sorted);
}

void sortByText(std::vector<std::uint32_t>& lines, const LogSnapshot& snapshot, int column, bool ascending,
                const LogFormat& format)
{
    std::vector<QByteArray> kept;   // texts the format rewrote, alive while the views are compared
    // Logs repeat their texts (a few agents, hosts and paths in many rows): sort each text once and
    // place the rows by its rank.
    std::unordered_map<std::string_view, std::uint32_t> idOf;
    std::vector<std::string_view> texts;
    std::vector<std::uint32_t> rowId(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QByteArray keep;
        const QByteArrayView key = textKey(format, snapshot.line(lines[i]), column, &keep);
        const std::string_view text(key.data(), std::size_t(key.size()));
        const auto [it, added] = idOf.try_emplace(text, std::uint32_t(texts.size()));
        if (added) {
            texts.push_back(text);
            if (!keep.isNull())
                kept.push_back(std::move(keep));
        }
        rowId[i] = it->second;
    }
    std::vector<std::uint32_t> byText(texts.size());
    for (std::size_t i = 0; i < byText.size(); ++i)
        byText[i] = std::uint32_t(i);
    std::sort(byText.begin(), byText.end(),
              [&texts](std::uint32_t a, std::uint32_t b) { return lessFolded(texts[a], texts[b]); });
    // Texts equal but for letter case share a rank.
    std::vector<std::uint32_t> rankOfId(texts.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < byText.size(); ++i) {
        if (i > 0 && lessFolded(texts[byText[i - 1]], texts[byText[i]]))
            ++rank;
        rankOfId[byText[i]] = rank;
    }
    const std::size_t rankCount = texts.empty() ? 0 : std::size_t(rank) + 1;
    for (std::uint32_t& id : rowId)
        id = ascending ? rankOfId[id] : std::uint32_t(rankCount - 1 - rankOfId[id]);
    placeByRank(lines, rowId, rankCount);
}

} // namespace

void SortTableLines(std::vector<std::uint32_t>& lines, const LogSnapshot& snapshot, int column, bool ascending,
                    const QLocale& locale, const LogFormat* format)
{
    if (column == ColumnSize || column == ColumnTime || column == ColumnStatus)
        sortByNumber(lines, snapshot, column, ascending, locale, formatOr(format));
    else
        sortByText(lines, snapshot, column, ascending, formatOr(format));
}

namespace {

// One line's sort key, read on demand: a number or a text, as the whole sort reads it.
struct LineKey {
    double number = 0;
    std::string_view text;
    QByteArray keep;   // holds `text` when the format rewrote it
};

LineKey lineKey(const LogSnapshot& snapshot, std::uint32_t line, int column, const QLocale& locale,
                const LogFormat& format)
{
    const QByteArrayView bytes = snapshot.line(line);
    LineKey key;
    if (column == ColumnSize || column == ColumnTime || column == ColumnStatus) {
        key.number = numericKey(format.locate(bytes), column, locale);
        return key;
    }
    const QByteArrayView text = textKey(format, bytes, column, &key.keep);
    key.text = std::string_view(text.data(), std::size_t(text.size()));
    return key;
}

} // namespace

void InsertSortedLines(std::vector<std::uint32_t>& sorted, std::vector<std::uint32_t> added,
                       const LogSnapshot& snapshot, int column, bool ascending, const QLocale& locale,
                       const LogFormat* formatOrNull)
{
    const LogFormat& format = formatOr(formatOrNull);
    if (added.empty())
        return;
    const bool numeric = column == ColumnSize || column == ColumnTime || column == ColumnStatus;
    // The whole sort keeps equal keys in log order: with the line as the last key the order is total,
    // so a binary search finds each added line's one place.
    auto before = [&](std::uint32_t a, const LineKey& ka, std::uint32_t b, const LineKey& kb) {
        bool aFirst = false;
        bool bFirst = false;
        if (numeric) {
            aFirst = ascending ? ka.number < kb.number : ka.number > kb.number;
            bFirst = ascending ? kb.number < ka.number : kb.number > ka.number;
        } else {
            aFirst = ascending ? lessFolded(ka.text, kb.text) : lessFolded(kb.text, ka.text);
            bFirst = ascending ? lessFolded(kb.text, ka.text) : lessFolded(ka.text, kb.text);
        }
        return aFirst || (!bFirst && a < b);
    };
    std::vector<std::pair<std::size_t, std::uint32_t>> places;   // (position in `sorted`, line)
    places.reserve(added.size());
    for (std::uint32_t line : added) {
        const LineKey key = lineKey(snapshot, line, column, locale, format);
        const auto at = std::partition_point(sorted.begin(), sorted.end(), [&](std::uint32_t other) {
            return before(other, lineKey(snapshot, other, column, locale, format), line, key);
        });
        places.emplace_back(std::size_t(at - sorted.begin()), line);
    }
    // Added lines that share a place keep their own order.
    std::sort(places.begin(), places.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return before(a.second, lineKey(snapshot, a.second, column, locale, format), b.second,
                      lineKey(snapshot, b.second, column, locale, format));
    });
    std::vector<std::uint32_t> merged;
    merged.reserve(sorted.size() + places.size());
    std::size_t from = 0;
    for (const auto& [at, line] : places) {
        merged.insert(merged.end(), sorted.begin() + std::ptrdiff_t(from), sorted.begin() + std::ptrdiff_t(at));
        merged.push_back(line);
        from = at;
    }
    merged.insert(merged.end(), sorted.begin() + std::ptrdiff_t(from), sorted.end());
    sorted.swap(merged);
}

namespace {

// Each server's rank by name (0 is no server), reversed for a descending sort.
std::vector<std::uint32_t> serverRanks(const LineServers& servers, bool ascending)
{
    const std::vector<QByteArray>& names = servers.names();
    std::vector<std::uint32_t> byName(names.size());
    for (std::size_t i = 0; i < byName.size(); ++i)
        byName[i] = std::uint32_t(i);
    auto view = [&names](std::uint32_t i) { return std::string_view(names[i].constData(), std::size_t(names[i].size())); };
    std::stable_sort(byName.begin(), byName.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return lessFolded(view(a), view(b)); });
    std::vector<std::uint32_t> rank(names.size() + 1, 0);   // by server + 1
    for (std::size_t i = 0; i < byName.size(); ++i)
        rank[byName[i] + 1] = std::uint32_t(i + 1);
    if (!ascending) {
        for (std::uint32_t& r : rank)
            r = std::uint32_t(names.size()) - r;
    }
    return rank;
}

} // namespace

void SortLinesByServer(std::vector<std::uint32_t>& lines, const LineServers& servers, bool ascending)
{
    const std::vector<std::uint32_t> rankOf = serverRanks(servers, ascending);
    std::vector<std::uint32_t> rank(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        rank[i] = rankOf[std::size_t(servers.serverOf(lines[i]) + 1)];
    placeByRank(lines, rank, rankOf.size());
}

void InsertLinesByServer(std::vector<std::uint32_t>& sorted, std::vector<std::uint32_t> added,
                         const LineServers& servers, bool ascending)
{
    const std::vector<std::uint32_t> rankOf = serverRanks(servers, ascending);
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t ra = rankOf[std::size_t(servers.serverOf(a) + 1)];
        const std::uint32_t rb = rankOf[std::size_t(servers.serverOf(b) + 1)];
        return ra != rb ? ra < rb : a < b;
    };
    std::sort(added.begin(), added.end(), before);
    std::vector<std::uint32_t> merged(sorted.size() + added.size());
    std::merge(sorted.begin(), sorted.end(), added.begin(), added.end(), merged.begin(), before);
    sorted.swap(merged);
}

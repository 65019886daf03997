/*
 * Takes the figures of a LogSummary at one moment into plain values. build() measures the rates
 * and the minutes back from the newest line's time, not from the clock, so an old log shows its
 * own last hour. Country numbers are stored as tags on the summary's hosts before the top visitors
 * are taken, since countryOf() later finds a row's country by that tag.
 */
#include "client/summary/SummaryReport.h"

#include <algorithm>

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    // Rounds down for a positive `b`: floorDiv(-1, 60) is -((1 + 59) / 60) = -1, where plain
    // division gives 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

SummaryReport SummaryReport::build(LogSummary& summary, const CountryOf& countryOf, const CountryName& countryName)
{
    SummaryReport r;
    r.requests = summary.requests();
    r.visitors = summary.hosts().size();
    r.unreadableLines = summary.unreadableLines();
    r.bytes = summary.bytes();
    r.newestTime = summary.newestTime();
    r.oldestTime = summary.oldestTime();
    if (r.newestTime != SummaryLine::kNoTime) {
        // Both ends count, so newestTime - 9 to newestTime is ten seconds.
        r.perSecond10 = double(summary.requestsBetween(r.newestTime - 9, r.newestTime)) / 10.0;
        r.perSecond60 = double(summary.requestsBetween(r.newestTime - 59, r.newestTime)) / 60.0;
        const qint64 lastMinute = floorDiv(r.newestTime, 60);
        for (int i = 0; i < kMinutes; ++i) {
            const qint64 minute = lastMinute - (kMinutes - 1) + i;
            r.perMinute[std::size_t(i)] = summary.requestsBetween(minute * 60, minute * 60 + 59);
        }
    }
    for (int c = 0; c <= 5; ++c)
        r.classes[std::size_t(c)] = summary.statusClassCount(c);
    r.status = summary.statusCounts();
    // Countries first: the visitors' rows carry their country number (the tag) once looked up.
    if (countryOf) {
        std::map<int, CountryRow> byNumber;
        summary.hosts().forEach([&](std::string_view host, CountTable::Entry& entry) {
            // Only a host still tagged -2 is looked up. An unknown one is tagged -1 and so is not
            // asked for again.
            if (entry.tag == -2)
                entry.tag = countryOf(QByteArrayView(host.data(), qsizetype(host.size())));
            CountryRow& row = byNumber[entry.tag];
            row.requests += entry.count;
            ++row.visitors;
        });
        for (auto& [number, row] : byNumber) {
            row.country.number = number;
            if (countryName && number >= 0)
                row.country = countryName(number);
            // countryName() replaces the whole Country and may leave its number unset; it has to
            // match the map key.
            row.country.number = number;
            r.countries[number] = row.country;
            r.topCountries.push_back(row);
        }
        // Equal counts go by country number, so the order does not change from one build to the
        // next.
        std::sort(r.topCountries.begin(), r.topCountries.end(), [](const CountryRow& a, const CountryRow& b) {
            return a.requests != b.requests ? a.requests > b.requests : a.country.number < b.country.number;
        });
        // Only the list is cut; `countries` keeps them all, because a top visitor may come from a
        // country outside the top ten.
        if (r.topCountries.size() > std::size_t(kTop))
            r.topCountries.resize(kTop);
    }
    r.topPaths = summary.paths().top(kTop);
    r.topVisitors = summary.hosts().top(kTop);
    r.topBrowsers = summary.agents().top(kTop, [](const CountTable::Entry& e) { return e.tag == 0; });
    r.topRobots = summary.agents().top(kTop, [](const CountTable::Entry& e) { return e.tag == 1; });
    r.topReferrers = summary.referrers().top(kTop);
    r.topClientErrorPaths = summary.clientErrorPaths().top(kTop);
    r.topServerErrorPaths = summary.serverErrorPaths().top(kTop);

    return r;
}

const SummaryReport::Country* SummaryReport::countryOf(const CountTable::Row& visitor) const
{
    const auto it = countries.find(visitor.tag);
    // Negative tags give nullptr even though `countries` can hold an entry for -1.
    return visitor.tag >= 0 && it != countries.end() ? &it->second : nullptr;
}

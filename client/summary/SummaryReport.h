// The figures as shown at one moment: totals, rates, the last hour by minute and the top lists,
// built from a LogSummary on demand (when the tab is painted, a file exported, hvsummary prints).
// Plain data; any thread once built.
#pragma once

#include "client/summary/LogSummary.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <vector>

struct SummaryReport {
    static constexpr int kTop = 10;
    static constexpr int kMinutes = 60;

    struct Country {
        int number = -1;   // the geolocation's country number; -1 unknown
        QString code;      // "ES"
        QString name;      // "Spain"
    };
    // host -> country number (-1 unknown); number -> code and name.
    using CountryOf = std::function<int(QByteArrayView host)>;
    using CountryName = std::function<Country(int number)>;

    struct CountryRow {
        Country country;
        qint64 requests = 0;
        qint64 visitors = 0;
    };

    qint64 requests = 0;
    qint64 visitors = 0;          // distinct hosts
    qint64 unreadableLines = 0;
    double bytes = 0;
    qint64 newestTime = SummaryLine::kNoTime;   // the lines' "now"
    qint64 oldestTime = SummaryLine::kNoTime;
    double perSecond10 = 0;       // requests per second over the 10 s up to newestTime
    double perSecond60 = 0;       // ... over the last minute
    std::array<qint64, kMinutes> perMinute{};   // the last 60 minutes, oldest first, newest last
    std::array<qint64, 6> classes{};            // [1] 1xx ... [5] 5xx, [0] no status
    std::map<int, qint64> status;
    std::vector<CountTable::Row> topPaths, topVisitors, topBrowsers, topRobots, topReferrers, topClientErrorPaths,
        topServerErrorPaths;
    std::vector<CountryRow> topCountries;   // empty without a country lookup
    std::map<int, Country> countries;       // every country number of the hosts held

    // The country of a visitor row (its tag), or nullptr.
    const Country* countryOf(const CountTable::Row& visitor) const;

    // `countryOf` may be empty (no geolocation data): no countries then. Country numbers are kept in
    // the summary's hosts, so each host is looked up once while it stays in the log.
    static SummaryReport build(LogSummary& summary, const CountryOf& countryOf = {}, const CountryName& countryName = {});

    // Share of all requests, 0 to 100.
    double share(qint64 count) const { return requests > 0 ? 100.0 * double(count) / double(requests) : 0; }
};

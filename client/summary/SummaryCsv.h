// The summary as a CSV file: one record per figure, in sections (totals, status classes, status codes,
// the last hour by minute, each top list), with the columns section, entry, requests, share of all
// requests (%), bytes and country. Plain numbers (no grouping, "." for decimals) so a spreadsheet
// reads them in any language; UTF-8, CR LF, quoted as RFC 4180 says. Written beside its final name and
// put in place only when complete. Main thread only.
#pragma once

#include "client/summary/SummaryReport.h"

#include <QByteArray>
#include <QString>

QByteArray SummaryCsvText(const SummaryReport& report);

// Writes SummaryCsvText to `path`; false with `error` set when it could not.
bool WriteSummaryCsv(const SummaryReport& report, const QString& path, QString* error);

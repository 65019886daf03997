// What hvsummary prints: the report as text for a person (English, plain numbers) or as one JSON
// object (keys requests, visitors, bytes, status, status_classes, top_paths, top_visitors, ...).
// Pure; any thread.
#pragma once

#include "client/summary/SummaryReport.h"

#include <QByteArray>

namespace SummaryOutput {

QByteArray text(const SummaryReport& report);
QByteArray json(const SummaryReport& report);

} // namespace SummaryOutput

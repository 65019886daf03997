// The summary's two charts, painted the same way on screen and into a PNG: the requests of the last
// 60 minutes by the lines' own times (a bar a minute), and the status classes as one divided bar with
// their shares. Main thread only (QPainter on a widget or an image).
#pragma once

#include "client/summary/SummaryReport.h"

#include <QColor>
#include <QImage>
#include <QRect>

class QPainter;

namespace SummaryCharts {

// The colour of a status class (2 for 2xx ... 5; 0 for lines without status).
QColor classColor(int hundreds);

void paintMinutes(QPainter& painter, const QRect& area, const SummaryReport& report);
void paintClasses(QPainter& painter, const QRect& area, const SummaryReport& report);

// Both charts with their titles on a white picture of `width` pixels.
QImage render(const SummaryReport& report, int width = 900);

} // namespace SummaryCharts

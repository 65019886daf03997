/*
 * Paints the two summary charts into whatever rectangle the caller gives, and keeps no state of
 * its own. SummaryView calls the two paint functions from its chart widgets, while render() stacks
 * the same two under titles on an image for the PNG. Both save and restore the painter, so pen
 * changes do not leak from one to the next.
 */
#include "client/summary/widgets/SummaryCharts.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace SummaryCharts {

// Anything outside 1 to 5 gets the grey. SummaryView colours its class list with this function
// too, so list and bar match.
QColor classColor(int hundreds)
{
    switch (hundreds) {
    case 1: return QColor(0x80, 0x80, 0xc0);
    case 2: return QColor(0x3c, 0x9a, 0x4a);
    case 3: return QColor(0x3a, 0x7b, 0xc8);
    case 4: return QColor(0xe0, 0x9a, 0x1a);
    case 5: return QColor(0xd0, 0x34, 0x2c);
    default: return QColor(0xa0, 0xa0, 0xa0);
    }
}

void paintMinutes(QPainter& painter, const QRect& area, const SummaryReport& report)
{
    painter.save();
    const QFontMetrics metrics(painter.font());
    const int labelHeight = metrics.height();
    // Keeps a strip for the time labels below the bars: with an area 160 high and a label height
    // of 15, the bars get 143.
    const QRect bars = area.adjusted(0, 0, 0, -labelHeight - 2);
    // The lower bound of 1 keeps the division below from being by zero when the hour is empty.
    const qint64 peak = std::max<qint64>(1, *std::max_element(report.perMinute.begin(), report.perMinute.end()));
    painter.fillRect(bars, QColor(0xf4, 0xf6, 0xf8));
    // Kept fractional so the bars fill the width: 868 pixels over 60 minutes give about 14.47
    // each, where a whole 14 would leave 28 pixels blank at the right.
    const double step = double(bars.width()) / SummaryReport::kMinutes;
    for (int i = 0; i < SummaryReport::kMinutes; ++i) {
        const qint64 count = report.perMinute[std::size_t(i)];
        if (count == 0)
            continue;
        // A minute with any request shows at least one pixel: 3 requests against a peak of 1000 in
        // 143 pixels come to 0.4, cut to 0 and raised to 1.
        const int height = std::max(1, int(double(bars.height()) * double(count) / double(peak)));
        // QRect::bottom() is the last row inside, hence the + 1 to stand the bar on the lower
        // edge. One pixel is left free on each side, and the width stays at least 1 in a narrow
        // area.
        const QRectF bar(bars.left() + i * step + 1, bars.bottom() + 1 - height, std::max(1.0, step - 2), height);
        // The last entry is the newest minute, above the "ahora" label, and is painted darker.
        painter.fillRect(bar, i == SummaryReport::kMinutes - 1 ? QColor(0x1f, 0x5f, 0xa8) : QColor(0x5b, 0x8f, 0xd0));
    }
    painter.setPen(QColor(0x60, 0x60, 0x60));
    const QLocale locale;
    painter.drawText(bars.adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("máx. %1/min").arg(locale.toString(peak)));
    const int labelTop = bars.bottom() + 2;
    painter.drawText(QRect(area.left(), labelTop, area.width(), labelHeight), Qt::AlignLeft, QStringLiteral("hace 60 min"));
    painter.drawText(QRect(area.left(), labelTop, area.width(), labelHeight), Qt::AlignHCenter, QStringLiteral("hace 30 min"));
    painter.drawText(QRect(area.left(), labelTop, area.width(), labelHeight), Qt::AlignRight, QStringLiteral("ahora"));
    painter.restore();
}

void paintClasses(QPainter& painter, const QRect& area, const SummaryReport& report)
{
    painter.save();
    painter.fillRect(area, QColor(0xf4, 0xf6, 0xf8));
    // Lines without status (class 0) count in the total, so the parts together fill the whole bar.
    const qint64 total = report.classes[0] + report.classes[1] + report.classes[2] + report.classes[3]
        + report.classes[4] + report.classes[5];
    if (total > 0) {
        double left = area.left();
        const QLocale locale;
        for (const int c : {2, 3, 4, 5, 1, 0}) {
            const qint64 count = report.classes[std::size_t(c)];
            if (count == 0)
                continue;
            // With 250 of 1000 lines in 868 pixels the part is 217 wide. Width and left edge stay
            // doubles, so rounding does not add up to gaps.
            const double width = double(area.width()) * double(count) / double(total);
            const QRectF part(left, area.top(), width, area.height());
            painter.fillRect(part, classColor(c));
            const QString label = QStringLiteral("%1 %2 %").arg(c == 0 ? QStringLiteral("sin estado") : QStringLiteral("%1xx").arg(c),
                                                             locale.toString(100.0 * double(count) / double(total), 'f', 1));
            // A part too narrow for its label plus 8 pixels stays unlabelled.
            if (QFontMetrics(painter.font()).horizontalAdvance(label) + 8 < width) {
                painter.setPen(Qt::white);
                painter.drawText(part, Qt::AlignCenter, label);
            }
            left += width;
        }
    }
    painter.restore();
}

QImage render(const SummaryReport& report, int width)
{
    const int margin = 16;
    // The image's height depends on the font's, so a one-pixel image serves as the device to
    // measure on first.
    QImage probe(1, 1, QImage::Format_RGB32);
    QFont font;
    const int line = QFontMetrics(font, &probe).height();
    // The terms follow the steps of y below and must change with them; a line height of 15 gives
    // 278.
    const int height = margin + line + 4 + 160 + margin + line + 4 + 32 + margin;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    const QLocale locale;
    int y = margin;
    painter.drawText(QRect(margin, y, width - 2 * margin, line), Qt::AlignLeft,
                     QStringLiteral("Peticiones por minuto, última hora (%1 peticiones en total)")
                         .arg(locale.toString(report.requests)));
    y += line + 4;
    paintMinutes(painter, QRect(margin, y, width - 2 * margin, 160), report);
    y += 160 + margin;
    painter.setPen(Qt::black);
    painter.drawText(QRect(margin, y, width - 2 * margin, line), Qt::AlignLeft, QStringLiteral("Clases de estado"));
    y += line + 4;
    paintClasses(painter, QRect(margin, y, width - 2 * margin, 32), report);
    return image;
}

} // namespace SummaryCharts

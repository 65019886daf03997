/*
 * Paints texts, lines, boxes and pictures into one image through a painter that is held open as
 * long as the surface lives. Colours, line width and position are plain fields read at the moment
 * of each call, so they take effect without a setter. The font flags go through setters instead,
 * because font, metrics and painter must change together. A text passes from prepare, which turns
 * it into glyph runs, to Print, which paints them at the current position and then calls newLine.
 */
#include "client/diagram/DiagramSurface.h"

#include "client/diagram/DiagramStyle.h"
#include "client/colors/SystemColor.h"

#include <QTextLayout>

// m_metrics is built from m_font here, so the class must go on declaring m_font before it. The
// image is passed along so that widths are measured at its resolution, as in prepare.
DiagramSurface::DiagramSurface(QImage* image, double fontSize)
    : m_image(image), m_painter(image), m_fontSize(fontSize), m_font(diagram::diagramFont(fontSize)),
      m_metrics(m_font, image)
{
    m_painter.setFont(m_font);
}

void DiagramSurface::applyFont()
{
    // Starts again from the plain face and puts all three flags back on it. Metrics and painter
    // follow at once, or TextWidth and newLine would measure another face than the one drawn.
    m_font = diagram::diagramFont(m_fontSize);
    m_font.setBold(m_bold);
    m_font.setItalic(m_italic);
    m_font.setUnderline(m_underline);
    m_metrics = QFontMetricsF(m_font, m_image);
    m_painter.setFont(m_font);
}

void DiagramSurface::setFontBold(bool on)
{
    if (m_bold != on) {
        m_bold = on;
        applyFont();
    }
}

void DiagramSurface::setFontItalic(bool on)
{
    if (m_italic != on) {
        m_italic = on;
        applyFont();
    }
}

void DiagramSurface::setFontUnderline(bool on)
{
    if (m_underline != on) {
        m_underline = on;
        applyFont();
    }
}

void DiagramSurface::Cls()
{
    // Fills the image directly and not through the painter, so a transform in force does not
    // narrow the cleared area; that transform also stays set.
    m_image->fill(toQColor(BackColor));
    CurrentX = 0;
    CurrentY = 0;
}

void DiagramSurface::setTransform(const QTransform& transform)
{
    m_painter.setTransform(transform);
    m_transformed = !transform.isIdentity();
}

float DiagramSurface::TextWidth(const QString& text) const
{
    return float(m_metrics.horizontalAdvance(text));
}

float DiagramSurface::TextHeight() const
{
    return float(m_metrics.height());
}

QPointF DiagramSurface::textOrigin() const
{
    return QPointF(double(CurrentX), double(CurrentY));
}

void DiagramSurface::newLine()
{
    // X returns to 0, not to where the text began, so a caller writing a column sets CurrentX
    // again before each line.
    CurrentX = 0;
    CurrentY = float(double(CurrentY) + m_metrics.height());
}

void DiagramSurface::Print(const QString& text)
{
    // Laid out and drawn the one way, so that a text written now and one prepared earlier give the
    // same pixels wherever they are written.
    Print(prepare(text));
}

PreparedText DiagramSurface::prepare(const QString& text) const
{
    PreparedText prepared;
    // No runs and width 0; Print then paints nothing but still moves one line down.
    if (text.isEmpty())
        return prepared;
    QTextLayout layout(text, m_font, m_image);
    layout.beginLayout();
    // No line width is set, so the whole text stays on this one line.
    const QTextLine line = layout.createLine();
    layout.endLayout();
    prepared.width = float(line.naturalTextWidth());
    prepared.runs = layout.glyphRuns();
    return prepared;
}

void DiagramSurface::Print(const PreparedText& text)
{
    const QPointF origin = textOrigin();
    // A text wholly outside the image would paint nothing; the margins cover slanted and underlined
    // faces reaching past the advance width.
    const double margin = m_metrics.height();
    // With an 800 pixel wide image and a margin of 14, a text at x 815 is skipped and one at 813
    // is painted. Under a transform these coordinates say nothing about the place in the image, so
    // nothing is skipped.
    const bool outside = !m_transformed && (origin.x() > m_image->width() + margin || origin.y() > m_image->height() + margin
        || origin.x() + text.width + margin < 0 || origin.y() + 2 * margin < 0);
    if (!text.isEmpty() && !outside) {
        m_painter.setPen(toQColor(ForeColor));
        for (const QGlyphRun& run : text.runs)
            m_painter.drawGlyphRun(origin, run);
    }
    // Runs for skipped texts too, so that the following ones keep their place.
    newLine();
}

void DiagramSurface::Line(float x1, float y1, float x2, float y2)
{
    QPen pen(toQColor(ForeColor));
    pen.setWidth(DrawWidth);
    m_painter.setPen(pen);
    m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void DiagramSurface::Box(float x1, float y1, float x2, float y2, quint32 color)
{
    const QColor c = toQColor(color);
    m_painter.setPen(QPen(c, 1));
    m_painter.setBrush(c);
    m_painter.drawRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)));
    m_painter.setBrush(Qt::NoBrush);
}

void DiagramSurface::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight)
{
    m_painter.setPen(QPen(toQColor(ForeColor), 1));
    if (FillSolid)
        m_painter.setBrush(toQColor(FillColor));
    else
        m_painter.setBrush(Qt::NoBrush);
    // QRect counts its second corner as inside, hence the - 1: from 10 to 20 is 10 wide. The
    // painter takes radii, so a corner width of 6 becomes 3.
    m_painter.drawRoundedRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), cornerWidth / 2.0, cornerHeight / 2.0);
    m_painter.setBrush(Qt::NoBrush);
}

void DiagramSurface::PaintPicture(const QImage& picture, int x, int y, int width, int height)
{
    if (picture.isNull() || width <= 0 || height <= 0)
        return;
    // Switched on just for the scaled picture and off again, so the natural-size variant paints
    // without it.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.drawImage(QRect(x, y, width, height), picture);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void DiagramSurface::PaintPicture(const QImage& picture, int x, int y)
{
    if (!picture.isNull())
        m_painter.drawImage(QPoint(x, y), picture);
}

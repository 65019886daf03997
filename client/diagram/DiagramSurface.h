// A drawing surface over an image that keeps the drawing state the diagram relies on (current text
// position, text and pen colour, fill colour and style, line width, font face flags and size), like a
// picture box: texts are written at the current position, which then moves one line down. Main thread.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <QTransform>

// A text laid out once in one face and size, to be written many times.
struct PreparedText {
    QList<QGlyphRun> runs;
    float width = 0;   // of the ink, for skipping texts outside the picture; measure with TextWidth
    bool isEmpty() const { return runs.isEmpty(); }
};

class DiagramSurface {
public:
    // Paints on `image` until the surface ends; the font starts regular at `fontSize` points.
    DiagramSurface(QImage* image, double fontSize);
    DiagramSurface(const DiagramSurface&) = delete;
    DiagramSurface& operator=(const DiagramSurface&) = delete;

    int ScaleWidth() const { return m_image->width(); }
    int ScaleHeight() const { return m_image->height(); }

    // Drawing state. Colours are 0x00BBGGRR or system colour numbers.
    float CurrentX = 0;
    float CurrentY = 0;
    quint32 ForeColor = 0;
    quint32 FillColor = 0;
    bool FillSolid = true;
    int DrawWidth = 1;
    quint32 BackColor = 0;

    double FontSize() const { return m_fontSize; }
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);

    // Clears to the background colour and puts the current position at the top left.
    void Cls();

    // Maps the coordinates of every later drawing operation onto the image (identity at start).
    void setTransform(const QTransform& transform);

    // Measured in the current face.
    float TextWidth(const QString& text) const;
    float TextHeight() const;

    // Writes `text` with its top left corner at the current position in ForeColor, without a
    // background, then moves the current position to the left edge, one line lower.
    void Print(const QString& text);
    // The same for a text prepared in the current face and size.
    void Print(const PreparedText& text);
    PreparedText prepare(const QString& text) const;

    // A line in ForeColor, DrawWidth pixels wide.
    void Line(float x1, float y1, float x2, float y2);
    // A filled rectangle outlined in the same colour.
    void Box(float x1, float y1, float x2, float y2, quint32 color);
    // A rectangle with corners that are quarter ellipses of cornerWidth by cornerHeight, outlined one
    // pixel wide in ForeColor and filled with FillColor when FillSolid.
    void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
    // A picture scaled smoothly into the rectangle; a null picture draws nothing.
    void PaintPicture(const QImage& picture, int x, int y, int width, int height);
    // A picture at its natural size.
    void PaintPicture(const QImage& picture, int x, int y);

private:
    void applyFont();
    QPointF textOrigin() const;
    void newLine();

    QImage* m_image;
    QPainter m_painter;
    double m_fontSize;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_transformed = false;
    QFont m_font;
    QFontMetricsF m_metrics;
};

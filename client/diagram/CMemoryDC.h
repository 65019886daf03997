// An off-screen drawing surface: one image in memory to draw into (hDC) and copy from, used for the
// country flags and other pictures of the diagram. Main thread only (it may touch the palette).
#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// A bitmap that surfaces can share: the surface that made it owns it, an attached one stays its
// owner's unless TerminateKillsBitmap says otherwise.
using BitmapHandle = std::shared_ptr<QImage>;

struct SurfaceError {
    qint32 number;
    QString source;
    QString description;
};

class CMemoryDC {
public:
    static constexpr qint32 kInvalidHandleError = qint32(0x80040001u);

    CMemoryDC();   // a 1 by 1 surface
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    // Size of the selected bitmap.
    qint32 Width() const;
    qint32 Height() const;
    // A new bitmap of the requested size; a size below 1 leaves the current bitmap in place.
    void setWidth(qint32 NewVal);
    void setHeight(qint32 NewVal);

    // What a QPainter draws on and copies from; valid until the selected bitmap changes.
    QImage* hDC() const { return m_bitmap.get(); }

    BitmapHandle hBitmap() const { return m_bitmap; }
    // Selects an outside bitmap; a null handle or an empty image is refused with "Invalid handle."
    // and the surface keeps its bitmap.
    std::optional<SurfaceError> setHBitmap(const BitmapHandle& hBmp);
    bool BitmapAttached() const { return m_attached; }

    // Copies a picture in, pixel for pixel, at the picture's size.
    void setPicture(const QImage& NewPict);
    // A copy of the surface's image at the requested size, independent of the surface.
    QImage Picture() const;

    // Colour (0x00BBGGRR) of the pixel at x = Row, y = Col; 0xFFFFFFFF outside the surface.
    quint32 PixelColor(qint32 Row, qint32 Col) const;
    void setPixelColor(qint32 Row, qint32 Col, quint32 NewColor);

    bool TerminateKillsBitmap() const { return m_terminateKillsBitmap; }
    void setTerminateKillsBitmap(bool NewVal) { m_terminateKillsBitmap = NewVal; }

    // The bitmap description.
    qint32 bmType() const { return 0; }
    qint32 WidthBytes() const;
    qint16 Planes() const { return 1; }
    qint16 BitsPerPixel() const;
    const uchar* Bits() const;

    static constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

private:
    void CreateOwnBitmap();
    void releaseSelected();

    BitmapHandle m_bitmap;
    bool m_attached = false;
    bool m_terminateKillsBitmap = true;
    qint32 m_requestedWidth = 1;
    qint32 m_requestedHeight = 1;
};

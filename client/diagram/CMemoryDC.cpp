/*
 * Manages one in-memory image through a shared handle, either made here at the requested size or
 * handed in by setHBitmap. The requested size is stored apart from the bitmap: a change of width
 * or height builds a new transparent bitmap from the pair, losing what was drawn. Each replacement
 * passes through releaseSelected, which also clears the attached mark.
 */
#include "client/diagram/CMemoryDC.h"

#include "client/colors/SystemColor.h"

#include <QPainter>

CMemoryDC::CMemoryDC()
{
    CreateOwnBitmap();
}

CMemoryDC::~CMemoryDC()
{
    if (m_attached && m_terminateKillsBitmap && m_bitmap)
        *m_bitmap = QImage();   // the attached bitmap ends with the surface, for all its holders
}

void CMemoryDC::releaseSelected()
{
    // An own bitmap goes with its last holder; an attached one stays its owner's.
    m_bitmap.reset();
    m_attached = false;
}

void CMemoryDC::CreateOwnBitmap()
{
    if (m_requestedWidth < 1 || m_requestedHeight < 1)
        return;
    // The new image is made before the old one is let go, so a failure costs nothing.
    auto image = std::make_shared<QImage>(m_requestedWidth, m_requestedHeight, kFormat);
    if (image->isNull())
        return;   // no memory for it: keep what we have
    image->fill(Qt::transparent);
    releaseSelected();
    m_bitmap = std::move(image);
}

qint32 CMemoryDC::Width() const
{
    return m_bitmap ? m_bitmap->width() : 0;
}

qint32 CMemoryDC::Height() const
{
    return m_bitmap ? m_bitmap->height() : 0;
}

void CMemoryDC::setWidth(qint32 NewVal)
{
    // The request is kept even if it yields no bitmap: after setWidth(0), setHeight(20) makes none
    // either.
    m_requestedWidth = NewVal;
    CreateOwnBitmap();
}

void CMemoryDC::setHeight(qint32 NewVal)
{
    m_requestedHeight = NewVal;
    CreateOwnBitmap();
}

std::optional<SurfaceError> CMemoryDC::setHBitmap(const BitmapHandle& hBmp)
{
    if (!hBmp || hBmp->isNull())
        return SurfaceError{kInvalidHandleError, QStringLiteral("CMemoryDC.hBitmap"), QStringLiteral("Invalid handle.")};
    releaseSelected();
    m_bitmap = hBmp;
    m_attached = true;
    // Taking over the size lets a later setHeight(40) on an attached 32 by 20 bitmap select an own
    // one of 32 by 40.
    m_requestedWidth = hBmp->width();
    m_requestedHeight = hBmp->height();
    return std::nullopt;
}

void CMemoryDC::setPicture(const QImage& NewPict)
{
    if (NewPict.isNull())
        return;
    m_requestedWidth = NewPict.width();
    m_requestedHeight = NewPict.height();
    CreateOwnBitmap();
    // CreateOwnBitmap may have kept the earlier bitmap, so the sizes are compared before copying.
    if (m_bitmap && m_bitmap->size() == NewPict.size())
        *m_bitmap = NewPict.convertToFormat(kFormat);
}

QImage CMemoryDC::Picture() const
{
    QImage copy(m_requestedWidth, m_requestedHeight, kFormat);
    copy.fill(Qt::transparent);
    if (m_bitmap) {
        // A bitmap smaller than the requested size leaves a transparent rest; a larger one is cut
        // off.
        QPainter painter(&copy);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, *m_bitmap);
    }
    return copy;
}

quint32 CMemoryDC::PixelColor(qint32 Row, qint32 Col) const
{
    if (!m_bitmap || !m_bitmap->valid(Row, Col))
        return 0xFFFFFFFFu;
    return fromQColor(m_bitmap->pixelColor(Row, Col));
}

void CMemoryDC::setPixelColor(qint32 Row, qint32 Col, quint32 NewColor)
{
    if (m_bitmap && m_bitmap->valid(Row, Col))
        m_bitmap->setPixelColor(Row, Col, toQColor(NewColor));
}

qint32 CMemoryDC::WidthBytes() const
{
    return m_bitmap ? qint32(m_bitmap->bytesPerLine()) : 0;
}

qint16 CMemoryDC::BitsPerPixel() const
{
    return m_bitmap ? qint16(m_bitmap->depth()) : 0;
}

const uchar* CMemoryDC::Bits() const
{
    // constBits avoids the deep copy that bits() makes when the image data is shared.
    return m_bitmap ? m_bitmap->constBits() : nullptr;
}

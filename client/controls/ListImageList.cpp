/*
 * Keeps pixmaps of one size in the order they were added. Pictures are only ever appended, so an
 * index stays good until create() or destroy() empties the list; adding works only between those
 * two calls.
 */
#include "client/controls/ListImageList.h"

#include <QBitmap>
#include <QColor>

#include <algorithm>

void ListImageList::create(int width, int height)
{
    m_size = QSize(std::clamp(width, 1, 256), std::clamp(height, 1, 256));
    m_images.clear();
    m_created = true;
}

void ListImageList::destroy()
{
    m_images.clear();
    m_created = false;
}

int ListImageList::addBitmap(const QImage& image, quint32 maskColor)
{
    if (!m_created || image.isNull())
        return -1;
    QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    if (maskColor != kNoMask) {
        // The lowest byte is red: 0x000000FF makes pure red transparent. Alpha is left out of the
        // comparison.
        const QRgb key = qRgb(int(maskColor & 0xff), int((maskColor >> 8) & 0xff), int((maskColor >> 16) & 0xff));
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                if ((line[x] & 0xffffff) == (key & 0xffffff))
                    line[x] = 0;
            }
        }
    }
    // Scaling comes after masking, because smooth scaling blends neighbouring pixels and the
    // blended ones would no longer equal the key colour.
    if (picture.size() != m_size)
        picture = picture.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.append(QPixmap::fromImage(picture));
    return int(m_images.size()) - 1;
}

int ListImageList::addIcon(const QIcon& icon)
{
    if (!m_created || icon.isNull())
        return -1;
    m_images.append(icon.pixmap(m_size));
    return int(m_images.size()) - 1;
}

QPixmap ListImageList::pixmap(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images[index] : QPixmap();
}

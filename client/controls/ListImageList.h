// One image list of the list view (small icons, large icons or header images): pictures of one size,
// addressed by the index they were added at. Main thread only.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

class ListImageList
{
public:
    // No colour is transparent.
    static constexpr quint32 kNoMask = 0xFFFFFFFFu;

    bool isCreated() const { return m_created; }
    QSize size() const { return m_size; }
    int count() const { return int(m_images.size()); }

    // Makes the list (again, empty) with pictures of that size; sizes outside 1..256 are limited.
    void create(int width, int height);
    void destroy();

    // Adds a picture scaled to the list's size; `maskColor` (0x00BBGGRR) names the colour that becomes
    // transparent. Returns the new index, -1 when the list does not exist or the picture is empty.
    int addBitmap(const QImage& image, quint32 maskColor = kNoMask);
    int addIcon(const QIcon& icon);

    // The picture at `index`; a null pixmap for an index that holds none.
    QPixmap pixmap(int index) const;

private:
    QList<QPixmap> m_images;
    QSize m_size{16, 16};
    bool m_created = false;
};

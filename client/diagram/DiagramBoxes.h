// What each visitor's box in the diagram is made of (its texts laid out and measured, its
// geographic texts and flag, its size labels), kept per visitor id and made again only when the
// visitor's first requests change; and the painting of a box, copied from a picture kept at the
// view's scale where that gives the same pixels, painted in place where it may not. Main thread.
#pragma once

#include "client/log/LineServers.h"
#include "client/log/LogIndex.h"
#include "client/diagram/DiagramStyle.h"
#include "client/diagram/DiagramSurface.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class clsHostIP;
class FlagList;

class DiagramBoxes {
public:
    struct Box {
        bool ready = false;                   // address and geographic texts made
        quint64 serial = 0;                   // of the index's visitor they were made for
        quint32 revision = 0;                 // of the index's visitor when the paths were made
        bool sizesReady = false;
        QString address;
        PreparedText addressText;             // bold, underlined
        float addressWidth = 0;               // measured in the regular face
        float boldWidth = 0;                  // in the bold face it is drawn in
        std::vector<PreparedText> geoTexts;   // italic: the non-empty ones of country, city, region
        float widest = 0;                     // ArrayMax of the address and geographic widths
        bool located = false;                 // extended and the address was checked
        int countryIndex = -1;
        std::vector<PreparedText> paths;
        QStringList pathTexts;                // what `paths` show
        std::vector<QString> sizeTexts;       // of the same requests
        std::vector<PreparedText> sizes;      // made with the first drawing that shows labels
        std::vector<float> sizeWidths;
        std::vector<float> sizeSpaceWidths;
        std::vector<quint32> sizeColors;
        // What does not change while turning (requests, labels, box, texts, flag) painted once into
        // an image on the plain background at the view's scale; made again when the content, the
        // font size, the colours, the mode or the scale change.
        QImage picture;
        QPoint pictureOrigin;                 // of the box's texts, in `picture`
        bool pictureLabels = false;
        quint32 pictureColor = 0;
        quint64 pictureFrame = 0;             // the last drawing that used the picture
    };

    struct Colors {
        quint32 requests[diagram::kMaxRequestsShown];
        quint32 box;
        quint32 boxText;
    };

    // Forgets every box and laid-out text; what is made from now on is measured on `surface` (its
    // font size), with places from the data folder `geoPath` when `extended`.
    void restart(DiagramSurface& surface, bool extended, const QString& geoPath);
    // Forgets every box (the next restart builds them again).
    void clear();
    // One box per visitor id of `index`; boxes of visitors that left it are forgotten.
    void follow(const LogIndex& index);
    // Makes visitor `id`'s texts, and its request texts again when its first requests changed.
    // `geo` is used when extended.
    void prepare(DiagramSurface& surface, const LogIndex& index, clsHostIP* geo, qint32 id);
    // The servers of the index's lines: request texts begin with their server's name. Boxes made
    // for other servers (or none) are made again.
    void setServers(const LineServers* servers);
    // Makes visitor `id`'s size labels (only drawings that show them need them).
    void prepareSizes(DiagramSurface& surface, qint32 id);

    const Box& box(qint32 id) const { return m_boxes[std::size_t(id)]; }
    float lineHeight() const { return m_lineHeight; }
    QStringList shownPaths(qint32 id) const;
    // What is painted for a visitor, relative to the top left corner of its address.
    QRectF footprint(const Box& v, bool showBandWidth, const FlagList* flags) const;

    // Starts a drawing at `scale` with these colours: pictures made for others are dropped.
    void beginFrame(double scale, quint32 textColor, quint32 background);
    // Paints visitor `id`'s box with its address's top left at the pixel `at` of the surface's image
    // (`imageRect`), the surface being in pixels; nothing when it lies wholly outside.
    void paint(DiagramSurface& surface, qint32 id, const QPoint& at, const Colors& colors, const FlagList* flags,
               bool labels, const QRect& imageRect);
    // The small box of a crowded diagram (address and flag, no places nor requests): what it covers
    // relative to the top left corner of its address, and its painting there (in place).
    QRectF compactFootprint(const Box& v, const FlagList* flags) const;
    void paintCompact(DiagramSurface& surface, const Box& v, double x, double y, const Colors& colors,
                      const FlagList* flags) const;
    // The whole box (places, requests, labels) painted in place with its address's top left at (x, y).
    void paintWhole(DiagramSurface& surface, const Box& v, double x, double y, const Colors& colors,
                    const FlagList* flags, bool labels) const
    {
        paintBox(surface, v, x, y, colors, flags, labels);
    }
    // Lets go of the pictures this drawing did not use: memory follows what is on screen.
    void endFrame();

private:
    // The most texts a cache keeps before it starts over.
    qsizetype cacheLimit() const;
    PreparedText kept(DiagramSurface& surface, bool italic, const QString& text);
    float keptWidth(DiagramSurface& surface, const QString& text);
    // Paints `v`'s box, texts, flag and requests with the address text's top left at (x, y).
    void paintBox(DiagramSurface& surface, const Box& v, double x, double y, const Colors& colors,
                  const FlagList* flags, bool labels) const;
    // Width of the flag beside `v`'s box, 0 when none is drawn.
    int flagWidth(const Box& v, const FlagList* flags) const;
    // Where the picture of `v`'s box lies relative to its origin, in the image's pixels at `scale`.
    QRect pictureArea(const Box& v, const FlagList* flags, bool labels, double scale) const;
    void makePicture(Box& v, const QRect& area, const Colors& colors, const FlagList* flags, bool labels);

    bool m_extended = false;
    double m_fontSize = 0;
    QString m_geoPath;
    float m_lineHeight = 0;
    std::vector<Box> m_boxes;              // by visitor id
    const LineServers* m_servers = nullptr;
    std::vector<QByteArray> m_serverNames;  // the names the boxes were made with
    // Paths and place names repeat a lot across visitors: each is laid out once per face.
    QHash<QString, PreparedText> m_regular;
    QHash<QString, PreparedText> m_italic;
    QHash<QString, float> m_widths;
    struct Label {
        PreparedText text;
        float width;
        float spaceWidth;
        quint32 color;
    };
    QHash<QString, Label> m_labels;
    // What every kept picture was made with.
    double m_pictureScale = 1;
    quint32 m_pictureText = 0;
    quint32 m_pictureBackground = 0;
    quint64 m_frame = 0;
    std::vector<qint32> m_pictured;        // ids of the visitors holding a picture
    std::vector<QRect> m_drawnAreas;       // this drawing's boxes so far, in the image's pixels
};

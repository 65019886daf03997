// Paints the visitor diagram of a log snapshot into an image. What the picture is made of (the
// entries, their shown texts laid out and measured, the geographic texts, the flags to use) is kept
// between drawings and made again only when the snapshot, the mode, the availability of the
// geolocation data or the font size changes; a drawing then only paints. Main thread.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/diagram/DiagramEntries.h"
#include "client/diagram/DiagramStyle.h"
#include "client/diagram/DiagramSurface.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

class clsHostIP;
class FlagList;

namespace diagram {

// What the diagram is drawn from; owned by the caller.
struct Sources {
    LogSnapshotPtr snapshot;
    clsHostIP* geo = nullptr;            // lookup; none: simple pictures only
    const FlagList* flags = nullptr;     // flag surfaces by country number; none: no flags
    QImage serverPicture;                // 48 by 48
};

struct Options {
    int DiagramMode = 0;                 // 0 simple, 1 extended
    double DiagramRotation = 0;          // radians
    bool showBandWidth = false;
    double fontSize = kStartFontSize;    // points
};

} // namespace diagram

class DiagramRenderer {
public:
    // Clears `image` to the window background and paints the whole diagram on it.
    void draw(QImage& image, const diagram::Sources& sources, const diagram::Options& options);

    // Forgets everything kept (the next drawing builds it all again).
    void invalidate();

    // The visitors of the snapshot last drawn.
    const std::vector<DiagramEntry>& entries() const { return m_entries; }
    // The visitor whose box is on top at `point` in the last drawing, or -1.
    int entryAt(const QPoint& point) const;

private:
    struct Visitor {
        QString address;
        PreparedText addressText;             // bold, underlined
        float addressWidth = 0;               // measured in the regular face
        std::vector<PreparedText> geoTexts;   // italic: the non-empty ones of country, city, region
        float widest = 0;                     // ArrayMax of the address and geographic widths
        bool located = false;                 // extended and the address was checked
        int countryIndex = -1;
        std::vector<PreparedText> paths;
        std::vector<PreparedText> sizes;      // made with the first drawing that shows labels
        std::vector<float> sizeWidths;
        std::vector<float> sizeSpaceWidths;
        std::vector<quint32> sizeColors;
    };

    void rebuild(DiagramSurface& surface, const diagram::Sources& sources, bool extended);
    void prepareSizes(DiagramSurface& surface);

    LogSnapshotPtr m_snapshot;
    std::vector<DiagramEntry> m_entries;
    bool m_built = false;
    bool m_extended = false;
    double m_fontSize = 0;
    bool m_sizesReady = false;
    QString m_geoPath;
    std::vector<Visitor> m_visitors;
    float m_lineHeight = 0;
    float m_referenceWidth = 0;
    float m_serverTextWidth = 0;
    PreparedText m_serverText;
    std::vector<std::pair<int, QRect>> m_boxes;   // painting order
};

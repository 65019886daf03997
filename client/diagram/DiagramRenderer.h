// Paints the visitor diagram of a log into an image. The visitors come from the log's index (the
// caller's, or one the renderer keeps over the snapshot it is given); what each visitor's part of the
// picture is made of (its texts laid out and measured, its geographic texts and flag) is kept per
// visitor and made again only when the visitor's first requests change, or for everyone when the
// mode, the availability of the geolocation data or the font size changes; a drawing then only
// paints. Main thread.
#pragma once

#include "client/log/LogIndex.h"
#include "client/log/LogSnapshot.h"
#include "client/diagram/CompactLayout.h"
#include "client/diagram/DiagramBoxes.h"
#include "client/log/LineServers.h"
#include "client/diagram/DiagramLayout.h"
#include "client/diagram/DiagramStyle.h"
#include "client/diagram/DiagramSurface.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class clsHostIP;
class FlagList;

namespace diagram {

// What the diagram is drawn from; owned by the caller.
struct Sources {
    LogSnapshotPtr snapshot;             // read through `index` when one is given
    const LogIndex* index = nullptr;     // the log's index, kept up to date by the caller
    clsHostIP* geo = nullptr;            // lookup; none: simple pictures only
    const FlagList* flags = nullptr;     // flag surfaces by country number; none: no flags
    QImage serverPicture;                // 48 by 48
    // The servers of the index's lines (a log merged from several services): each request of a
    // visitor names the server it reached, and the centre names them all. None: one server.
    LineServersPtr servers;
};

struct Options {
    int DiagramMode = 0;                 // 0 simple, 1 extended
    double DiagramRotation = 0;          // radians
    bool showBandWidth = false;
    double fontSize = kStartFontSize;    // points
    // The view: picture coordinates times viewScale plus viewOffset give the image's pixels.
    double viewScale = 1;
    QPoint viewOffset;
    // Only the visitors whose parts of the picture fit around the ring without overlapping (the most
    // recently active), the others counted in a note; places kept from one drawing to the next.
    // Off: every visitor, evenly spread anew on each drawing.
    bool fitVisitors = false;
    int maxVisitors = 0;                 // with fitVisitors: at most this many; 0: no limit
    bool holdPlaces = false;             // with fitVisitors: nobody leaves the ring (pointer over it)
    // With fitVisitors, when not everybody fits with their requests: small boxes (address and flag)
    // on rings around the server instead, as many as fit without overlapping; the requests and places
    // only for `expanded` (a visitor id: the one under the pointer or chosen), over the others.
    bool compact = false;
    qint32 expanded = -1;
    // The image holds this renderer's last drawing: leave it as it is when nothing it shows changed.
    bool skipUnchanged = false;
};

// The note under a picture that does not show everyone.
QString hiddenVisitorsNote(int hidden);

} // namespace diagram

class DiagramRenderer {
public:
    // Clears `image` to the window background and paints the whole diagram on it. False when
    // skipUnchanged left the image as it was.
    bool draw(QImage& image, const diagram::Sources& sources, const diagram::Options& options);

    // Forgets everything kept (the next drawing builds it all again).
    void invalidate();

    // The index the last drawing read, and its visitor ids in drawing order.
    const LogIndex& index() const { return m_given ? *m_given : m_ownIndex; }
    const std::vector<qint32>& drawnVisitors() const { return m_drawn; }
    // Place in drawing order of the visitor whose box is on top at `point` (a pixel of the image) in
    // the last drawing, or -1.
    int entryAt(const QPoint& point) const;
    // The id of the visitor whose box is on top at `point`, or -1.
    qint32 visitorIdAt(const QPoint& point) const;
    // The visitor whose box is on top at `point`, or null.
    const LogIndex::Visitor* visitorAt(const QPoint& point) const;
    // The request texts the last drawing laid out for visitor `visitor` of the index (cut, invisible
    // characters as escapes); empty when it has none.
    QStringList shownPaths(qint32 visitor) const;
    // With fitVisitors: how many visitors of the log the last drawing left out.
    int hiddenVisitors() const { return m_hidden; }
    // The last drawing showed the small boxes of a crowded log.
    bool drewCompact() const { return m_compact; }
    // Everything the last drawing painted for each drawn visitor (box, flag, requests, labels), in
    // picture coordinates, in drawing order.
    const std::vector<QRectF>& drawnExtents() const { return m_extents; }

private:
    // The crowded picture (Options::compact): who is shown and where (m_drawn, and in m_turns each
    // one's address corner), then the painting.
    void chooseCompact(DiagramSurface& surface, const diagram::Sources& sources, const diagram::Options& options);
    void paintCompact(DiagramSurface& surface, const diagram::Sources& sources, const diagram::Options& options,
                      DiagramBoxes::Colors colors, int lineWidth, quint32 textColor, quint32 background);
    void restart(DiagramSurface& surface, const diagram::Sources& sources, bool extended);
    void choosePlaces(const diagram::Sources& sources, const diagram::Options& options, double W, double H, double rx,
                      double ry);
    // What the drawing about to be made shows, to tell whether it would repaint the same picture.
    std::vector<quint64> signature(const QImage& image, const diagram::Sources& sources, const diagram::Options& options,
                                   quint32 textColor, quint32 background) const;

    LogIndex m_ownIndex;                   // when the caller gives no index
    const LogIndex* m_given = nullptr;
    quint64 m_generation = 0;              // of the index the kept visitors belong to
    std::vector<qint32> m_drawn;
    bool m_built = false;
    bool m_extended = false;
    double m_fontSize = 0;
    QString m_geoPath;
    DiagramBoxes m_parts;                  // what each visitor's box is made of, by visitor id
    float m_referenceWidth = 0;
    float m_serverTextWidth = 0;
    PreparedText m_serverText;
    QString m_serverLabel;                 // what m_serverText shows
    std::vector<std::pair<int, QRect>> m_boxes;   // painting order, in the image's pixels

    // Which visitors are shown and where (fitVisitors).
    DiagramLayout m_layout;
    std::vector<std::pair<double, double>> m_turns;   // per drawn visitor: turn numerator, denominator
    std::vector<QRectF> m_extents;
    int m_hidden = 0;
    // The ring's semi-axes as drawn: the full ring, or one drawn in so that the shown parts of the
    // picture stay inside it when not everybody fits.
    DiagramLayout::Ring m_fullRing;
    DiagramLayout::Ring m_ring;
    std::vector<quint64> m_signature;    // of the last drawing
    struct LayoutKey {
        std::weak_ptr<const LogSnapshot> snapshot;
        qsizetype lines = -1;
        quint64 generation = 0;
        double rx = -1, ry = -1, fontSize = 0;
        bool extended = false, bandwidth = false, hold = false;
        int maxVisitors = 0;
        bool same(const LayoutKey& o) const;
    };
    LayoutKey m_layoutKey;
    CompactLayout m_compactLayout;
    bool m_compact = false;
};

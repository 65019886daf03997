// Which visitors the diagram shows and where on the ring each one sits. When every visitor's part of
// the picture fits around the ring without touching another at any turn of the ring, all are shown at
// evenly spread places in order of first appearance (the picture as it always was). Otherwise the most
// recently active are shown, as many as fit, and the rest are counted. Places are kept across updates
// of a live log: a visitor that stays keeps its place, a new one takes a free place, one that leaves
// frees its place; only a new frame (picture size, font, options) spreads them again. While held (the
// pointer is over the picture) nobody is taken off the ring: new visitors only fill free places.
// Plain logic, no painting. Main thread.
#pragma once

#include <QRectF>
#include <QtGlobal>

#include <functional>
#include <vector>

class DiagramLayout {
public:
    // The ring: a visitor at angle a has its point at (ax cos a, ay sin a) around a common centre.
    struct Ring {
        double ax = 0;
        double ay = 0;
        bool operator==(const Ring&) const = default;
    };

    struct Candidate {
        qint32 id = -1;          // the caller's key (the visitor id)
        qint64 ringOrder = 0;    // order around the ring and of drawing (first appearance)
        QRectF extent;           // everything drawn for it, relative to its point on the ring
    };

    // A place is the turn numerator / denominator: angle = 2 pi numerator / denominator, kept as the
    // two numbers so evenly spread places give the very angles the picture always had.
    struct Placed {
        qint32 id = -1;
        qint64 ringOrder = 0;
        double numerator = 0;
        double denominator = 1;
        QRectF extent;
        double turn() const { return numerator / denominator; }
    };

    struct Input {
        Ring ring;
        // The candidates, most recently active first (the end of the log first). May stop short of
        // all visitors; the ones not listed are counted by `total` only.
        std::vector<Candidate> recent;
        qint32 total = 0;                        // visitors in the log
        int maxVisitors = 0;                     // at most this many shown; 0: no limit
        bool hold = false;                       // take nobody off the ring
        std::function<bool(qint32)> inLog;       // still has lines in the log (default: listed in `recent`)
    };

    // Lays the visitors out, keeping the places of the last call unless the ring changed or reset()
    // was called since.
    void update(const Input& input);
    // Forgets every place: the next update spreads the ring anew.
    void reset();

    // In drawing order (ring order).
    const std::vector<Placed>& placed() const { return m_placed; }
    int hiddenCount() const { return m_hidden; }

    // Space kept between two visitors' parts of the picture, in pixels.
    static constexpr double kMargin = 2;
    // Whether two visitors at turns `turnA` and `turnB` (fractions of the ring) touch at some turn of
    // the whole ring.
    static bool touchAtAnyTurn(const Ring& ring, const QRectF& a, double turnA, const QRectF& b, double turnB);

private:
    void spread(const Input& input, int limit);
    bool fitsSpread(const Ring& ring, std::vector<Candidate> chosen) const;
    bool fitsAt(const Ring& ring, const QRectF& extent, double turn, qint32 except) const;
    bool placeInFreeGap(const Ring& ring, const Candidate& candidate);
    void sortByRing();

    Ring m_ring;
    bool m_haveRing = false;
    std::vector<Placed> m_placed;
    int m_hidden = 0;
};

// Where the diagram puts visitors when not all of them fit with their request lines: each as a small
// box (address and flag) on rings around the server, from the outer ring inwards, each ring walked
// round from the diagram's rotation; a box goes where it overlaps no other box, the server and the
// note in the corner, the most recently active first. A visitor keeps its place from one update to
// the next while the frame (picture size, line height, rotation) stays; newcomers fill the free room,
// or take the place of the least recently active shown (not while held). Plain logic, no painting.
// Main thread.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

#include <unordered_map>
#include <vector>

class CompactLayout {
public:
    struct Frame {
        QSizeF picture;                  // in picture units
        double rowHeight = 0;            // of a box: rings lie this far apart
        QPointF centre;                  // of the rings (the server)
        std::vector<QRectF> obstacles;   // where no box may lie (the server, the note)
        double rotation = 0;             // radians: where each ring's walk starts
        bool operator==(const Frame& o) const;
    };
    struct Item {
        qint32 id = -1;
        QSizeF size;                     // its box, flag included
    };
    struct Placed {
        qint32 id = -1;
        QRectF box;                      // where its box lies
    };

    // Space kept around each box, in picture units.
    static constexpr double kMargin = 3;

    // Places `queue` (most recently active first) as far as room goes; whoever was placed last time
    // and is in the queue keeps its place. `hold`: nobody gives way to a more recent visitor.
    const std::vector<Placed>& update(const Frame& frame, const std::vector<Item>& queue, bool hold);
    const std::vector<Placed>& placed() const { return m_placed; }
    void reset();

private:
    Frame m_frame;
    bool m_haveFrame = false;
    std::vector<Placed> m_placed;
    std::unordered_map<qint32, QPointF> m_centreOf;   // of the last update's boxes
};

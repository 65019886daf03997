// Paints one frame of a ctlTabs: the background, the panel and every tab with its caption, classic
// (QPainter fills and edges) or themed (the application style's tab shapes and pane). Used only from
// ctlTabs::paintEvent; main thread only.
#pragma once

#include "client/controls/TabStripGeometry.h"

#include <QStyleOptionTab>

class QPainter;
class ctlTabs;

class TabStripPainter {
public:
    TabStripPainter(const ctlTabs& tabs, QPainter& painter);
    void paint();

private:
    void paintPanel();
    void paintTab(int index);
    void paintClassicEdge(const QRect& r);
    void paintCaption(int index, const tabstrip::TabBox& box, bool selected);
    QStyleOptionTab themedTabOption(int index, const QRect& r, bool selected) const;

    const ctlTabs& m_tabs;
    QPainter& m_painter;
    tabstrip::Metrics m_metrics;
    tabstrip::Edge m_edge;
    bool m_themed;
};

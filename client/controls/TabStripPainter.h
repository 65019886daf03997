// Paints one frame of the tab strip: the background, the panel and every tab with its caption, classic
// (QPainter fills and edges) or themed (the application style's tab shapes and pane). Used only from
// ctlTabs::paintEvent; main thread only.
#pragma once

#include "client/controls/TabStripGeometry.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QStyleOptionTab>

class QPainter;
class QWidget;

// What one frame of the strip shows, taken from the strip before each paint; the painter knows no more
// of the strip than this and the widget it paints on.
struct TabStripLook {
    tabstrip::Metrics metrics;
    bool themed = true;
    int selected = 1;
    int hot = -1;
    bool focusRect = false;  // the strip wants a focus rectangle and has the focus
    int captionAlignment = 4;
    QStringList captions;    // tab n has captions[n - 1]
    QColor tabColor;
    QColor tabColorActive;
    QColor textColor;
    QColor textColorActive;
    QFont tabFont;
    QFont tabFontActive;
};

class TabStripPainter {
public:
    TabStripPainter(const QWidget& widget, const TabStripLook& look, QPainter& painter);
    void paint();

private:
    void paintPanel();
    void paintTab(int index);
    void paintClassicEdge(const QRect& r);
    void paintCaption(int index, const tabstrip::TabBox& box, bool selected);
    QStyleOptionTab themedTabOption(int index, const QRect& r, bool selected) const;

    const QWidget& m_widget;
    const TabStripLook& m_look;
    QPainter& m_painter;
    tabstrip::Metrics m_metrics;
    tabstrip::Edge m_edge;
    bool m_themed;
};

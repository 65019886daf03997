#include "client/controls/TabStripPainter.h"

#include "client/controls/ctlTabs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTabWidgetFrame>
#include <qdrawutil.h>

using tabstrip::Edge;

namespace {

QTabBar::Shape shapeOf(Edge edge)
{
    switch (edge) {
    case Edge::Bottom:
        return QTabBar::RoundedSouth;
    case Edge::Left:
        return QTabBar::RoundedWest;
    case Edge::Right:
        return QTabBar::RoundedEast;
    case Edge::Top:
        break;
    }
    return QTabBar::RoundedNorth;
}

}  // namespace

TabStripPainter::TabStripPainter(const ctlTabs& tabs, QPainter& painter)
    : m_tabs(tabs), m_painter(painter), m_metrics(tabs.metrics()), m_edge(tabstrip::edgeOf(m_metrics.style)),
      m_themed(tabs.themeInEffect())
{
}

void TabStripPainter::paint()
{
    // The band beside the tabs shows the container's background.
    m_painter.fillRect(m_tabs.rect(), m_tabs.palette().color(QPalette::Window));
    paintPanel();
    // Unselected tabs first, so the selected one (which reaches into the panel's edge) lies on top.
    for (int i = 1; i <= m_metrics.count; ++i)
        if (i != m_tabs.SelectedTab())
            paintTab(i);
    paintTab(m_tabs.SelectedTab());
}

void TabStripPainter::paintPanel()
{
    const QRect panel = tabstrip::panelRect(m_metrics);
    if (panel.isEmpty())
        return;
    if (m_themed) {
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(&m_tabs);
        frame.rect = panel;
        frame.shape = shapeOf(m_edge);
        frame.lineWidth = m_tabs.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &m_tabs);
        m_painter.fillRect(panel, m_tabs.TabColorActive());
        m_tabs.style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &m_painter, &m_tabs);
        return;
    }
    QPalette edge = m_tabs.palette();
    const QBrush fill(m_tabs.TabColorActive());
    qDrawWinPanel(&m_painter, panel, edge, false, &fill);
}

void TabStripPainter::paintTab(int index)
{
    const bool selected = index == m_tabs.SelectedTab();
    const tabstrip::TabBox box = tabstrip::tabBox(m_metrics, index);
    if (!box.rect().intersects(m_tabs.rect()))
        return;  // thousands of tabs cost only the ones that can be seen
    // Unselected tabs sit one pixel inside their box on every side.
    const QRect r = selected ? box.rect() : box.rect().adjusted(1, 1, -1, -1);
    if (m_themed) {
        const QStyleOptionTab option = themedTabOption(index, r, selected);
        m_tabs.style()->drawControl(QStyle::CE_TabBarTabShape, &option, &m_painter, &m_tabs);
    } else {
        m_painter.fillRect(r, selected ? m_tabs.TabColorActive() : m_tabs.TabColor());
        if (selected) {
            paintClassicEdge(r);
            if (m_tabs.UseFocusRect() && m_tabs.hasFocus()) {
                QStyleOptionFocusRect focus;
                focus.initFrom(&m_tabs);
                focus.rect = r.adjusted(2, 2, -2, -2);
                focus.backgroundColor = m_tabs.TabColorActive();
                m_tabs.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &m_painter, &m_tabs);
            }
        }
    }
    paintCaption(index, box, selected);
}

void TabStripPainter::paintClassicEdge(const QRect& r)
{
    // A raised edge on the three sides away from the panel: light on the left and top, dark on the right
    // and bottom.
    const QColor light = m_tabs.palette().color(QPalette::Light);
    const QColor dark = m_tabs.palette().color(QPalette::Shadow);
    const QPoint tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft(), br = r.bottomRight();
    auto line = [&](QPoint a, QPoint b, const QColor& c) {
        m_painter.setPen(c);
        m_painter.drawLine(a, b);
    };
    if (m_edge != Edge::Right)
        line(tl, bl, light);
    if (m_edge != Edge::Bottom)
        line(tl, tr, light);
    if (m_edge != Edge::Left)
        line(tr, br, dark);
    if (m_edge != Edge::Top)
        line(bl, br, dark);
}

QStyleOptionTab TabStripPainter::themedTabOption(int index, const QRect& r, bool selected) const
{
    QStyleOptionTab option;
    option.initFrom(&m_tabs);
    option.rect = r;
    option.shape = shapeOf(m_edge);
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (selected)
        option.state |= QStyle::State_Selected;
    else if (index == m_tabs.hotTab())
        option.state |= QStyle::State_MouseOver;
    if (selected && m_tabs.hasFocus() && m_tabs.UseFocusRect())
        option.state |= QStyle::State_HasFocus;
    const int n = m_metrics.count;
    option.position = n == 1            ? QStyleOptionTab::OnlyOneTab
                      : index == 1      ? QStyleOptionTab::Beginning
                      : index == n      ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
    const int sel = m_tabs.SelectedTab();
    option.selectedPosition = sel == index - 1   ? QStyleOptionTab::PreviousIsSelected
                              : sel == index + 1 ? QStyleOptionTab::NextIsSelected
                                                 : QStyleOptionTab::NotAdjacent;
    return option;
}

void TabStripPainter::paintCaption(int index, const tabstrip::TabBox& box, bool selected)
{
    const QString caption = m_tabs.Caption(index);
    if (caption.isEmpty())
        return;
    const QFont font = selected ? m_tabs.TabFontActive() : m_tabs.TabFont();
    const QFontMetricsF fm(font, &m_tabs);
    const qreal w = fm.horizontalAdvance(caption);
    const qreal h = fm.height();
    QPointF at = tabstrip::captionPosition(m_tabs.CaptionAlignment(), box, w, h);
    QColor color;
    if (m_themed) {
        color = m_tabs.palette().color(QPalette::ButtonText);
        if (!selected)
            at.ry() += 2;
    } else {
        color = selected ? m_tabs.TextColorActive() : m_tabs.TextColor();
    }
    m_painter.setFont(font);
    m_painter.setPen(color);
    m_painter.drawText(QRectF(at, QSizeF(w + 1, h)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}

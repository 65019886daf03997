/*
 * Draws one frame of the tab strip from a TabStripLook, with the positions taken from the tabstrip
 * functions. Later drawing covers earlier, so the order is background, panel, tabs, and within a
 * tab its shape before its caption. Themed drawing goes through the widget's style; classic
 * drawing uses plain fills and hand-drawn edges. The painter keeps references to the widget, the
 * look and the QPainter, so all three must outlive it.
 */
#include "client/controls/TabStripPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTabWidgetFrame>
#include <qdrawutil.h>

using tabstrip::Edge;

namespace {

// Top leaves the switch and gets RoundedNorth, which is also the answer for a value outside the
// enum.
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

// Members are initialised in the order they are declared, so m_metrics must stay declared before
// m_edge, which reads its style.
TabStripPainter::TabStripPainter(const QWidget& widget, const TabStripLook& look, QPainter& painter)
    : m_widget(widget), m_look(look), m_painter(painter), m_metrics(look.metrics),
      m_edge(tabstrip::edgeOf(m_metrics.style)), m_themed(look.themed)
{
}

void TabStripPainter::paint()
{
    // The band beside the tabs shows the container's background.
    m_painter.fillRect(m_widget.rect(), m_widget.palette().color(QPalette::Window));
    paintPanel();
    // Unselected tabs first, so the selected one (which reaches into the panel's edge) lies on top.
    for (int i = 1; i <= m_metrics.count; ++i)
        if (i != m_look.selected)
            paintTab(i);
    paintTab(m_look.selected);
}

void TabStripPainter::paintPanel()
{
    // Empty when the control is no larger than the band of tabs; only the tabs are painted then.
    const QRect panel = tabstrip::panelRect(m_metrics);
    if (panel.isEmpty())
        return;
    if (m_themed) {
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(&m_widget);
        frame.rect = panel;
        frame.shape = shapeOf(m_edge);
        frame.lineWidth = m_widget.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &m_widget);
        // The fill goes down before the style's frame; the other way round it would cover the
        // border.
        m_painter.fillRect(panel, m_look.tabColorActive);
        m_widget.style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &m_painter, &m_widget);
        return;
    }
    QPalette edge = m_widget.palette();
    const QBrush fill(m_look.tabColorActive);
    // The false asks for a raised panel, and the brush fills its inside in the same call.
    qDrawWinPanel(&m_painter, panel, edge, false, &fill);
}

void TabStripPainter::paintTab(int index)
{
    const bool selected = index == m_look.selected;
    const tabstrip::TabBox box = tabstrip::tabBox(m_metrics, index);
    if (!box.rect().intersects(m_widget.rect()))
        return;  // thousands of tabs cost only the ones that can be seen
    // Unselected tabs sit one pixel inside their box on every side.
    const QRect r = selected ? box.rect() : box.rect().adjusted(1, 1, -1, -1);
    if (m_themed) {
        // The style decides how a themed tab looks; tabColor and tabColorActive are used for tabs
        // only in the classic branch.
        const QStyleOptionTab option = themedTabOption(index, r, selected);
        m_widget.style()->drawControl(QStyle::CE_TabBarTabShape, &option, &m_painter, &m_widget);
    } else {
        m_painter.fillRect(r, selected ? m_look.tabColorActive : m_look.tabColor);
        if (selected) {
            paintClassicEdge(r);
            if (m_look.focusRect) {
                QStyleOptionFocusRect focus;
                focus.initFrom(&m_widget);
                // Two pixels in, the focus rectangle stays clear of the edge lines on the
                // outermost pixels of r.
                focus.rect = r.adjusted(2, 2, -2, -2);
                focus.backgroundColor = m_look.tabColorActive;
                m_widget.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &m_painter, &m_widget);
            }
        }
    }
    // The caption is placed from the full box, so the smaller rectangle of an unselected tab does
    // not shift its text.
    paintCaption(index, box, selected);
}

void TabStripPainter::paintClassicEdge(const QRect& r)
{
    // A raised edge on the three sides away from the panel: light on the left and top, dark on the right
    // and bottom.
    const QColor light = m_widget.palette().color(QPalette::Light);
    const QColor dark = m_widget.palette().color(QPalette::Shadow);
    // QRect's right and bottom corners lie inside the rectangle, so the lines stay on the tab's
    // own pixels.
    const QPoint tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft(), br = r.bottomRight();
    auto line = [&](QPoint a, QPoint b, const QColor& c) {
        m_painter.setPen(c);
        m_painter.drawLine(a, b);
    };
    // Each test drops the line that faces the panel: tabs on the right edge have the panel at
    // their left, so they get no left line.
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
    option.initFrom(&m_widget);
    option.rect = r;
    option.shape = shapeOf(m_edge);
    // initFrom copies the state of the whole widget, so the mouse or the focus anywhere in it
    // would mark every tab. Both flags are cleared, then set again only for the tab they belong
    // to.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    // Selection is tested first, so a selected tab under the mouse is not drawn as hot.
    if (selected)
        option.state |= QStyle::State_Selected;
    else if (index == m_look.hot)
        option.state |= QStyle::State_MouseOver;
    if (selected && m_look.focusRect)
        option.state |= QStyle::State_HasFocus;
    const int n = m_metrics.count;
    // A single tab is both first and last, so that case has to be tested before the others.
    option.position = n == 1            ? QStyleOptionTab::OnlyOneTab
                      : index == 1      ? QStyleOptionTab::Beginning
                      : index == n      ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
    const int sel = m_look.selected;
    // With tab 3 selected, tab 4 gets PreviousIsSelected and tab 2 gets NextIsSelected.
    option.selectedPosition = sel == index - 1   ? QStyleOptionTab::PreviousIsSelected
                              : sel == index + 1 ? QStyleOptionTab::NextIsSelected
                                                 : QStyleOptionTab::NotAdjacent;
    return option;
}

void TabStripPainter::paintCaption(int index, const tabstrip::TabBox& box, bool selected)
{
    // value() gives an empty string past the end of the list, so a tab without a caption stays
    // blank.
    const QString caption = m_look.captions.value(index - 1);
    if (caption.isEmpty())
        return;
    const QFont font = selected ? m_look.tabFontActive : m_look.tabFont;
    // Measured with the font that draws this tab, since the selected tab may have a wider one.
    const QFontMetricsF fm(font, &m_widget);
    const qreal w = fm.horizontalAdvance(caption);
    const qreal h = fm.height();
    QPointF at = tabstrip::captionPosition(m_look.captionAlignment, box, w, h);
    QColor color;
    // Themed captions take their colour from the palette, not from the look, and those of
    // unselected tabs sit two pixels lower.
    if (m_themed) {
        color = m_widget.palette().color(QPalette::ButtonText);
        if (!selected)
            at.ry() += 2;
    } else {
        color = selected ? m_look.textColorActive : m_look.textColor;
    }
    m_painter.setFont(font);
    m_painter.setPen(color);
    // drawText clips to its rectangle, so one unit more than the measured width leaves some slack
    // at the right.
    m_painter.drawText(QRectF(at, QSizeF(w + 1, h)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}

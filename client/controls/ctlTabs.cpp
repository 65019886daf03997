/*
 * Holds the tab strip's state and turns mouse, keyboard and property changes into a new selection
 * or layout. The geometry is never cached: metrics() is rebuilt from the current fields on every
 * call, so painting, hit testing and the child layout all work from the same numbers. Setters that
 * can affect layout or look go through changed(), while selection and hover only ask for a
 * repaint. Tabs are numbered from 1 and the caption list is indexed from 0; its length is the tab
 * count.
 */
#include "client/controls/ctlTabs.h"

#include "client/controls/TabStripPainter.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

ctlTabs::ctlTabs(QWidget* parent) : QWidget(parent)
{
    // The list must never be empty: tabs() is its length, and setSelectedTab() clamps to
    // 1..tabs().
    m_captions = {QStringLiteral("Tab 1"), QStringLiteral("Tab 2")};
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and hover would not work.
    setMouseTracking(true);
    // Qt no longer clears the background first, so painting has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ctlTabs::changed()
{
    fitChildren();
    update();
}

// ---- tabs and selection ----

void ctlTabs::setTabs(int count)
{
    // With 5 tabs and tab 4 selected, a count of 2 drops captions 3 to 5, stores 2 and emits
    // TabClick(4, 2). Dropped captions are lost; growing again gives default ones.
    count = std::clamp(count, 1, kMaxTabs);
    while (m_captions.size() > count)
        m_captions.removeLast();
    while (m_captions.size() < count)
        m_captions.append(QStringLiteral("Tab %1").arg(m_captions.size() + 1));
    if (m_hot > count)
        m_hot = -1;
    changed();
    if (m_selected > count) {
        const int old = m_selected;
        m_selected = count;
        update();
        emit TabClick(old, count);
    }
}

// Emits even if the selection stays the same. With 3 tabs, assigning 9 stores 3 but reports 9. The
// signal comes last, so a handler already reads the new SelectedTab().
void ctlTabs::setSelectedTab(int value)
{
    const int old = m_selected;
    m_selected = std::clamp(value, 1, tabs());
    update();
    emit TabClick(old, value);
}

QString ctlTabs::Caption(int index) const
{
    return index >= 1 && index <= tabs() ? m_captions.at(index - 1) : QString();
}

void ctlTabs::setCaption(int index, const QString& text)
{
    if (index < 1 || index > tabs())
        return;
    m_captions[index - 1] = text;
    changed();
}

// ---- look ----

void ctlTabs::setTabsWidth(int value)
{
    m_tabsWidth = std::clamp(value, 1, kMaxTabSize);
    changed();
}

void ctlTabs::setTabsHeight(int value)
{
    m_tabsHeight = std::clamp(value, 1, kMaxTabSize);
    changed();
}

void ctlTabs::setStyle(int value)
{
    if (value < 0 || value >= tabstrip::kStyleCount)
        return;
    m_style = value;
    changed();
}

void ctlTabs::setCaptionAlignment(int value)
{
    if (value < 0 || value >= tabstrip::kAlignmentCount)
        return;
    m_captionAlignment = value;
    changed();
}

void ctlTabs::setUseFocusRect(bool value)
{
    m_useFocusRect = value;
    changed();
}

void ctlTabs::setThemed(bool value)
{
    m_themed = value;
    changed();
}

void ctlTabs::setFitContainers(bool value)
{
    m_fitContainers = value;
    changed();
}

QColor ctlTabs::TabColor() const
{
    return m_tabColor.isValid() ? m_tabColor : palette().color(QPalette::Dark);
}

void ctlTabs::setTabColor(const QColor& color)
{
    m_tabColor = color;
    changed();
}

QColor ctlTabs::TabColorActive() const
{
    return m_tabColorActive.isValid() ? m_tabColorActive : palette().color(QPalette::Button);
}

void ctlTabs::setTabColorActive(const QColor& color)
{
    m_tabColorActive = color;
    changed();
}

QColor ctlTabs::TextColor() const
{
    return m_textColor.isValid() ? m_textColor : palette().color(QPalette::Light);
}

void ctlTabs::setTextColor(const QColor& color)
{
    m_textColor = color;
    changed();
}

QColor ctlTabs::TextColorActive() const
{
    return m_textColorActive.isValid() ? m_textColorActive : palette().color(QPalette::ButtonText);
}

void ctlTabs::setTextColorActive(const QColor& color)
{
    m_textColorActive = color;
    changed();
}

QFont ctlTabs::TabFont() const
{
    return m_tabFont.value_or(font());
}

void ctlTabs::setTabFont(const QFont& value)
{
    m_tabFont = value;
    changed();
}

// The fallback derives from the widget's font, not from TabFont, so setting TabFont alone leaves
// the active tab's font as it was.
QFont ctlTabs::TabFontActive() const
{
    if (m_tabFontActive)
        return *m_tabFontActive;
    QFont active = font();
    active.setBold(!active.bold());
    return active;
}

void ctlTabs::setTabFontActive(const QFont& value)
{
    m_tabFontActive = value;
    changed();
}

bool ctlTabs::themeInEffect() const
{
    return m_themed && style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

tabstrip::Metrics ctlTabs::metrics() const
{
    return {m_style, tabs(), m_tabsWidth, m_tabsHeight, width(), height()};
}

QSize ctlTabs::sizeHint() const
{
    // With the default two tabs of 70 by 20 the minimums win (142 and 60 give 200 by 120); five
    // tabs ask for a width of 352.
    return {std::max(200, tabs() * m_tabsWidth + 2), std::max(120, m_tabsHeight * 3)};
}

// ---- events ----

void ctlTabs::paintEvent(QPaintEvent*)
{
    const TabStripLook look{metrics(), themeInEffect(), m_selected, m_hot, m_useFocusRect && hasFocus(),
                            m_captionAlignment, m_captions, TabColor(), TabColorActive(), TextColor(),
                            TextColorActive(), TabFont(), TabFontActive()};
    QPainter painter(this);
    TabStripPainter(*this, look, painter).paint();
}

void ctlTabs::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitChildren();
}

void ctlTabs::fitChildren()
{
    if (!m_fitContainers)
        return;
    // All child widgets get this same rectangle, 8 pixels inside the panel, so they lie on top of
    // one another. Child windows such as dialogs keep their own geometry.
    const QRect inner = panel().adjusted(8, 8, -8, -8);
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            w->setGeometry(inner);
}

void ctlTabs::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // When ChildAdded arrives the child may still be under construction, so the fit waits until it
    // is polished.
    if (event->type() == QEvent::ChildPolished)
        fitChildren();
}

void ctlTabs::mousePressEvent(QMouseEvent* event)
{
    const int hit = tabAt(event->position().toPoint());
    if (hit >= 1)
        setSelectedTab(hit);
}

void ctlTabs::setHot(int index)
{
    // Mouse moves come in a stream; only a change of tab costs a repaint.
    if (index == m_hot)
        return;
    m_hot = index;
    if (index >= 1)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void ctlTabs::mouseMoveEvent(QMouseEvent* event)
{
    setHot(tabAt(event->position().toPoint()));
}

void ctlTabs::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No moves arrive once the pointer is outside, so the highlight must be cleared here.
    setHot(-1);
}

void ctlTabs::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // There is no wrap-around: on tab 1 this assigns 0, the selection stays 1, and TabClick(1,
        // 0) is emitted.
        setSelectedTab(m_selected - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        setSelectedTab(m_selected + 1);
        break;
    default:
        // The base class ignores the key, which lets it travel on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void ctlTabs::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus rectangle depends on hasFocus(), so gaining or losing focus needs a repaint.
    update();
}

void ctlTabs::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

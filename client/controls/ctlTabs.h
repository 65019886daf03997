// The owner-drawn tab strip: a row (or column) of equal tabs along one edge and a raised panel filling
// the rest. It keeps which tab is selected and raises TabClick whenever SelectedTab is assigned (by the
// owner, a mouse press or an arrow key); it shows or hides no pages itself. Drawn with QPainter, or with
// the application style's tab shapes when Themed is on and the style has a theme. Main thread only.
#pragma once

#include "client/controls/TabStripGeometry.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <optional>

class ctlTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 32767;
    static constexpr int kMaxTabSize = 4096;

    explicit ctlTabs(QWidget* parent = nullptr);

    // Number of tabs, limited to 1..32767. Lowering it below the selected tab selects the new last tab
    // and raises TabClick.
    int tabs() const { return m_captions.size(); }
    void setTabs(int count);
    // Stored limited to 1..tabs; TabClick reports the value as assigned.
    int SelectedTab() const { return m_selected; }
    void setSelectedTab(int value);
    // 1 <= index <= tabs; other indexes read as "" and are not written.
    QString Caption(int index) const;
    void setCaption(int index, const QString& text);

    // Pixels, limited to 1..4096 (tabs of no size would all lie on one another).
    int TabsWidth() const { return m_tabsWidth; }
    void setTabsWidth(int value);
    int TabsHeight() const { return m_tabsHeight; }
    void setTabsHeight(int value);
    // 0..7 and 0..8; a value outside is ignored (the previous one stays).
    int Style() const { return m_style; }
    using QWidget::setStyle;
    void setStyle(int value);
    int CaptionAlignment() const { return m_captionAlignment; }
    void setCaptionAlignment(int value);

    bool UseFocusRect() const { return m_useFocusRect; }
    void setUseFocusRect(bool value);
    bool Themed() const { return m_themed; }
    void setThemed(bool value);
    bool FitContainers() const { return m_fitContainers; }
    void setFitContainers(bool value);

    // Colours read back resolved; an invalid colour returns to the system colour (button shadow, button
    // face, 3D highlight, button text), which follows the application palette.
    QColor TabColor() const;
    void setTabColor(const QColor& color);
    QColor TabColorActive() const;
    void setTabColorActive(const QColor& color);
    QColor TextColor() const;
    void setTextColor(const QColor& color);
    QColor TextColorActive() const;
    void setTextColorActive(const QColor& color);
    // Until set: the widget's font, and that font with bold inverted.
    QFont TabFont() const;
    void setTabFont(const QFont& font);
    QFont TabFontActive() const;
    void setTabFontActive(const QFont& font);

    // The tab under the mouse, or -1.
    int hotTab() const { return m_hot; }
    // Whether Themed drawing is in effect: the application style has a theme (the plain "windows" style
    // is the classic look itself).
    bool themeInEffect() const;
    tabstrip::Metrics metrics() const;
    QRect panel() const { return tabstrip::panelRect(metrics()); }
    int tabAt(QPoint p) const { return tabstrip::hitTest(metrics(), p); }

    QSize sizeHint() const override;

signals:
    void TabClick(int OldTab, int NewTab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void changed();
    void fitChildren();
    void setHot(int index);

    QStringList m_captions;
    int m_selected = 1;
    int m_tabsWidth = 70;
    int m_tabsHeight = 20;
    int m_style = 0;
    int m_captionAlignment = 4;
    bool m_useFocusRect = false;
    bool m_themed = true;
    bool m_fitContainers = false;
    QColor m_tabColor;
    QColor m_tabColorActive;
    QColor m_textColor;
    QColor m_textColorActive;
    std::optional<QFont> m_tabFont;
    std::optional<QFont> m_tabFontActive;
    int m_hot = -1;
};

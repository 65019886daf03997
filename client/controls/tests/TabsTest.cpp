// The tab strip: tab boxes of every style, captions of every alignment, hit testing on shared borders,
// TabClick for mouse, keys, owner assignments and a lowered tab count, and the selected tab's colour.
#include "client/controls/ctlTabs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>

#include <memory>
#include <QTest>

namespace {

// Gives the old and the new tab of event i. The event must exist, which is why the tests assert
// the count before they call this.
QList<int> clickArgs(const QSignalSpy& spy, int i)
{
    return {spy.at(i).at(0).toInt(), spy.at(i).at(1).toInt()};
}

// Three tabs of 80 x 25 on a 400 x 200 strip, as the main window has them.
struct MainWindowTabs {
    ctlTabs tabs;
    MainWindowTabs()
    {
        tabs.setTabs(3);
        tabs.setCaption(1, QStringLiteral("En bruto"));
        tabs.setCaption(2, QStringLiteral("Tabla"));
        tabs.setCaption(3, QStringLiteral("Diagrama"));
        tabs.setTabsWidth(80);
        tabs.setTabsHeight(25);
        tabs.resize(400, 200);
    }
};

}  // namespace

TEST(TabStripGeometry, TabBoxesOfEveryStyle)
{
    // Boxes are W + 1 by H + 1, so neighbours overlap in one border line. Because of that extra
    // pixel, strips aligned right or at the bottom start one earlier: style 1 has tab 1 at 400 -
    // 210 - 1 = 189 and tab 3 at 329, whose 71 pixels end exactly at 400. Styles 0 to 3 take H
    // from the panel's height, 4 to 7 stack the tabs and take W from its width.
    struct Case {
        int style;
        int index;
        QRect box;  // left, top, width + 1, height + 1
        QRect panel;
    };
    // W 70, H 20, 3 tabs, control 400 x 300
    const Case cases[] = {
        {0, 1, QRect(0, 0, 71, 21), QRect(0, 20, 400, 280)},
        {0, 3, QRect(140, 0, 71, 21), QRect(0, 20, 400, 280)},
        {1, 1, QRect(400 - 210 - 1, 0, 71, 21), QRect(0, 20, 400, 280)},
        {1, 3, QRect(400 - 210 + 140 - 1, 0, 71, 21), QRect(0, 20, 400, 280)},
        {2, 2, QRect(70, 300 - 20 - 1, 71, 21), QRect(0, 0, 400, 280)},
        {3, 3, QRect(329, 279, 71, 21), QRect(0, 0, 400, 280)},
        {4, 2, QRect(0, 20, 71, 21), QRect(70, 0, 330, 300)},
        {5, 3, QRect(400 - 70 - 1, 40, 71, 21), QRect(0, 0, 330, 300)},
        {6, 1, QRect(0, 300 - 60 - 1, 71, 21), QRect(70, 0, 330, 300)},
        {7, 3, QRect(329, 279, 71, 21), QRect(0, 0, 330, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " tab " << c.index);
        const tabstrip::Metrics m{c.style, 3, 70, 20, 400, 300};
        EXPECT_EQ(tabstrip::tabBox(m, c.index).rect(), c.box);
        EXPECT_EQ(tabstrip::panelRect(m), c.panel);
    }
}

TEST(TabStripGeometry, CaptionPositionsOfEveryAlignment)
{
    // The last two members are right and bottom, not a size: 10 + 80 + 1 = 91 and 20 + 25 + 1 =
    // 46.
    const tabstrip::TabBox box{10, 20, 91, 46};  // W 80, H 25
    const qreal w = 30, h = 12;
    const qreal xs[] = {13, 10 + 40.5 - 15 - 1, 91 - 30 - 4};
    const qreal ys[] = {22, 20 + 13 - 6 - 1, 46 - 12 - 2};
    for (int alignment = 0; alignment < 9; ++alignment) {
        SCOPED_TRACE(alignment);
        // The remainder picks the column and the quotient the row. Alignment 5 is column 2, row 1,
        // so x = 91 - 30 - 4 = 57 and y = 20 + 13 - 6 - 1 = 26.
        EXPECT_EQ(tabstrip::captionPosition(alignment, box, w, h), QPointF(xs[alignment % 3], ys[alignment / 3]));
    }
}

TEST(Tabs, ClickOnASharedBorderSelectsTheLowerTab)
{
    // Both edges count as inside a tab, so x 80 and 81 lie in tabs 1 and 2 at once. The lower
    // number wins, and tab 2 begins to answer at 82.
    struct Case {
        int style;
        QPoint point;
        int expected;
    };
    // Tab 1 spans 0..81 and tab 2 80..161 (x); with style 4, tab 1 spans 0..26 and tab 2 25..51 (y).
    const Case cases[] = {
        {0, QPoint(79, 10), 1}, {0, QPoint(80, 10), 1}, {0, QPoint(81, 10), 1}, {0, QPoint(82, 10), 2},
        {0, QPoint(161, 10), 2}, {0, QPoint(162, 10), 3}, {4, QPoint(10, 25), 1}, {4, QPoint(10, 26), 1},
        {4, QPoint(10, 27), 2}, {0, QPoint(300, 10), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " at " << c.point.x() << "," << c.point.y());
        MainWindowTabs w;
        w.tabs.setStyle(c.style);
        // Tab 3 is selected before the spy exists, so only the click is counted and 3 is the old
        // tab it reports. The point at x 162 hits tab 3 itself and gives 3, 3.
        w.tabs.setSelectedTab(3);
        QSignalSpy clicks(&w.tabs, &ctlTabs::TabClick);
        QTest::mouseClick(&w.tabs, Qt::LeftButton, {}, c.point);
        if (c.expected < 0) {
            EXPECT_EQ(clicks.count(), 0);
            EXPECT_EQ(w.tabs.SelectedTab(), 3);
        } else {
            ASSERT_EQ(clicks.count(), 1);
            EXPECT_EQ(clickArgs(clicks, 0), (QList<int>{3, c.expected}));
            EXPECT_EQ(w.tabs.SelectedTab(), c.expected);
        }
    }
}

TEST(Tabs, ClickingTheSelectedTabRaisesTabClickAgain)
{
    MainWindowTabs w;
    w.tabs.setSelectedTab(2);
    QSignalSpy clicks(&w.tabs, &ctlTabs::TabClick);
    QTest::mouseClick(&w.tabs, Qt::LeftButton, {}, QPoint(120, 10));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clickArgs(clicks, 0), (QList<int>{2, 2}));
}

TEST(Tabs, ArrowKeysReportTheAssignedValueAtBothEnds)
{
    // newTab is the number the event reports, the start plus or minus one before any limit;
    // selected is what remains afterwards. Right on tab 3 reports 3, 4 and leaves tab 3 selected.
    struct Case {
        const char* name;
        int start;
        Qt::Key key;
        int newTab;
        int selected;
    };
    const Case cases[] = {
        {"Left on the first tab", 1, Qt::Key_Left, 0, 1},
        {"Up on the first tab", 1, Qt::Key_Up, 0, 1},
        {"Right on the last tab", 3, Qt::Key_Right, 4, 3},
        {"Down on the last tab", 3, Qt::Key_Down, 4, 3},
        {"Right in the middle", 2, Qt::Key_Right, 3, 3},
        {"Left in the middle", 2, Qt::Key_Left, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowTabs w;
        w.tabs.setSelectedTab(c.start);
        QSignalSpy clicks(&w.tabs, &ctlTabs::TabClick);
        QTest::keyClick(&w.tabs, c.key);
        ASSERT_EQ(clicks.count(), 1);
        EXPECT_EQ(clickArgs(clicks, 0), (QList<int>{c.start, c.newTab}));
        EXPECT_EQ(w.tabs.SelectedTab(), c.selected);
    }
}

TEST(Tabs, OwnerAssignmentsAndALoweredTabCount)
{
    MainWindowTabs w;
    QSignalSpy clicks(&w.tabs, &ctlTabs::TabClick);
    w.tabs.setSelectedTab(3);
    // The event carries 9 as assigned, but the selection is limited to 3, so the next event starts
    // from 3.
    w.tabs.setSelectedTab(9);
    EXPECT_EQ(w.tabs.SelectedTab(), 3);
    w.tabs.setSelectedTab(-2);
    EXPECT_EQ(w.tabs.SelectedTab(), 1);
    w.tabs.setSelectedTab(3);
    // Lowering the count below the selected tab moves the selection to the last tab left and
    // raises an event for it, here 3, 2.
    w.tabs.setTabs(2);
    EXPECT_EQ(w.tabs.SelectedTab(), 2);
    w.tabs.setTabs(1);
    w.tabs.setTabs(5);  // raising selects nothing new
    // A wrong count has to stop the test here, since the loop below uses the spy's count to index
    // the six expected pairs.
    ASSERT_EQ(clicks.count(), 6);
    const QList<QList<int>> expected = {{1, 3}, {3, 9}, {3, -2}, {1, 3}, {3, 2}, {2, 1}};
    for (int i = 0; i < clicks.count(); ++i)
        EXPECT_EQ(clickArgs(clicks, i), expected.at(i)) << "event " << i;
    EXPECT_EQ(w.tabs.Caption(2), QStringLiteral("Tab 2"));  // removed captions went with their tabs
    EXPECT_EQ(w.tabs.Caption(5), QStringLiteral("Tab 5"));
}

TEST(Tabs, ValuesOutOfRangeAreLimitedOrIgnored)
{
    MainWindowTabs w;
    // An unknown style or alignment is ignored and the former value stays, while sizes and counts
    // are moved to the nearest limit.
    w.tabs.setStyle(9);
    EXPECT_EQ(w.tabs.Style(), 0);
    w.tabs.setStyle(-1);
    EXPECT_EQ(w.tabs.Style(), 0);
    w.tabs.setCaptionAlignment(9);
    EXPECT_EQ(w.tabs.CaptionAlignment(), 4);
    w.tabs.setTabsWidth(-20);
    EXPECT_EQ(w.tabs.TabsWidth(), 1);
    w.tabs.setTabsHeight(1 << 30);
    EXPECT_EQ(w.tabs.TabsHeight(), ctlTabs::kMaxTabSize);
    w.tabs.setTabs(0);
    EXPECT_EQ(w.tabs.tabs(), 1);
    w.tabs.setTabs(100000);
    EXPECT_EQ(w.tabs.tabs(), ctlTabs::kMaxTabs);
    w.tabs.setCaption(0, QStringLiteral("x"));
    EXPECT_EQ(w.tabs.Caption(0), QString());
    // Painting and hit testing with such values must still work.
    EXPECT_FALSE(w.tabs.grab().isNull());
    // Hit testing goes by the tab box, not the control's area: y 300 lies below the 200 pixel high
    // control but inside the very tall tab 1, and y 5000 lies beyond that tab too.
    EXPECT_EQ(w.tabs.tabAt(QPoint(0, 300)), 1);
    EXPECT_EQ(w.tabs.tabAt(QPoint(0, 5000)), -1);
}

TEST(Tabs, SelectedTabIsFilledWithTabColorActive)
{
    for (int style = 0; style < tabstrip::kStyleCount; ++style) {
        SCOPED_TRACE(style);
        MainWindowTabs w;
        // With the theme off, the two colours set below are what gets painted.
        w.tabs.setThemed(false);
        w.tabs.setStyle(style);
        w.tabs.setTabColor(QColor(0, 0, 200));
        w.tabs.setTabColorActive(QColor(250, 200, 0));
        w.tabs.setSelectedTab(2);
        const QImage image = w.tabs.grab().toImage();
        const QRect selected = tabstrip::tabBox(w.tabs.metrics(), 2).rect();
        const QRect other = tabstrip::tabBox(w.tabs.metrics(), 3).rect();
        // Sample below the caption's band: the bottom-right inside of each tab, away from edges and text.
        const QPoint inSelected = selected.bottomRight() - QPoint(4, 3);
        const QPoint inOther = other.bottomRight() - QPoint(4, 3);
        EXPECT_EQ(image.pixelColor(inSelected), QColor(250, 200, 0));
        EXPECT_EQ(image.pixelColor(inOther), QColor(0, 0, 200));
        EXPECT_EQ(image.pixelColor(w.tabs.panel().center()), QColor(250, 200, 0));
    }
}

TEST(Tabs, ThemedDrawingMarksTheHotTab)
{
    // Declared before the widget so that it is destroyed after it: QWidget::setStyle() does not
    // take ownership, and the widget must not be left with a deleted style.
    std::unique_ptr<QStyle> classic(QStyleFactory::create(QStringLiteral("windows")));
    ASSERT_TRUE(classic);
    MainWindowTabs w;
    w.tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.tabs));
    // x 200 falls in tab 3, which begins at 160. The second move, to y 100, is below the 25 pixel
    // strip, so no tab is hot.
    QTest::mouseMove(&w.tabs, QPoint(200, 10));
    EXPECT_EQ(w.tabs.hotTab(), 3);
    EXPECT_EQ(w.tabs.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&w.tabs, QPoint(200, 100));
    EXPECT_EQ(w.tabs.hotTab(), -1);
    EXPECT_TRUE(w.tabs.themeInEffect());
    EXPECT_FALSE(w.tabs.grab().isNull());
    // The plain "windows" style is the classic look itself: Themed then draws classic.
    w.tabs.setStyle(classic.get());
    EXPECT_FALSE(w.tabs.themeInEffect());
}

TEST(Tabs, FitContainersFillsThePanel)
{
    MainWindowTabs w;
    // Declared after the strip, so it is destroyed first and leaves its parent's child list. The
    // other way round, the parent would delete an object on the stack.
    QWidget page(&w.tabs);
    w.tabs.setFitContainers(true);
    // The page lies 8 pixels inside the panel on all sides, here at 8, 33 with 384 x 159. With
    // style 5 the tabs take 80 from the width instead, leaving 304 x 184.
    EXPECT_EQ(page.geometry(), QRect(8, 25 + 8, 400 - 16, 200 - 25 - 16));
    w.tabs.setStyle(5);
    EXPECT_EQ(page.geometry(), QRect(8, 8, 400 - 80 - 16, 200 - 16));
}

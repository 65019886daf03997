// The splitter: the limits as a table, the layout of the two named siblings, dragging with and without
// live update (and the bar's colour meanwhile), Escape during a drag, and what a resize preserves.
#include "client/controls/ctlSplitter.h"

#include "client/controls/Twips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <cmath>

namespace {

// A 600 x 400 container with "log" and "fr" and the main window's splitter over all of it
// (9000 x 6000 twips).
struct Fixture {
    // The container owns the three widgets below. It is declared first because the constructor
    // hands its address to them as their parent, and destroying it deletes them.
    QWidget container;
    QWidget* log;
    QWidget* fr;
    ctlSplitter* split;

    explicit Fixture(bool mainWindowSettings = true)
        : log(new QWidget(&container)), fr(new QWidget(&container)), split(new ctlSplitter(&container))
    {
        container.resize(600, 400);
        log->setObjectName(QStringLiteral("log"));
        fr->setObjectName(QStringLiteral("fr"));
        split->setGeometry(0, 0, 600, 400);
        if (mainWindowSettings) {
            split->setChild1(QStringLiteral("log"));
            split->setChild2(QStringLiteral("fr"));
            split->setOrientation(0);
            split->setMaintain(0);
            // The position set on the next line is the one that stays. The ratio alone would give
            // 0.25 * 9000 - 37.5 = 2212.5 twips, but the bar starts at 2307 twips, which at 15
            // twips a pixel is 153.8, rounded to 154.
            split->setRatioFromTop(0.25f);
            split->setSplitterPos(2307);
            split->setMinSize1(1500);
            split->setMaxSizeAppliesTo(1);
        }
        // Shown, so that resizes reach the splitter at once as they do in the running window.
        container.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&container));
    }

    // Mouse events as the bar receives them while it holds the mouse: relative to where it is now, at a
    // position along the split axis.
    void mouse(QEvent::Type type, int splitterAt, Qt::MouseButtons held)
    {
        // The bar's place is read afresh for each event, because a live drag moves the bar between
        // events. With the bar at 154, press(156) arrives as local x 2; once it has moved to 118,
        // moveTo(10) arrives as local x -108.
        QWidget* bar = split->bar();
        const QPoint local =
            split->Orientation() == 1 ? QPoint(10, splitterAt - bar->y()) : QPoint(splitterAt - bar->x(), 10);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(local), QPointF(bar->mapToGlobal(local)), button, held, Qt::NoModifier);
        // Sending straight to the bar skips hit testing, so positions outside the window, such as
        // -50, still arrive as they would with the mouse grabbed. The event is handled before the
        // call returns, so a test can check the result on its next line.
        QApplication::sendEvent(bar, &event);
    }
    void press(int x) { mouse(QEvent::MouseButtonPress, x, Qt::LeftButton); }
    void moveTo(int x) { mouse(QEvent::MouseMove, x, Qt::LeftButton); }
    void release(int x) { mouse(QEvent::MouseButtonRelease, x, Qt::NoButton); }
    int barX() const { return split->bar()->x(); }
};

}  // namespace

TEST(SplitterLimits, RequestedPositionsLandWithinTheLimits)
{
    // Positions and sizes are twips. The largest position that leaves Child2 its minimum is total
    // - size - min2, here 3000 - 75 - 255 = 2670. A maximum for Child2 acts as a lower bound: 3000
    // - 75 - 1200 = 1725. MinSize1 wins a conflict: with two minimums of 600 in 1000, Child2's
    // would allow only 325, yet the result is 600.
    struct Case {
        const char* name;
        int total, size, p, min1, min2, maxSize, appliesTo;
        int expected;
    };
    const Case cases[] = {
        {"inside the limits", 3000, 75, 1000, 255, 255, 0, 0, 1000},
        {"negative goes to MinSize1", 3000, 75, -40, 255, 255, 0, 0, 255},
        {"at MinSize1", 3000, 75, 255, 255, 255, 0, 0, 255},
        {"beyond the end leaves MinSize2", 3000, 75, 5000, 255, 255, 0, 0, 2670},
        {"exactly leaving MinSize2", 3000, 75, 2670, 255, 255, 0, 0, 2670},
        {"one past leaving MinSize2", 3000, 75, 2671, 255, 255, 0, 0, 2670},
        {"MaxSize of Child1", 3000, 75, 2000, 255, 255, 1200, 0, 1200},
        {"MaxSize of Child2", 3000, 75, 500, 255, 255, 1200, 1, 1725},
        {"MaxSize 0 for Child2 is no limit", 3000, 75, 500, 255, 255, 0, 1, 500},
        {"MaxSize for an unknown child is no limit", 3000, 75, 500, 255, 255, 1200, 2, 500},
        {"MinSize1 1500 stops a drag to the left", 9000, 75, 100, 1500, 255, 0, 1, 1500},
        {"closed left pane sits at the edge", 9000, 75, 0, 0, 255, 0, 1, 0},
        {"narrower than the bar gives MinSize1", 50, 75, 30, 255, 255, 0, 0, 255},
        {"as wide as the bar gives MinSize1", 75, 75, 30, 10, 10, 0, 0, 10},
        {"MinSize1 larger than the whole", 3000, 75, 1000, 5000, 255, 0, 0, 5000},
        {"both minimums overlap", 1000, 75, 500, 600, 600, 0, 0, 600},
        {"largest request does not wrap", 3000, 75, INT_MAX, 255, 255, 0, 0, 2670},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The braces fill Limits by position, so the order must match its members. Two swapped
        // ints would still compile and test something else.
        const splitter::Limits limits{c.total, c.size, c.min1, c.min2, c.maxSize, c.appliesTo};
        EXPECT_EQ(splitter::limitPosition(c.p, limits), c.expected);
    }
}

TEST(SplitterLimits, RatioAndPositionAreInverse)
{
    // The ratio is measured at the middle of the bar, so half its size is added (2212 + 37.5 =
    // 2249.5) and subtracted again on the way back. A total of 0 gives 0 instead of a division, a
    // middle past the end gives 1, and ratio 0 gives 0 rather than -37.5.
    EXPECT_FLOAT_EQ(splitter::ratioFromPosition(2212, 9000, 75), 2249.5f / 9000.0f);
    EXPECT_EQ(splitter::positionFromRatio(2249.5f / 9000.0f, 9000, 75), 2212);
    EXPECT_EQ(splitter::ratioFromPosition(100, 0, 75), 0.0f);
    EXPECT_EQ(splitter::ratioFromPosition(20000, 9000, 75), 1.0f);
    EXPECT_EQ(splitter::positionFromRatio(0.0f, 9000, 75), 0);
}

TEST(Splitter, LaysOutTheNamedSiblings)
{
    Fixture f;
    QSignalSpy resized(f.split, &ctlSplitter::Resize);
    f.split->setSplitterPos(3000);  // 200 px
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(f.split->CurrSplitterPos(), 3000);
    EXPECT_EQ(f.log->geometry(), QRect(0, 0, 200, 400));
    EXPECT_EQ(f.split->bar()->geometry(), QRect(200, 0, 5, 400));
    EXPECT_EQ(f.fr->geometry(), QRect(205, 0, 395, 400));
    EXPECT_FLOAT_EQ(f.split->RatioFromTop(), 3037.5f / 9000.0f);

    // The position of 3000 twips survives the turn and is now measured from the top: 200 pixels, 5
    // for the bar, and 400 - 205 = 195 for the second pane.
    f.split->setOrientation(1);
    EXPECT_EQ(f.log->geometry(), QRect(0, 0, 600, 200));
    EXPECT_EQ(f.fr->geometry(), QRect(0, 205, 600, 195));

    // Layout passes that stop early still raise Resize and leave the children alone.
    resized.clear();
    f.split->setOrientation(2);
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(f.fr->geometry(), QRect(0, 205, 600, 195));
    f.split->setOrientation(0);
    f.split->setChild2(QStringLiteral("missing"));
    // Counted since clear(): orientation 2, orientation 0 and the new Child2 name ran one layout
    // pass each.
    EXPECT_EQ(resized.count(), 3);
    f.split->setSplitterPos(4500);
    EXPECT_EQ(f.barX(), 300);
    EXPECT_EQ(f.log->width(), 200);  // a missing Child2 ends the pass before anything moves
    // A missing Child1 does not end the pass as a missing Child2 does: the second pane is placed
    // at 300 + 5 = 305, while the former first pane keeps its width.
    f.split->setChild1(QStringLiteral("missing"));
    f.split->setChild2(QStringLiteral("fr"));
    EXPECT_EQ(f.log->width(), 200);
    EXPECT_EQ(f.fr->x(), 305);
}

TEST(Splitter, DragStopsAtMinSize1AndStoresThePosition)
{
    Fixture f;
    EXPECT_EQ(f.barX(), 154);  // 2307 twips
    QSignalSpy resized(f.split, &ctlSplitter::Resize);
    // The bar is grabbed 2 pixels in from its edge and the drag keeps that offset. From 156 to 120
    // is 36 pixels or 540 twips, which gives 1767 twips, or 117.8 pixels, rounded to 118.
    f.press(156);
    f.moveTo(120);
    EXPECT_EQ(f.split->CurrSplitterPos(), 2307 - 36 * 15);
    EXPECT_EQ(f.log->width(), 118);  // children follow at once
    f.moveTo(10);
    EXPECT_EQ(f.split->CurrSplitterPos(), 1500);
    EXPECT_EQ(f.log->width(), 100);
    EXPECT_EQ(f.split->SplitterPos(), 2307);  // stored only when the button comes up
    f.release(10);
    EXPECT_EQ(f.split->SplitterPos(), 1500);
    EXPECT_FLOAT_EQ(f.split->RatioFromTop(), 1537.5f / 9000.0f);
    EXPECT_GE(resized.count(), 3);
}

TEST(Splitter, HorizontalBarDragsUpAndDown)
{
    Fixture f;
    f.split->setOrientation(1);
    f.split->setMinSize1(600);
    f.split->setSplitterPos(3000);  // 200 px from the top of 400
    f.press(202);
    f.moveTo(102);
    EXPECT_EQ(f.log->geometry(), QRect(0, 0, 600, 100));
    EXPECT_EQ(f.split->bar()->y(), 100);
    f.moveTo(-50);  // stops at MinSize1
    EXPECT_EQ(f.log->height(), 40);
    // The limit is 6000 - 75 - 255 = 5670 twips, or 378 pixels; the 5 pixels of the bar put the
    // lower pane at 383.
    f.moveTo(1000);  // and leaves MinSize2 (255 twips = 17 px) below
    f.release(1000);
    EXPECT_EQ(f.split->SplitterPos(), 6000 - 255 - 75);
    EXPECT_EQ(f.fr->geometry(), QRect(0, 383, 600, 17));
}

TEST(Splitter, ClosedLeftPaneCannotBeDragged)
{
    Fixture f;
    const int savedPos = f.split->SplitterPos();
    const int savedMin = f.split->MinSize1();
    // MinSize1 is lowered as well, because a limit of 1500 would hold the bar at 100 pixels.
    f.split->setMinSize1(0);
    f.split->setSplitterPos(0);
    f.split->setAllowResize(false);
    f.log->hide();
    EXPECT_EQ(f.barX(), 0);
    EXPECT_EQ(f.fr->geometry(), QRect(5, 0, 595, 400));
    // The press lands on the 5 pixel bar, so it is AllowResize and not a miss that keeps the pane
    // closed.
    f.press(2);
    f.moveTo(300);
    f.release(300);
    EXPECT_EQ(f.barX(), 0);
    EXPECT_EQ(f.split->SplitterPos(), 0);

    f.split->setSplitterPos(savedPos);
    f.split->setMinSize1(savedMin);
    f.split->setAllowResize(true);
    f.log->show();
    EXPECT_EQ(f.barX(), 154);
    EXPECT_EQ(f.log->width(), 154);
}

TEST(Splitter, ResizeKeepsPositionOrRatio)
{
    struct Case {
        const char* name;
        int maintain;
        int logWidthAfter;
    };
    // From 600 px with the bar at 3000 twips (200 px) to 900 px.
    const Case cases[] = {
        {"Maintain 0 keeps the left pane's width", 0, 200},
        // ratio (3000 + 37.5) / 9000, at 13500 twips: 4556.25 - 37.5 = 4518.75 -> 4519 -> 301 px
        {"Maintain 1 grows both panes in proportion", 1, 301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.split->setMaintain(c.maintain);
        f.split->setSplitterPos(3000);
        QSignalSpy resized(f.split, &ctlSplitter::Resize);
        f.split->resize(900, 400);
        EXPECT_EQ(resized.count(), 1);
        EXPECT_EQ(f.log->width(), c.logWidthAfter);
        EXPECT_EQ(f.fr->geometry().right(), 899);
        // The ratio follows the new width in both modes; with Maintain 0 it falls to 3037.5 /
        // 13500 = 0.225. With Maintain 1 the position is rounded from 4518.75 to 4519, which
        // shifts the quotient by about 0.00002, hence the tolerance.
        EXPECT_NEAR(f.split->RatioFromTop(),
                    (f.split->SplitterPos() + 37.5) / 13500.0, 1e-4);
    }
}

TEST(Splitter, SmallControlsUseMinSizeAuxAndMinSize1)
{
    Fixture f;
    f.split->setMinSizeAux(0);
    f.split->resize(3, 400);  // 45 twips, thinner than the bar
    EXPECT_EQ(f.split->CurrSplitterPos(), 1500);
    f.split->setMinSizeAux(20000);  // laid out as if 20000 twips wide
    f.split->setMinSize1(0);
    // The limit now comes from MinSizeAux: 20000 - 75 - 255 = 19670, so 10000 passes unchanged
    // although the control is still 3 pixels wide.
    f.split->setSplitterPos(10000);
    EXPECT_EQ(f.split->CurrSplitterPos(), 10000);
    EXPECT_EQ(f.fr->width(), twips::toPixels(255));  // at least MinSize2 wide

    f.split->setSplitterSize(-3);
    EXPECT_EQ(f.split->SplitterSize(), 0);
    f.split->setMinSize1(-10);
    EXPECT_EQ(f.split->MinSize1(), 0);
    f.split->setSplitterPos(-50);
    EXPECT_EQ(f.split->SplitterPos(), 0);
    f.split->setRatioFromTop(7.0f);
    EXPECT_EQ(f.split->RatioFromTop(), 1.0f);
    // NaN is ignored and the former ratio stays, whereas 7 was limited to 1.
    f.split->setRatioFromTop(std::nanf(""));
    EXPECT_EQ(f.split->RatioFromTop(), 1.0f);
}

TEST(Splitter, EscapeDuringALiveDragPutsEverythingBack)
{
    Fixture f;
    f.split->setSplitterPos(3000);
    const QRect log = f.log->geometry(), fr = f.fr->geometry(), bar = f.split->bar()->geometry();
    f.press(202);
    f.moveTo(400);
    EXPECT_NE(f.log->geometry(), log);
    // The drag ends without storing anything, so SplitterPos is still 3000 after the later move
    // and release.
    QTest::keyClick(f.split->bar(), Qt::Key_Escape);
    EXPECT_FALSE(f.split->isDragging());
    EXPECT_EQ(f.log->geometry(), log);
    EXPECT_EQ(f.fr->geometry(), fr);
    EXPECT_EQ(f.split->bar()->geometry(), bar);
    f.moveTo(450);  // the button is still down, but the drag is over
    f.release(450);
    EXPECT_EQ(f.split->bar()->geometry(), bar);
    EXPECT_EQ(f.split->SplitterPos(), 3000);
}

TEST(Splitter, WithoutLiveUpdateOnlyTheDarkBarMoves)
{
    Fixture f;
    f.split->setLiveUpdate(false);
    f.split->setSplitterPos(3000);
    const QColor face = f.container.palette().color(QPalette::Button);
    const QRect log = f.log->geometry();
    // The whole container is rendered and sampled, so the colour is the one that shows once panes
    // and bar are drawn over each other. The bar's place is looked up at each call, which lets the
    // lambda follow it.
    auto barCentre = [&] {
        const QImage image = f.container.grab().toImage();
        return image.pixelColor(f.split->bar()->geometry().center());
    };
    EXPECT_EQ(barCentre(), face);

    f.press(202);
    f.moveTo(302);
    EXPECT_EQ(f.barX(), 300);
    EXPECT_EQ(f.log->geometry(), log);
    EXPECT_EQ(barCentre(), QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(f.split->bar()->frameShape(), QFrame::Panel);

    // The release does what a live drag spreads over its moves: the panes are laid out at 300
    // pixels, and 300 * 15 = 4500 twips are stored.
    f.release(302);
    EXPECT_EQ(f.log->width(), 300);
    EXPECT_EQ(f.split->SplitterPos(), 4500);
    EXPECT_EQ(barCentre(), face);
    EXPECT_EQ(f.split->bar()->frameShape(), QFrame::NoFrame);

    // Escape restores the look too.
    f.split->setSplitterColor(QColor(200, 0, 0));
    f.press(302);
    f.moveTo(150);
    EXPECT_EQ(barCentre(), QColor(200, 0, 0));
    QTest::keyClick(f.split->bar(), Qt::Key_Escape);
    EXPECT_EQ(f.barX(), 300);
    EXPECT_EQ(barCentre(), face);
}

TEST(Splitter, OnlyTheBarTakesTheMouse)
{
    Fixture f;
    // Raising puts the splitter above both panes for certain. childAt() must still find the panes
    // through it, and the bar only within its 5 pixels, here 154 to 158.
    f.split->raise();
    EXPECT_EQ(f.container.childAt(QPoint(50, 50)), f.log);
    EXPECT_EQ(f.container.childAt(QPoint(400, 50)), f.fr);
    EXPECT_EQ(f.container.childAt(QPoint(156, 50)), f.split->bar());
}

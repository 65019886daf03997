#include "client/diagram/DiagramArtwork.h"
#include "client/diagram/DiagramStyle.h"
#include "client/diagram/widgets/DiagramTools.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/diagram/tests/DiagramTestLogs.h"
#include "client/diagram/tests/ReferenceDrawPic.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>

#include <map>

#include <gtest/gtest.h>

namespace {

struct ShownView {
    QWidget window;
    DiagramView* view;
    bool selected = true;

    ShownView()
    {
        window.resize(640, 480);
        view = new DiagramView(&window);
        view->setGeometry(0, 0, 640, 480);
        view->setSelectedPredicate([this] { return selected; });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->watchWheelOf(&window);
    }
};

void wheel(QWidget& window, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           Qt::MouseButtons buttons = Qt::NoButton, QPointF at = QPointF(100, 100))
{
    QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, delta), buttons, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.windowHandle(), &event);
}

TEST(DiagramView, ZoomStepsStopPastTheLimits)
{
    ShownView s;
    DiagramView& v = *s.view;
    v.setFontSize(35.75);
    v.zoomInStep();
    EXPECT_DOUBLE_EQ(v.fontSize(), 36.25);
    v.zoomInStep();
    EXPECT_DOUBLE_EQ(v.fontSize(), 36.25);
    v.setFontSize(35.75);
    v.WheelMove(false);
    EXPECT_DOUBLE_EQ(v.fontSize(), 36);
    v.setFontSize(4.25);
    v.zoomOutStep();
    EXPECT_DOUBLE_EQ(v.fontSize(), 3.75);
    v.zoomOutStep();
    EXPECT_DOUBLE_EQ(v.fontSize(), 3.75);
    v.setFontSize(4.25);
    v.WheelMove(true);
    EXPECT_DOUBLE_EQ(v.fontSize(), 4);
}

TEST(DiagramView, WheelNotchesOverTheWindowZoomWithNothingHeld)
{
    ShownView s;
    DiagramView& v = *s.view;
    const double start = v.fontSize();
    wheel(s.window, 120);
    EXPECT_DOUBLE_EQ(v.fontSize(), start + 0.5);
    wheel(s.window, -120);
    EXPECT_DOUBLE_EQ(v.fontSize(), start);
    for (int i = 0; i < 3; ++i)
        wheel(s.window, -40);   // a smooth wheel: three small steps make one notch
    EXPECT_DOUBLE_EQ(v.fontSize(), start - 0.5);
    wheel(s.window, 120, Qt::ControlModifier);
    wheel(s.window, 120, Qt::NoModifier, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(v.fontSize(), start - 0.5);

    // With another tab in front the size changes, the picture does not until the next drawing.
    s.selected = false;
    const QImage before = v.picture();
    wheel(s.window, 120);
    EXPECT_DOUBLE_EQ(v.fontSize(), start);
    EXPECT_EQ(v.picture(), before);
    v.setSnapshot(generatedLog(5));
    v.chooseDiagramMode(1);
    v.setShowBandWidth(true);
    EXPECT_EQ(v.picture(), before);
    s.selected = true;
    v.DrawPic();
    EXPECT_NE(v.picture(), before);
}

TEST(DiagramView, DraggingDownTurnsTheRingAndContinuesFromThere)
{
    ShownView s;
    DiagramView& v = *s.view;
    v.setSnapshot(generatedLog(4));
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    EXPECT_TRUE(v.Dragging());
    EXPECT_TRUE(v.tmrDraw()->isActive());
    QTest::mouseMove(&v, QPoint(350, 257));
    EXPECT_NEAR(v.DiagramRotation(), 1.57, 1e-6);
    const QImage before = v.picture();
    QTRY_VERIFY(v.picture() != before);   // the draw timer follows
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(350, 257));
    EXPECT_FALSE(v.Dragging());
    EXPECT_FALSE(v.tmrDraw()->isActive());
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(10, 300));
    QTest::mouseMove(&v, QPoint(10, 200));
    EXPECT_NEAR(v.DiagramRotation(), 0.57, 1e-6);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(10, 200));

    // The cursors: own 32 by 32 pictures with the hot spot at 15, 8.
    EXPECT_EQ(v.cursor().pixmap().size(), QSize(32, 32));
    EXPECT_EQ(v.cursor().hotSpot(), QPoint(15, 8));
}

TEST(DiagramView, ModeAndBandwidthMenuItemsAndButtonsAgree)
{
    ShownView s;
    DiagramView& v = *s.view;
    v.mDiagramMode(1)->trigger();
    v.mDiagramMode(1)->trigger();
    EXPECT_EQ(v.DiagramMode(), 1);
    EXPECT_TRUE(v.mDiagramMode(1)->isChecked());
    EXPECT_FALSE(v.mDiagramMode(0)->isChecked());
    EXPECT_TRUE(v.sel(1)->isVisible());
    QTest::mouseClick(v.tool(1), Qt::LeftButton);
    EXPECT_EQ(v.DiagramMode(), 0);
    EXPECT_FALSE(v.sel(1)->isVisible());
    QTest::mouseClick(v.tool(1), Qt::LeftButton);
    QTest::mouseClick(v.tool(1), Qt::LeftButton);
    EXPECT_EQ(v.DiagramMode(), 0);
    EXPECT_TRUE(v.mDiagramMode(0)->isChecked());

    QTest::mouseClick(v.tool(0), Qt::LeftButton);
    EXPECT_TRUE(v.showBandWidth());
    EXPECT_TRUE(v.mShowBandWidth()->isChecked());
    EXPECT_TRUE(v.sel(0)->isVisible());
    v.mShowBandWidth()->trigger();
    EXPECT_FALSE(v.showBandWidth());
    EXPECT_FALSE(v.sel(0)->isVisible());
    EXPECT_EQ(v.mShowBandWidth()->text(), QStringLiteral("Mostrar ancho de banda (en diagrama)"));
    EXPECT_EQ(v.mDiagramMode(1)->text(), QStringLiteral("Diagrama extendido (información geográfica)"));
    EXPECT_EQ(v.tool(2)->toolTip(), QStringLiteral("Aumentar diagrama"));
}

TEST(DiagramView, ZoomButtonsRepeatWhileHeldAndFollowTheRightEdge)
{
    ShownView s;
    DiagramView& v = *s.view;
    EXPECT_EQ(v.tool(3)->geometry(), QRect(640 - 8 - 16, 16, 16, 16));
    EXPECT_EQ(v.tool(2)->x(), 640 - 8 - 16 - 8 - 16);
    s.view->resize(500, 400);
    EXPECT_EQ(v.tool(3)->x(), 500 - 8 - 16);
    EXPECT_EQ(v.tool(0)->pos(), QPoint(16, 16));

    const double start = v.fontSize();
    QTest::mousePress(v.tool(2), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(v.fontSize(), start + 0.5);
    EXPECT_TRUE(v.tmrZoom(0)->isActive());
    QTRY_VERIFY(v.fontSize() >= start + 1.5);
    QTest::mouseRelease(v.tool(2), Qt::LeftButton);
    EXPECT_FALSE(v.tmrZoom(0)->isActive());
    // With its timer stopped nothing can zoom further; a tick already queued is handled here.
    const double held = v.fontSize();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(v.fontSize(), held);

    // The hover frame sits around the button under the mouse and leaves over the diagram.
    QTest::mouseMove(v.tool(3), QPoint(5, 5));
    EXPECT_TRUE(v.ssel()->isVisible());
    EXPECT_EQ(v.ssel()->pos(), v.tool(3)->pos() - QPoint(5, 4));
    QTest::mouseMove(&v, QPoint(200, 200));
    EXPECT_FALSE(v.ssel()->isVisible());
}

TEST(DiagramView, PictureIsTheReferenceDrawingAndBoxesAnswerClicksAndToolTips)
{
    ShownView s;
    DiagramView& v = *s.view;
    TestGeoData geo;
    v.setGeolocation(&geo.geo, &geo.flags);
    v.chooseDiagramMode(1);
    v.setShowBandWidth(true);
    v.setDiagramRotation(0.25);
    const QByteArray text = logLine("203.0.113.7", "/index.html", "2048") + "\r\n" + logLine("10.0.0.1", "/a", "10")
        + "\r\n" + logLine("203.0.113.7", "/b", "1024");
    v.setSnapshot(LogSnapshot::fromText(text));
    v.DrawPic();

    diagram::Sources sources;
    sources.snapshot = v.snapshot();
    sources.geo = &geo.geo;
    sources.flags = &geo.flags;
    sources.serverPicture = diagram::serverPicture();
    diagram::Options options;
    options.DiagramMode = 1;
    options.showBandWidth = true;
    options.DiagramRotation = 0.25;
    QImage reference(v.size(), QImage::Format_ARGB32_Premultiplied);
    ReferenceDrawPic(reference, sources, options);
    EXPECT_EQ(v.picture(), reference);

    // Find a point of the first visitor's box.
    QPoint inside;
    for (int y = 0; y < v.height() && inside.isNull(); y += 3)
        for (int x = v.width() / 2; x < v.width() && inside.isNull(); x += 3)
            if (v.visitorAt(QPoint(x, y)) == QLatin1String("203.0.113.7"))
                inside = QPoint(x, y);
    ASSERT_FALSE(inside.isNull());
    const QString tip = v.visitorToolTip(inside);
    EXPECT_TRUE(tip.contains(QLatin1String("2 peticiones"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QLatin1String("3 KB"))) << tip.toStdString();

    QSignalSpy clicked(&v, &DiagramView::visitorDoubleClicked);
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, inside);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), QStringLiteral("203.0.113.7"));
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(2, v.height() - 2));
    EXPECT_EQ(clicked.size(), 1);
}

// The first point (scanning rows below the tools) on a visitor's box, or a null point.
QPoint pointOnABox(const DiagramView& v)
{
    for (int y = 40; y < v.height(); y += 3)
        for (int x = 0; x < v.width(); x += 3)
            if (!v.visitorAt(QPoint(x, y)).isEmpty())
                return QPoint(x, y);
    return {};
}

// Ctrl+wheel scales around the pointer (the box under it stays under it and answers a double-click
// there), the right button pans by whole pixels (the picture moves unchanged), and the zoom button or
// Ctrl+0 restore the view; the plain wheel still changes only the font size.
TEST(DiagramView, CtrlWheelScalesAroundThePointerRightButtonPansAndResetRestores)
{
    ShownView s;
    DiagramView& v = *s.view;
    v.setSnapshot(generatedLog(3));
    v.DrawPic();
    const QImage start = v.picture();
    EXPECT_EQ(v.zoomLevel()->text(), QStringLiteral("Zoom 100 %"));

    const QPoint at = pointOnABox(v) + QPoint(4, 4);
    const QString target = v.visitorAt(at);
    ASSERT_FALSE(target.isEmpty());
    const double fontSize = v.fontSize();
    wheel(s.window, 120, Qt::ControlModifier, Qt::NoButton, v.mapTo(&s.window, QPointF(at)));
    wheel(s.window, 120, Qt::ControlModifier, Qt::NoButton, v.mapTo(&s.window, QPointF(at)));
    EXPECT_DOUBLE_EQ(v.viewScale(), 1.5625);
    EXPECT_DOUBLE_EQ(v.fontSize(), fontSize);
    EXPECT_EQ(v.zoomLevel()->text(), QStringLiteral("Zoom 156 %"));
    EXPECT_EQ(v.visitorAt(at), target);
    QSignalSpy clicked(&v, &DiagramView::visitorDoubleClicked);
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), target);
    // Scaled up, the box covers more of the view than it did.
    auto boxArea = [&v, &target] {
        int n = 0;
        for (int y = 0; y < v.height(); y += 2)
            for (int x = 0; x < v.width(); x += 2)
                n += v.visitorAt(QPoint(x, y)) == target ? 1 : 0;
        return n;
    };
    const int scaledArea = boxArea();
    for (int i = 0; i < 40; ++i)
        wheel(s.window, -120, Qt::ControlModifier, Qt::NoButton, QPointF(320, 240));
    EXPECT_DOUBLE_EQ(v.viewScale(), DiagramView::kMinViewScale);
    EXPECT_LT(boxArea() * 10, scaledArea);

    QTest::keyClick(&v, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v.viewScale(), 1);
    EXPECT_EQ(v.viewOffset(), QPoint());
    EXPECT_EQ(v.picture(), start);

    QTest::mousePress(&v, Qt::RightButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseMove(&v, QPoint(330, 280));
    QTest::mouseRelease(&v, Qt::RightButton, Qt::NoModifier, QPoint(330, 280));
    EXPECT_EQ(v.viewOffset(), QPoint(30, -20));
    EXPECT_DOUBLE_EQ(v.DiagramRotation(), 0);
    const QRect kept(0, 20, v.width() - 30, v.height() - 20);
    EXPECT_EQ(v.picture().copy(kept.translated(30, -20)), start.copy(kept));
    EXPECT_EQ(v.visitorAt(at + QPoint(30, -20)), target);
    QTest::mousePress(&v, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseMove(&v, QPoint(290, 300));
    QTest::mouseRelease(&v, Qt::MiddleButton, Qt::NoModifier, QPoint(290, 300));
    EXPECT_EQ(v.viewOffset(), QPoint(20, -20));

    QTest::mouseClick(v.zoomLevel(), Qt::LeftButton);
    EXPECT_EQ(v.viewOffset(), QPoint());
    EXPECT_EQ(v.picture(), start);

    // A touchpad pinch scales around its point too.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(at),
                              QPointF(at), v.mapToGlobal(QPointF(at)), 0.5, QPointF());
    QCoreApplication::sendEvent(&v, &pinch);
    EXPECT_DOUBLE_EQ(v.viewScale(), 1.5);
    EXPECT_EQ(v.visitorAt(at), target);
    QTest::keyClick(&v, Qt::Key_Home);
    EXPECT_EQ(v.picture(), start);
}

// A direction override in a path can not make the picture read "/bidi-exe.png": it shows as its escape.
TEST(DiagramView, InvisibleCharactersInPathsShowAsEscapes)
{
    ShownView s;
    DiagramView& v = *s.view;
    v.setSnapshot(LogSnapshot::fromText(logLine("203.0.113.7", "/bidi-\xe2\x80\xaegnp.exe", "200") + "\r\n"
                                        + logLine("203.0.113.7", "/z\xe2\x80\x8bw\xef\xbb\xbf", "4")));
    v.DrawPic();
    EXPECT_EQ(v.shownPaths(0), (QStringList{QStringLiteral("/bidi-\\u202egnp.exe"), QStringLiteral("/z\\u200bw\\ufeff")}));
    EXPECT_TRUE(v.shownPaths(1).isEmpty());
}

} // namespace

namespace {

// A point of each box the picture shows, by address.
std::map<QString, QPoint> boxPoints(const DiagramView& v)
{
    std::map<QString, QPoint> points;
    for (int y = 0; y < v.height(); y += 3)
        for (int x = 0; x < v.width(); x += 3)
            points.emplace(v.visitorAt(QPoint(x, y)), QPoint(x, y));
    points.erase(QString());
    return points;
}

} // namespace

// A busy live log: while the pointer is over the picture, updates take no box away from under it
// and a double-click picks the box aimed at; newer visitors come in when the pointer leaves.
TEST(DiagramView, BoxesHoldStillUnderThePointer)
{
    ShownView s;
    DiagramView& v = *s.view;
    v.setGeometry(0, 0, 560, 480);   // room beside it for the pointer to leave to
    QByteArray text = generatedLogText(300);
    v.setSnapshot(LogSnapshot::fromText(text));
    v.DrawPic();
    ASSERT_GT(v.hiddenVisitors(), 0);

    // Aim at the box of the least recently active visitor shown: the first to give way to newcomers.
    const auto shown = boxPoints(v);
    QString aimed;
    QPoint at;
    for (int i = 0; i < 300 && aimed.isEmpty(); ++i) {
        const QString address = QString::fromLatin1(visitorAddress(i));
        if (shown.count(address)) {
            aimed = address;
            at = shown.at(address);
        }
    }
    ASSERT_FALSE(aimed.isEmpty());
    // Through the window, as the pointer reaches a widget.
    QWindow* window = s.window.windowHandle();
    QTest::mouseMove(window, v.mapTo(&s.window, at));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.underMouse(); }));

    for (int n = 0; n < 40; ++n)
        text += "\r\n" + logLine("192.0.2." + QByteArray::number(n), "/new", "10");
    v.setSnapshot(LogSnapshot::fromText(text));
    v.DrawPic();
    EXPECT_EQ(v.visitorAt(at), aimed);
    // A drawing left as it was (nothing shown changed) still answers the pointer.
    v.DrawPic();
    EXPECT_EQ(v.visitorAt(at), aimed);
    QSignalSpy clicked(&v, &DiagramView::visitorDoubleClicked);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, v.mapTo(&s.window, at));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), aimed);

    // Leaving applies what waited: the newest visitor is shown.
    QTest::mouseMove(window, QPoint(600, 240));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.underMouse(); }));
    const auto after = boxPoints(v);
    EXPECT_EQ(after.count(QStringLiteral("192.0.2.39")), 1u);
}

// The window asks for a drawing on every log update: one that changes nothing the picture shows
// leaves it as it is, one that changes a shown visitor's requests paints it anew.
TEST(DiagramView, RedrawsOnlyWhenWhatIsShownChanged)
{
    ShownView s;
    DiagramView& v = *s.view;
    v.setGeometry(0, 0, 560, 480);
    QByteArray text = generatedLogText(300);
    for (int n = 0; n < 9; ++n)
        text += "\r\n" + logLine("192.0.2.2", "/p" + QByteArray::number(n), "10");
    text += "\r\n" + logLine("192.0.2.1", "/first", "10");
    // The window's own index, kept up to date as the log grows.
    LogIndex index;
    index.update(LogSnapshot::fromText(text));
    v.setIndex(&index);
    v.setSnapshot(index.snapshot());
    v.DrawPic();
    ASSERT_GT(v.hiddenVisitors(), 0);
    const auto shown = boxPoints(v);
    ASSERT_EQ(shown.count(QStringLiteral("192.0.2.1")), 1u);
    ASSERT_EQ(shown.count(QStringLiteral("192.0.2.2")), 1u);
    QByteArray hidden;
    for (int i = 0; i < 300 && hidden.isEmpty(); ++i)
        if (!shown.count(QString::fromLatin1(visitorAddress(i))))
            hidden = visitorAddress(i);
    ASSERT_FALSE(hidden.isEmpty());
    const QImage before = v.picture();
    int draws = v.drawCount();

    auto update = [&](const QByteArray& line) {
        text += "\r\n" + line;
        index.update(LogSnapshot::fromText(text));
        v.setSnapshot(index.snapshot());
        v.DrawPic();
    };
    v.DrawPic();
    EXPECT_EQ(v.drawCount(), draws) << "the same log again";
    // A shown visitor past its eight kept requests, still among the most recent.
    update(logLine("192.0.2.2", "/p9", "10"));
    update(logLine("192.0.2.2", "/p10", "10"));
    EXPECT_EQ(v.drawCount(), draws) << "the shown requests did not change";

    // While the pointer is over the picture nobody gives way: a hidden visitor's line changes nothing.
    QWindow* window = s.window.windowHandle();
    QTest::mouseMove(window, v.mapTo(&s.window, shown.at(QStringLiteral("192.0.2.1"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.underMouse(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.expandedVisitor() >= 0; }));
    draws = v.drawCount();
    const QImage held = v.picture();   // the visitor under the pointer is drawn whole on a crowded log
    update(logLine(hidden, "/again", "10"));
    EXPECT_EQ(v.drawCount(), draws) << "a hidden visitor's line";
    EXPECT_EQ(v.picture(), held);

    // A shown visitor's new request is painted.
    update(logLine("192.0.2.1", "/second", "10"));
    EXPECT_EQ(v.drawCount(), draws + 1);
    EXPECT_NE(v.picture(), held);
    // So is another option.
    v.setFontSize(v.fontSize() + 1);
    EXPECT_EQ(v.drawCount(), draws + 2);
}


// A busy site in the window: small boxes; the pointer over one draws that visitor whole (its requests
// shown) and over the others; a click keeps it so when the pointer leaves, a click beside the boxes
// lets go.
TEST(DiagramView, CrowdedPictureShowsTheVisitorUnderThePointerWhole)
{
    ShownView s;
    DiagramView& v = *s.view;
    v.setGeometry(0, 0, 560, 480);
    v.setSnapshot(LogSnapshot::fromText(generatedLogText(700)));
    v.DrawPic();
    ASSERT_TRUE(v.drewCompact());
    ASSERT_GT(v.drawnExtents().size(), 20u);
    const QRectF small = v.drawnExtents().front();
    const QPoint at = small.center().toPoint();
    const QString address = v.visitorAt(at);
    ASSERT_FALSE(address.isEmpty());

    QWindow* window = s.window.windowHandle();
    const int draws = v.drawCount();
    QTest::mouseMove(window, v.mapTo(&s.window, at));
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.expandedVisitor() >= 0; }));
    EXPECT_GT(v.drawCount(), draws);
    EXPECT_EQ(v.visitorAt(at), address);
    EXPECT_GT(v.drawnExtents().front().height(), 2 * small.height()) << "drawn whole, requests and all";
    EXPECT_TRUE(QRectF(0, 0, 560, 480).contains(v.drawnExtents().front()));

    // A click keeps it; leaving the picture leaves it whole.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, v.mapTo(&s.window, at));
    const qint32 chosen = v.selectedVisitor();
    EXPECT_EQ(chosen, v.expandedVisitor());
    QTest::mouseMove(window, QPoint(600, 240));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.underMouse(); }));
    EXPECT_EQ(v.expandedVisitor(), chosen);

    // A click where no box is lets go.
    const QPoint centre(280, 240);   // the server
    ASSERT_TRUE(v.visitorAt(centre).isEmpty());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, v.mapTo(&s.window, centre));
    EXPECT_EQ(v.selectedVisitor(), -1);
    EXPECT_EQ(v.expandedVisitor(), -1);
}

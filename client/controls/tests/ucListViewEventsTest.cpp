// The list view's events as an owner hears them, from real mouse and key input on the views.
#include "client/controls/tests/QtPrinters.h"
#include "client/controls/ucListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A shown report list with five rows that writes every event into one log, in order.
struct Logged {
    // The control under test. Its signals stay connected for the fixture's whole life, so whatever
    // a test does to it lands in the log.
    ucListView lv;
    // One line of text per event, the name first and then the arguments. Tests compare the whole
    // list when the order matters and look for a single entry when other events may come along.
    QStringList log;

    // Columns come before rows, because the text for column 1 can only be set once that column
    // exists. The mode is 1, the report view, so there is a header above the rows and a cell for
    // each column.
    Logged()
    {
        lv.resize(500, 240);
        lv.Initialize();
        lv.setViewMode(1);
        lv.setFullRowSelect(true);
        lv.ColumnAdd(0, "name", 150);
        lv.ColumnAdd(1, "value", 150);
        for (int i = 0; i < 5; ++i) {
            lv.ItemAdd(i, QStringLiteral("item%1").arg(i), 0, 0);
            lv.setSubItemText(i, 1, QString::number(i));
        }
        // The handlers below each copy this lambda, but it holds a pointer to the fixture, so all
        // of them append to the same log.
        auto note = [this](const QString& text) { log << text; };
        QObject::connect(&lv, &ucListView::Click, [=] { note("Click"); });
        QObject::connect(&lv, &ucListView::DblClick, [=] { note("DblClick"); });
        QObject::connect(&lv, &ucListView::ItemClick, [=](int i) { note(QStringLiteral("ItemClick %1").arg(i)); });
        QObject::connect(&lv, &ucListView::ItemCheck, [=](int i) { note(QStringLiteral("ItemCheck %1").arg(i)); });
        QObject::connect(&lv, &ucListView::ColumnClick, [=](int c) { note(QStringLiteral("ColumnClick %1").arg(c)); });
        QObject::connect(&lv, &ucListView::ColumnRightClick,
                         [=](int c) { note(QStringLiteral("ColumnRightClick %1").arg(c)); });
        QObject::connect(&lv, &ucListView::KeyDown,
                         [=](int k, int s) { note(QStringLiteral("KeyDown %1 %2").arg(k).arg(s)); });
        QObject::connect(&lv, &ucListView::KeyPress, [=](int k) { note(QStringLiteral("KeyPress %1").arg(k)); });
        QObject::connect(&lv, &ucListView::KeyUp, [=](int k, int s) { note(QStringLiteral("KeyUp %1 %2").arg(k).arg(s)); });
        // The coordinates arrive as doubles, and arg() prints a whole one without a decimal point.
        // 3375.0 is logged as 3375 and so matches an expected text built from integers.
        QObject::connect(&lv, &ucListView::MouseDown, [=](int b, int s, double x, double y) {
            note(QStringLiteral("MouseDown %1 %2 %3 %4").arg(b).arg(s).arg(x).arg(y));
        });
        QObject::connect(&lv, &ucListView::MouseUp, [=](int b, int s, double x, double y) {
            note(QStringLiteral("MouseUp %1 %2 %3 %4").arg(b).arg(s).arg(x).arg(y));
        });
        QObject::connect(&lv, &ucListView::MouseMove, [=](int b, int s, double x, double y) {
            note(QStringLiteral("MouseMove %1 %2 %3 %4").arg(b).arg(s).arg(x).arg(y));
        });
        QObject::connect(&lv, &ucListView::MouseEnter, [=] { note("MouseEnter"); });
        QObject::connect(&lv, &ucListView::MouseLeave, [=] { note("MouseLeave"); });
        QObject::connect(&lv, &ucListView::Resize, [=] { note("Resize"); });
        lv.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&lv));
        // Filling, showing and exposing the list may raise events of their own, such as Resize.
        // Clearing only after the window is exposed leaves a test with nothing but what its own
        // input caused.
        log.clear();
    }
    // Asked for again on each call instead of being kept, since a change of view mode can put
    // another view in its place.
    QAbstractItemView* view() const { return lv.GetHWND(); }
    QWidget* rows() const { return view()->viewport(); }
    // The result is in viewport coordinates, which is what QTest expects when the event goes to
    // rows(). Positions reported by the list need inList() on top.
    QPoint cellCenter(int item, int subItem) const
    {
        return view()->visualRect(view()->model()->index(item, subItem)).center();
    }
    // Where a viewport point is in the list's coordinates (the header is part of the list).
    QPoint inList(QPoint viewportPoint) const { return viewportPoint + rows()->pos(); }
};

// Fixes the order of one click: ItemClick belongs to the press, so it comes before MouseUp, and
// Click closes the sequence. Positions are in the list's own coordinates and in the chosen scale,
// for the events as well as for ItemHitTest.
TEST(ucListViewEvents, ClickSequenceAndPositionsInScaleUnits)
{
    Logged t;
    t.lv.setScaleMode(1);   // twips
    // A cell in the second column. With full row select on, it counts as a hit on row 3 just as
    // the first column would.
    const QPoint at = t.cellCenter(3, 1);
    const QPoint list = t.inList(at);
    QTest::mouseClick(t.rows(), Qt::LeftButton, Qt::ShiftModifier, at);
    // One pixel is 15 twips, so a click at pixel (225, 100) of the list is expected as "3375
    // 1500".
    const QString pos = QStringLiteral("%1 %2").arg(list.x() * 15).arg(list.y() * 15);
    EXPECT_EQ(t.log, QStringList({"MouseDown 1 1 " + pos, "ItemClick 3", "MouseUp 1 1 " + pos, "Click"}));
    EXPECT_EQ(t.lv.ItemHitTest(list.x() * 15, list.y() * 15), 3);
    EXPECT_EQ(t.lv.ItemHitTest(list.x() * 15, 2 * 15), -1);   // on the header
    // One pixel to the left of the list, which is no row.
    EXPECT_EQ(t.lv.ItemHitTest(-15, 0), -1);

    t.log.clear();
    // mouseDClick sends ordinary presses and releases along with the double click, so only the
    // number of DblClick entries is checked and not the whole log.
    QTest::mouseDClick(t.rows(), Qt::RightButton, {}, t.cellCenter(1, 0));
    EXPECT_EQ(t.log.count("DblClick"), 1) << t.log.join(" | ").toStdString();
}

TEST(ucListViewEvents, EnterMoveLeave)
{
    Logged t;
    const QPoint a = t.cellCenter(0, 0);
    const QPoint b = t.cellCenter(1, 0);
    // Sent as they come from the window system (which would drop a move to the same point itself).
    auto moveTo = [&](QPoint p, Qt::MouseButtons held = Qt::NoButton) {
        // The local position is what the viewport sees; the global one is worked out from it so
        // that the two agree. The changed button is none, as for every move, and the held ones
        // travel separately.
        QMouseEvent move(QEvent::MouseMove, p, t.rows()->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
        // sendEvent delivers before it returns, so the log is up to date after each call without
        // running the event loop.
        QApplication::sendEvent(t.rows(), &move);
    };
    QEvent leave(QEvent::Leave);
    // No Enter event is sent in this test: the first move is what makes the list report
    // MouseEnter, followed by the move itself.
    moveTo(a);
    // Two buttons are held, yet the expected entry carries the single number 2.
    moveTo(b, Qt::RightButton | Qt::MiddleButton);
    // The held buttons differ from the event before and only the point is the same, which shows
    // that the point alone decides whether this is a move.
    moveTo(b);   // no move: nothing
    QApplication::sendEvent(t.rows(), &leave);
    QApplication::sendEvent(t.rows(), &leave);   // already out: nothing
    moveTo(b);   // the same point as before leaving is news again
    auto move = [&](int button, QPoint p) {
        return QStringLiteral("MouseMove %1 0 %2 %3").arg(button).arg(t.inList(p).x()).arg(t.inList(p).y());
    };
    EXPECT_EQ(t.log, QStringList({"MouseEnter", move(0, a), move(2, b), "MouseLeave", "MouseEnter", move(0, b)}));
}

TEST(ucListViewEvents, Keys)
{
    struct Case {
        const char* name;
        // Zero means that the case uses the key instead; the loop below branches on it.
        char character;   // typed as this character, or else as `key`
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    };
    // KeyDown and KeyUp carry a key code and a modifier mask (1 for shift, 4 for alt), while
    // KeyPress carries the character: typing "a" gives 65 down but 97 pressed. A modifier counts
    // itself on its own way down ("16 1") and no longer on its way up ("16 0"). F5 and the arrow
    // produce no character and so no KeyPress.
    const Case cases[] = {
        {"letter", 'a', {}, {}, {"KeyDown 65 0", "KeyPress 97", "KeyUp 65 0"}},
        {"capital", 'A', {}, Qt::ShiftModifier,
         {"KeyDown 16 1", "KeyDown 65 1", "KeyPress 65", "KeyUp 65 1", "KeyUp 16 0"}},
        {"function key with alt", 0, Qt::Key_F5, Qt::AltModifier,
         {"KeyDown 18 4", "KeyDown 116 4", "KeyUp 116 4", "KeyUp 18 0"}},
        {"arrow moves the selection", 0, Qt::Key_Down, {}, {"KeyDown 40 0", "ItemClick 1", "KeyUp 40 0"}},
        {"space clicks the focused row", 0, Qt::Key_Space, {},
         {"KeyDown 32 0", "KeyPress 32", "ItemClick 0", "KeyUp 32 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case puts the focus back on row 0, the first row added. The arrow
        // case (to row 1) and the space case (on row 0) depend on that.
        Logged t;
        t.view()->setFocus();
        // Cleared after taking the focus, so that only the key itself is judged.
        t.log.clear();
        if (c.character)
            QTest::keyClick(t.view(), c.character, c.modifiers);
        else
            QTest::keyClick(t.view(), c.key, c.modifiers);
        EXPECT_EQ(t.log, c.expected);
    }
}

TEST(ucListViewEvents, HeaderClicksAndResize)
{
    Logged t;
    // Mode 1 is backed by a table view, and its header is needed to aim at column buttons.
    auto* table = qobject_cast<QTableView*>(t.view());
    ASSERT_NE(table, nullptr);
    QWidget* header = table->horizontalHeader()->viewport();
    // Both columns are 150 wide, so x = 200 falls in column 1 (150 to 299), 20 in column 0, and
    // 400 lies beyond the last edge at 300.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(200, header->height() / 2));
    QTest::mouseClick(header, Qt::RightButton, {}, QPoint(20, header->height() / 2));
    QTest::mouseClick(header, Qt::RightButton, {}, QPoint(400, header->height() / 2));   // past the columns
    t.lv.resize(450, 200);
    // The right click beyond the columns leaves no entry. Nothing runs the event loop between the
    // resize and these checks, so both the event and the view's new geometry must be in place when
    // resize() returns.
    EXPECT_EQ(t.log, QStringList({"ColumnClick 1", "ColumnRightClick 0", "Resize"}));
    EXPECT_EQ(t.view()->geometry(), t.lv.contentsRect());
}

TEST(ucListViewEvents, CheckBoxesByMouseKeyAndCall)
{
    Logged t;
    t.lv.setCheckBoxes(true);
    const QRect cell = t.view()->visualRect(t.view()->model()->index(2, 0));
    // Eight pixels in from the cell's left edge at mid-height, which lands on the check box and
    // not on the text.
    QTest::mouseClick(t.rows(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
    EXPECT_TRUE(t.lv.ItemChecked(2));
    // The click raises its mouse events too, so the log is searched instead of compared whole.
    EXPECT_TRUE(t.log.contains("ItemCheck 2"));
    t.log.clear();
    t.view()->setFocus();
    // The click above also moved the focus to row 2, so space acts on that row and clears the
    // check it has just received.
    QTest::keyClick(t.view(), Qt::Key_Space);
    EXPECT_FALSE(t.lv.ItemChecked(2)) << t.log.join(" | ").toStdString();
    EXPECT_TRUE(t.log.contains("ItemCheck 2"));
    t.log.clear();
    t.lv.setItemChecked(4, true);
    t.lv.setItemChecked(4, true);   // no change: no event
    EXPECT_EQ(t.log, QStringList({"ItemCheck 4"}));
}

TEST(ucListViewEvents, LabelEditing)
{
    // What the owner answers before and after the edit, the key that ends it, and what should be
    // left in the row and in the owner's hands.
    struct Case {
        const char* name;
        bool cancelBefore;
        bool cancelAfter;
        Qt::Key endKey;
        QString expectedText;
        QStringList expectedAfter;   // the NewString of each AfterLabelEdit
    };
    // The second case shows that the owner is given the new text even when it then refuses it and
    // the row keeps "item1". Escape still raises AfterLabelEdit once, while an edit refused
    // beforehand raises none.
    const Case cases[] = {
        {"accepted", false, false, Qt::Key_Return, "renamed", {"renamed"}},
        {"refused by the owner afterwards", false, true, Qt::Key_Return, "item1", {"renamed"}},
        {"escape", false, false, Qt::Key_Escape, "item1", {""}},
        {"refused before it starts", true, false, Qt::Key_Return, "item1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Logged t;
        t.lv.setLabelEdit(true);
        QStringList after;
        // The cancel flag is passed by reference and the handler runs inside the emit, so the list
        // can read the owner's answer as soon as the signal returns.
        QObject::connect(&t.lv, &ucListView::BeforeLabelEdit, [&](bool& cancel) { cancel = c.cancelBefore; });
        QObject::connect(&t.lv, &ucListView::AfterLabelEdit, [&](bool& cancel, const QString& text) {
            after << text;
            cancel = c.cancelAfter;
        });
        t.view()->setFocus();
        // F2 edits the focused row, so the focus has to be moved from row 0 first.
        t.lv.setItemFocused(1, true);
        QTest::keyClick(t.view(), Qt::Key_F2);
        // The editor is a line edit that takes the keyboard focus when it opens. The cast gives
        // null when no edit has begun.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (c.cancelBefore) {
            EXPECT_EQ(editor, nullptr);
        } else {
            ASSERT_NE(editor, nullptr);
            // Makes the typed text replace "item1" completely, whatever part of it the editor had
            // selected by itself.
            editor->selectAll();
            QTest::keyClicks(editor, "renamed");
            QTest::keyClick(editor, c.endKey);
            QTRY_VERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));   // the edit ends after the key
        }
        EXPECT_EQ(t.lv.ItemText(1), c.expectedText);
        EXPECT_EQ(after, c.expectedAfter);
    }
}

}  // namespace

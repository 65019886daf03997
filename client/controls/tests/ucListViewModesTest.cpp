// The icon and list modes, image lists, the background picture and finding rows.
#include "client/controls/tests/QtPrinters.h"
#include "client/controls/ucListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A shown list with two columns of 120 pixels and as many rows as asked for. Row i reads "item"
// and its number, then the bare number, so a row can be recognised by its text. With 0 rows the
// test adds its own. view() asks the list each time, because the tests switch modes and with them
// the view.
struct Shown {
    ucListView lv;
    explicit Shown(int rows)
    {
        lv.resize(400, 240);
        lv.Initialize();
        lv.ColumnAdd(0, "name", 120);
        lv.ColumnAdd(1, "value", 120);
        for (int i = 0; i < rows; ++i) {
            lv.ItemAdd(i, QStringLiteral("item%1").arg(i), 0, 0);
            lv.setSubItemText(i, 1, QString::number(i));
        }
        lv.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&lv));
    }
    QAbstractItemView* view() const { return lv.GetHWND(); }
    // In viewport coordinates, the same as the pixels of a grabbed viewport, so a rectangle from
    // here can index such an image directly.
    QRect itemRect(int item, int subItem = 0) const
    {
        return view()->visualRect(view()->model()->index(item, subItem));
    }
    QPoint inList(QPoint viewportPoint) const { return viewportPoint + view()->viewport()->pos(); }
};

// The format has no alpha channel, so any transparency in these tests has to come from the mask
// colour given to the list.
QImage solid(QColor color, int side = 16)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

TEST(ucListViewModes, EveryModeShowsTheSameRowsAndSelection)
{
    Shown t(30);
    // Selected once, before the loop. Each mode must then show this row as selected without being
    // told again.
    t.lv.setItemSelected(7, true);
    // Mode 1 comes last, so the run passes through the three list-view modes and ends by going
    // back to the table.
    for (int mode : {0, 2, 3, 1}) {
        SCOPED_TRACE(mode);
        t.lv.setViewMode(mode);
        EXPECT_EQ(t.lv.ViewMode(), mode);
        // Modes 0, 2 and 3 use a QListView and mode 1 does not.
        EXPECT_EQ(qobject_cast<QListView*>(t.view()) != nullptr, mode != 1);
        EXPECT_TRUE(t.view()->isVisible());
        EXPECT_TRUE(t.view()->selectionModel()->isRowSelected(7, {}));
        ASSERT_TRUE(t.lv.ItemEnsureVisible(29));
        // Lets the view finish laying out and scrolling before its rectangles are read.
        QApplication::processEvents();
        const QRect last = t.itemRect(29);
        EXPECT_TRUE(t.view()->viewport()->rect().intersects(last));
        // ItemHitTest takes the list's coordinates, not the viewport's. In report mode the two
        // differ by the height of the header, and skipping the shift would hit a row further up.
        const QPoint at = t.inList(last.center());
        EXPECT_EQ(t.lv.ItemHitTest(at.x(), at.y()), 29);
        EXPECT_EQ(t.lv.SubItemText(29, 1), "29");
    }
}

TEST(ucListViewModes, ImageListsGiveIndexesAndPaintRows)
{
    Shown t(3);
    EXPECT_EQ(t.lv.ImageListSmall_AddBitmap(solid(Qt::red)), -1);   // no list yet
    ASSERT_TRUE(t.lv.InitializeImageListSmall(16, 16));
    // Each image added gets the next index, counted from 0, whether it came as a bitmap or an
    // icon. The rows below refer to these numbers.
    EXPECT_EQ(t.lv.ImageListSmall_AddBitmap(solid(Qt::red)), 0);
    EXPECT_EQ(t.lv.ImageListSmall_AddBitmap(solid(QColor(0, 0, 255), 32)), 1);   // scaled to 16
    QImage masked = solid(QColor(0, 255, 0));
    masked.setPixelColor(0, 0, QColor(255, 0, 255));
    // Only the returned index is checked for this image; no row draws it.
    EXPECT_EQ(t.lv.ImageListSmall_AddBitmap(masked, 0x00FF00FFu), 2);   // magenta is transparent
    EXPECT_EQ(t.lv.ImageListSmall_AddIcon(QIcon(QPixmap::fromImage(solid(Qt::yellow)))), 3);
    EXPECT_EQ(t.lv.ImageListSmall_AddBitmap(QImage()), -1);
    ASSERT_TRUE(t.lv.InitializeImageListHeader());
    // The header has an image list of its own, so its count starts again at 0.
    EXPECT_EQ(t.lv.ImageListHeader_AddIcon(QIcon(QPixmap::fromImage(solid(Qt::cyan)))), 0);

    t.lv.setItemIcon(0, 0);
    t.lv.setItemIcon(1, 1);
    t.lv.setItemIcon(2, 9);   // no such image: none drawn
    t.lv.setSubItemImages(true);
    t.lv.setSubItemIcon(1, 1, 3);
    QApplication::processEvents();
    const QImage image = t.view()->viewport()->grab().toImage();
    // Samples the middle of an icon: it is drawn 2 pixels in from the cell's edge, and 8 more is
    // half of its 16 pixel width. With a cell starting at x = 120 the sample is at 130.
    auto iconPixel = [&](int item, int subItem) {
        const QRect r = t.itemRect(item, subItem);
        return image.pixelColor(r.left() + 2 + 8, r.center().y());
    };
    EXPECT_EQ(iconPixel(0, 0), QColor(Qt::red));
    EXPECT_EQ(iconPixel(1, 0), QColor(0, 0, 255));
    // Index 9 is beyond the four images, so the list's plain background shows where an icon would
    // be.
    EXPECT_EQ(iconPixel(2, 0), t.view()->palette().color(QPalette::Base));
    EXPECT_EQ(iconPixel(1, 1), QColor(Qt::yellow));
}

TEST(ucListViewModes, BackgroundPictureShowsBehindRowsAndTheirColours)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("back.png");
    ASSERT_TRUE(solid(QColor(10, 200, 30), 8).save(path));
    Shown t(2);
    t.lv.setRaiseSubItemPrePaint(true);
    // Colours every cell red, which gives the picture something to compete with. While a picture
    // is set it wins over this colour.
    QObject::connect(&t.lv, &ucListView::OnSubItemPrePaint, [](int, int, quint32& back, quint32&, bool& process) {
        back = 0x000000FFu;
        process = true;
    });
    EXPECT_FALSE(t.lv.BackgroundPictureSet("http://example.com/back.png"));   // nothing is downloaded
    EXPECT_FALSE(t.lv.BackgroundPictureSet(dir.filePath("missing.png")));
    // A file URL is accepted as well as a plain path. The picture is 8 by 8 pixels, yet it has to
    // cover the points sampled below.
    ASSERT_TRUE(t.lv.BackgroundPictureSet(QUrl::fromLocalFile(path).toString()));
    QApplication::processEvents();
    QImage image = t.view()->viewport()->grab().toImage();
    const QRect row = t.itemRect(0, 1);
    // Six pixels in from the right edge of the second column, well away from the single digit at
    // its left.
    EXPECT_EQ(image.pixelColor(row.right() - 6, row.center().y()), QColor(10, 200, 30));   // text background is clear
    EXPECT_EQ(image.pixelColor(5, image.height() - 5), QColor(10, 200, 30));               // below the rows
    ASSERT_TRUE(t.lv.BackgroundPictureSet(""));
    image = t.view()->viewport()->grab().toImage();
    // With the picture gone the handler's colour is back at the same pixel. The value 0x000000FF
    // has its red in the lowest byte, hence (255, 0, 0).
    EXPECT_EQ(image.pixelColor(row.right() - 6, row.center().y()), QColor(255, 0, 0));
}

TEST(ucListViewModes, FindingRowsByTextAndState)
{
    Shown t(0);
    for (const char* name : {"alpha", "Beta", "alphabet", "gamma", "beta"})
        t.lv.ItemAdd(t.lv.Count(), name, 0, 0);
    struct Case {
        const char* text;
        int start;
        int flags;
        int expected;
    };
    // The search begins after the start row, so -1 covers the whole list and starting at 1 skips
    // "Beta" itself to find "beta" at 4. From 4 there is nothing left unless kFindWrap carries on
    // at the top, which leads to 1. "alp" matches only with kFindPartial.
    const Case cases[] = {
        {"beta", -1, ucListView::kFindString, 1},              // case ignored
        {"beta", 1, ucListView::kFindString, 4},               // after the start row
        {"beta", 4, ucListView::kFindString, -1},
        {"beta", 4, ucListView::kFindString | ucListView::kFindWrap, 1},
        {"alp", -1, ucListView::kFindPartial, 0},
        {"alp", 0, ucListView::kFindPartial, 2},
        {"alp", -1, ucListView::kFindString, -1},
        {"gamma", -7, ucListView::kFindString, 3},             // below -1: from the top
        {"gamma", 99, ucListView::kFindString, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.lv.ItemFindText(c.text, c.start, c.flags), c.expected) << c.text << " from " << c.start;

    // Without multiple selection the second selected row would replace the first.
    t.lv.setMultiSelect(true);
    t.lv.setItemSelected(1, true);
    t.lv.setItemSelected(3, true);
    t.lv.setItemGhosted(3, true);
    t.lv.setItemFocused(2, true);
    EXPECT_EQ(t.lv.SelectedCount(), 2);
    EXPECT_EQ(t.lv.ItemFindState(-1, ucListView::kStateSelected), 1);
    EXPECT_EQ(t.lv.ItemFindState(1, ucListView::kStateSelected), 3);
    EXPECT_EQ(t.lv.ItemFindState(3, ucListView::kStateSelected), -1);
    // The flags add up to one condition: row 1 is selected but not ghosted, so only row 3 has
    // both.
    EXPECT_EQ(t.lv.ItemFindState(-1, ucListView::kStateSelected | ucListView::kStateCut), 3);
    EXPECT_EQ(t.lv.ItemFindState(-1, ucListView::kStateFocused), 2);
    EXPECT_EQ(t.lv.ItemFindState(2, ucListView::kStateFocused), -1);
    EXPECT_TRUE(t.lv.ItemRemove(0));
    // The row that was at 1 is now at 0.
    EXPECT_EQ(t.lv.ItemFindState(-1, ucListView::kStateSelected), 0);   // the selection moved with its rows
}

TEST(ucListViewModes, ColumnAutosizeFitsTextsAndHeader)
{
    Shown t(3);
    t.lv.setSubItemText(1, 1, QString(40, 'W'));
    // Measured with the view's own font, so the bounds hold whatever font the platform supplies.
    // The column must hold the text and may add less than 40 pixels around it.
    const int text = t.view()->fontMetrics().horizontalAdvance(QString(40, 'W'));
    ASSERT_TRUE(t.lv.ColumnAutosize(1, ucListView::kAutosizeContents));
    EXPECT_GE(t.lv.ColumnWidth(1), text);
    EXPECT_LT(t.lv.ColumnWidth(1), text + 40);
    // A header much wider than "item0" below it makes the two ways of fitting give different
    // widths.
    ASSERT_TRUE(t.lv.setColumnText(0, QString(30, 'H')));
    ASSERT_TRUE(t.lv.ColumnAutosize(0, ucListView::kAutosizeContents));
    const int contents = t.lv.ColumnWidth(0);
    ASSERT_TRUE(t.lv.ColumnAutosize(0, ucListView::kAutosizeHeader));
    EXPECT_GT(t.lv.ColumnWidth(0), contents);   // the header text is the wider
    // A value that is not one of the autosize constants and not negative is taken as the width
    // itself.
    ASSERT_TRUE(t.lv.ColumnAutosize(0, 77));
    EXPECT_EQ(t.lv.ColumnWidth(0), 77);
    EXPECT_FALSE(t.lv.ColumnAutosize(2, ucListView::kAutosizeContents));   // no such column
}

TEST(ucListViewModes, TrackSelectSelectsTheRowThePointerRestsOn)
{
    Shown t(5);
    t.lv.setTrackSelect(true);
    const QPoint at = t.itemRect(3).center();
    QMouseEvent move(QEvent::MouseMove, at, t.view()->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Delivered at once, without running the event loop, so the next check sees the list before
    // any time has passed.
    QApplication::sendEvent(t.view()->viewport(), &move);
    EXPECT_FALSE(t.lv.ItemSelected(3));
    // The selection comes only after a delay. The macro keeps the event loop running and tries
    // again until it arrives or its time runs out.
    QTRY_VERIFY(t.lv.ItemSelected(3));
}

}  // namespace

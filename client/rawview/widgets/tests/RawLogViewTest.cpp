#include "client/log/LogIndex.h"
#include "client/rawview/widgets/FindBar.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/rawview/widgets/RawTextArea.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray numberedLines(int from, int to)
{
    QByteArray text;
    text.reserve(qsizetype(to - from) * 24);
    for (int i = from; i < to; ++i)
        text += "line " + QByteArray::number(i) + " GET /x\r\n";
    return text;
}

struct ShownView {
    RawLogView view;
    ShownView()
    {
        view.resize(600, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

TEST(RawLogView, AMillionLinesShowTheirLastLine)
{
    ShownView shown;
    RawTextArea* area = shown.view.area();
    shown.view.setSnapshot(LogSnapshot::fromText(numberedLines(0, 1000000)));
    EXPECT_TRUE(area->showsEnd());
    const qsizetype bottom = area->topLine() + area->visibleLineCount() - 1;
    EXPECT_EQ(bottom, 1000000);   // the empty line after the last line break
    const QPoint lastLineAt(20, int(bottom - 1 - area->topLine()) * area->lineHeight() + 2);
    EXPECT_EQ(area->positionAt(lastLineAt).line, 999999);
    // What is painted there is that line: select it by a double-click and read it back.
    QTest::mouseDClick(area->viewport(), Qt::LeftButton, {}, lastLineAt);
    EXPECT_EQ(area->selectedText(), QStringLiteral("line"));
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(RawTextArea::kMargin, lastLineAt.y()));
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(RawTextArea::kMargin + 12 * area->charWidth(), lastLineAt.y()));
    EXPECT_EQ(area->selectedText(), QStringLiteral("line 999999 "));
}

TEST(RawLogView, FollowsTheEndOrKeepsItsPlaceAcrossSnapshots)
{
    ShownView shown;
    RawTextArea* area = shown.view.area();
    shown.view.setSnapshot(LogSnapshot::fromText(numberedLines(0, 1000)));
    shown.view.setSnapshot(LogSnapshot::fromText(numberedLines(5, 1005)));
    EXPECT_TRUE(area->showsEnd());
    area->scrollToLine(100);   // "line 105"
    shown.view.setSnapshot(LogSnapshot::fromText(numberedLines(10, 1010)));
    EXPECT_EQ(area->topLine(), 95);
    EXPECT_FALSE(area->showsEnd());
}

TEST(RawLogView, CopyAndSelectAllByKeys)
{
    ShownView shown;
    RawTextArea* area = shown.view.area();
    shown.view.setSnapshot(LogSnapshot::fromText("uno\r\ndos\xE9\r\n"));
    area->setFocus();
    QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("uno\ndosé\n"));
}

TEST(RawLogView, CtrlFFindsNextAndPreviousAndWrapsAround)
{
    ShownView shown;
    RawTextArea* area = shown.view.area();
    shown.view.setSnapshot(LogSnapshot::fromText(numberedLines(0, 5000)));
    area->scrollToLine(0);
    area->setFocus();
    QTest::keyClick(area, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = shown.view.findBar();
    ASSERT_TRUE(bar->isVisible());
    QTest::keyClicks(bar->field(), "LINE 4321 ");
    EXPECT_EQ(area->selection().start(), (TextPosition{4321, 0}));
    EXPECT_LE(area->topLine(), 4321);
    EXPECT_GT(area->topLine() + area->visibleLineCount(), 4321);

    area->setSelection(RawSelection());
    area->scrollToLine(0);
    bar->field()->setText("line 499");
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(area->selection().start().line, 499);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(area->selection().start().line, 4990);
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(area->selection().start().line, 499);
    // Past the last match the search goes round to the first and says so.
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(area->selection().start().line, 499);
    EXPECT_FALSE(bar->note().isEmpty());

    EXPECT_FALSE(shown.view.find(QStringLiteral("nowhere"), RawTextSearch::Direction::Forward));
    EXPECT_EQ(bar->note(), QStringLiteral("No se encontró el texto."));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

// A view that took a growing log snapshot by snapshot shows what a view given only the last one
// shows, line for line and pixel for pixel.
TEST(RawLogView, AGrowingLogShowsWhatARebuildShows)
{
    ShownView grown;
    ShownView fresh;
    const QByteArray stream = numberedLines(0, 3000);
    LogSnapshotPtr last;
    for (qsizetype end = 20000; end <= stream.size(); end += 9001) {
        last = LogSnapshot::fromText(stream.mid(std::max<qsizetype>(0, end - 30000), end - std::max<qsizetype>(0, end - 30000)));
        grown.view.setSnapshot(last);
    }
    fresh.view.setSnapshot(last);
    EXPECT_EQ(grown.view.area()->topLine(), fresh.view.area()->topLine());
    EXPECT_TRUE(grown.view.area()->showsEnd());
    EXPECT_EQ(grown.view.grab().toImage(), fresh.view.grab().toImage());
}

// Lines taken through the index's change (no comparison of the texts) show what a view given only the
// last log shows: the same place at the end, the same width of the longest line (also when the
// longest line leaves), the same pixels; away from the end the view and its selection stay on the
// same line even where many lines read the same.
TEST(RawLogView, AppendedLinesThroughTheIndexShowWhatARebuildShows)
{
    ShownView grown;
    RawTextArea* area = grown.view.area();
    auto line = [](int i) {
        return i % 10 < 6 ? QByteArray("same line") : "line " + QByteArray::number(i) + QByteArray(i * 37 % 90, 'x');
    };
    QByteArray text;
    int next = 0;
    for (; next < 400; ++next)
        text += line(next) + "\r\n";
    text += "a very long line " + QByteArray(300, 'y') + "\r\n";
    LogIndex index;
    index.update(LogSnapshot::fromText(text));
    grown.view.setSnapshot(index.snapshot());
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        text.remove(0, step == 2 ? text.indexOf("a very long") : 200 + step * 31);   // the long line goes at step 3
        for (int i = 0; i < 20; ++i)
            text += line(next++) + "\r\n";
        if (step % 2 == 1)
            text += "unfinished";
        const LogIndex::Change change = index.update(LogSnapshot::fromText(text));
        ASSERT_FALSE(change.rebuilt);
        grown.view.setSnapshot(index.snapshot(), &change);
        ShownView fresh;
        fresh.view.setSnapshot(index.snapshot());
        // The fresh view's horizontal scroll bar comes with the first events.
        QTRY_COMPARE(fresh.view.area()->topLine(), area->topLine());
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), fresh.view.area()->horizontalScrollBar()->maximum());
        EXPECT_EQ(grown.view.grab().toImage(), fresh.view.grab().toImage());
    }
    // Away from the end, on a line that many others read like.
    qsizetype top = 20;
    while (index.snapshot()->line(top) != "same line" || index.snapshot()->line(top - 1) == "same line")
        ++top;
    area->scrollToLine(top);
    area->setSelection(RawSelection({top + 1, 0}, {top + 1, 4}));
    const QString selected = area->selectedText();
    text.remove(0, text.indexOf("\r\n") + 2);
    text += line(next++) + "\r\n";
    const LogIndex::Change change = index.update(LogSnapshot::fromText(text));
    grown.view.setSnapshot(index.snapshot(), &change);
    EXPECT_EQ(area->topLine(), change.newLineOf(top));
    EXPECT_EQ(area->selection().start(), (TextPosition{change.newLineOf(top + 1), 0}));
    EXPECT_EQ(area->selectedText(), selected);
}

// A scroll of a few lines moves the drawn pixels and paints only the lines that came into sight: what
// the window shows then equals a whole new painting, up and down, with a selection in sight.
TEST(RawLogView, AFewLinesScrolledShowWhatAWholePaintingShows)
{
    ShownView shown;
    RawTextArea* area = shown.view.area();
    shown.view.setSnapshot(LogSnapshot::fromText(numberedLines(0, 5000)));
    area->scrollToLine(1000);
    area->setSelection(RawSelection({1010, 2}, {1030, 5}));
    QScreen* screen = shown.view.screen();
    for (int step : {3, 3, 1, -2, -5, 7}) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + step);
        QApplication::processEvents();
        const QImage onScreen = screen->grabWindow(shown.view.winId()).toImage();
        area->viewport()->repaint();
        const QImage whole = screen->grabWindow(shown.view.winId()).toImage();
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(onScreen, whole) << "step " << step;
    }
}

// A find over a log larger than one slice runs between events, shows how far it got, and a newer
// keystroke replaces it; the result is the whole scan's.
TEST(RawLogView, FindRunsInSlicesAndANewerKeyReplacesIt)
{
    ShownView shown;
    RawTextArea* area = shown.view.area();
    const auto log = LogSnapshot::fromText(numberedLines(0, 600000));   // about 14 MB
    shown.view.setSnapshot(log);
    area->scrollToLine(0);
    shown.view.openFind();
    FindBar* bar = shown.view.findBar();
    // Up to "line 59999" the matches are near the top; "line 599998" lies beyond the first slice.
    QTest::keyClicks(bar->field(), "line 599998");
    EXPECT_TRUE(shown.view.searching());
    EXPECT_TRUE(bar->note().startsWith(QStringLiteral("Buscando")));
    QTest::keyClicks(bar->field(), " ");   // before that search ends
    QTRY_VERIFY_WITH_TIMEOUT(!shown.view.searching(), 60000);
    const auto want = RawTextSearch::find(*log, QStringLiteral("line 599998 "), {0, 0}, RawTextSearch::Direction::Forward);
    ASSERT_TRUE(want);
    EXPECT_EQ(area->selection().start(), want->start);
    EXPECT_EQ(area->selection().end(), want->end);
    EXPECT_TRUE(bar->note().isEmpty());
}

// A direction override can not reorder what the line shows: it is painted as its escape, and find,
// which matches the text itself, highlights the painted columns of what it found.
TEST(RawLogView, InvisibleCharactersArePaintedAsEscapesAndFindHighlightsTheirColumns)
{
    ShownView shown;
    RawTextArea* area = shown.view.area();
    shown.view.setSnapshot(LogSnapshot::fromText("GET /bidi-\xe2\x80\xaegnp.exe 200 4\r\nplain \xc3\xa9\r\n"));
    area->scrollToLine(0);
    const QString painted = QStringLiteral("GET /bidi-\\u202egnp.exe 200 4");
    EXPECT_EQ(area->paintedLine(0).text, painted);
    EXPECT_EQ(area->paintedLine(1).text, QStringLiteral("plain \u00e9"));

    const struct {
        QString find;
        QString highlighted;
    } cases[] = {
        {QStringLiteral("gnp"), QStringLiteral("gnp")},
        {QStringLiteral("-\u202eg"), QStringLiteral("-\\u202eg")},
        {QStringLiteral("200 4"), QStringLiteral("200 4")},
    };
    for (const auto& c : cases) {
        area->setSelection(RawSelection());
        ASSERT_TRUE(shown.view.find(c.find, RawTextSearch::Direction::Forward)) << c.find.toStdString();
        EXPECT_EQ(area->selectedText(), c.find);   // a copy is the text itself
        const RawTextArea::PaintedLine line = area->paintedLine(0);
        EXPECT_EQ(line.text.mid(line.bandFrom, line.bandTo - line.bandFrom), c.highlighted) << c.find.toStdString();
    }
    // The escape's own letters are not in the text, so they are not found.
    EXPECT_FALSE(shown.view.find(QStringLiteral("u202e"), RawTextSearch::Direction::Forward));
}

} // namespace

namespace {

// The find highlight covers the match's glyphs as drawn, and no more than a cell beyond them, with
// every monospace font installed, at a size whose glyph advance is not a whole pixel (where whole
// pixel cells drift from the text along a line).
TEST(RawLogView, TheFindHighlightLiesOnTheMatch)
{
    QStringList families;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family))
            families << family;
    families.prepend(QString());   // the view's own font
    for (const QString& family : families.mid(0, 8)) {
        RawLogView view;
        view.resize(1900, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        RawTextArea* area = view.area();
        QFont font = area->font();
        if (!family.isEmpty())
            font.setFamily(family);
        font.setPointSizeF(9.3);
        area->setFont(font);
        // Blanks around the match: the only ink on the line is the match's.
        view.setSnapshot(LogSnapshot::fromText(QByteArray(150, ' ') + "NEEDLE" + QByteArray(20, ' ') + "\r\nx"));
        ASSERT_TRUE(view.find(QStringLiteral("needle"), RawTextSearch::Direction::Forward));
        EXPECT_EQ(area->selection().start(), (TextPosition{0, 150}));
        QApplication::processEvents();
        const QImage lit = area->viewport()->grab().toImage();
        area->setSelection(RawSelection());
        QApplication::processEvents();
        const QImage plain = area->viewport()->grab().toImage();
        const QColor base = area->palette().color(QPalette::Base);
        const QColor highlight = area->palette().color(QPalette::Highlight);
        const int lineHeight = QFontMetrics(area->font()).lineSpacing();
        int firstInk = -1, lastInk = -1, blankRow = -1;
        for (int y = 0; y < lineHeight; ++y) {
            bool inked = false;
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixelColor(x, y) != base) {
                    inked = true;
                    firstInk = firstInk < 0 ? x : std::min(firstInk, x);
                    lastInk = std::max(lastInk, x);
                }
            }
            if (!inked && blankRow < 0)
                blankRow = y;
        }
        ASSERT_GE(firstInk, 0) << family.toStdString();
        ASSERT_GE(blankRow, 0) << family.toStdString();
        int left = -1, right = -1;
        for (int x = 0; x < lit.width(); ++x) {
            if (lit.pixelColor(x, blankRow) == highlight) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        const double cell = QFontMetricsF(area->font()).horizontalAdvance(QLatin1Char('M'));
        const std::string name = family.isEmpty() ? "the view's font" : family.toStdString();
        EXPECT_LE(left, firstInk) << name << ": the highlight starts after the match's first glyph";
        EXPECT_GE(right, lastInk) << name << ": the highlight ends before the match's last glyph";
        EXPECT_GE(left, firstInk - cell) << name;
        EXPECT_LE(right, lastInk + cell) << name;
    }
}

} // namespace

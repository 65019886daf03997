// The numeric up-down box: the key filter, the field check against the range, writes of Text, and
// stepping by keys and spin bar.
#include "client/controls/ucUpDownBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// The main window's buffer capacity field.
void configureAsNumBytes(ucUpDownBox& box)
{
    box.setMax(2100000000);
    box.setMin(100);
    box.setAlignment(1);
    // The text comes last so that it is checked against the final range.
    box.setText(QStringLiteral("2000"));
}

}  // namespace

TEST(UpDownBox, ClearingTheFieldPutsMinSelected)
{
    ucUpDownBox box;
    configureAsNumBytes(box);
    // Created after the setup, whose changes must not be counted. Emptying the field and putting
    // Min in its place together raise one Change.
    QSignalSpy change(&box, &ucUpDownBox::Change);
    box.field()->selectAll();
    QTest::keyClick(box.field(), Qt::Key_Backspace);
    EXPECT_EQ(box.Text(), QStringLiteral("100"));
    EXPECT_EQ(box.field()->selectedText(), QStringLiteral("100"));
    EXPECT_EQ(change.count(), 1);
    EXPECT_EQ(box.Value(), 100);
}

TEST(UpDownBox, ANumberAboveMaxBecomesMax)
{
    ucUpDownBox box;
    configureAsNumBytes(box);
    box.field()->setText(QStringLiteral("300"));
    // The cursor goes to the end with nothing selected, so the zeros are appended. Six of them
    // make 300,000,000, still in range; the seventh exceeds Max, and the field then holds Max
    // although the typed number does not fit 32 bits.
    box.field()->end(false);
    QSignalSpy change(&box, &ucUpDownBox::Change);
    QTest::keyClicks(box.field(), QStringLiteral("0000000"));  // 3,000,000,000
    EXPECT_EQ(box.Text(), QStringLiteral("2100000000"));
    EXPECT_EQ(box.field()->selectedText(), QStringLiteral("2100000000"));
    EXPECT_EQ(box.Value(), 2100000000);
    EXPECT_EQ(change.count(), 7);  // once per keystroke, also for the one that was limited
}

TEST(UpDownBox, OnlyDigitsAndMinusReachTheField)
{
    ucUpDownBox box;
    box.setMin(-1000);
    box.setMax(1000000);
    box.field()->clear();  // becomes -1000 (Min), selected
    // Because Min is selected, the first digit replaces it instead of being appended to -1000.
    QTest::keyClicks(box.field(), QStringLiteral("1a2 b.3,+x"));
    EXPECT_EQ(box.Text(), QStringLiteral("123"));
    box.field()->selectAll();
    QTest::keyClicks(box.field(), QStringLiteral("-7"));
    // "-" alone is not a number: the field shows Min, selected; the 7 then replaces it
    EXPECT_EQ(box.Text(), QStringLiteral("7"));
    // A minus put in front of the 7 gives a number in range at once, so nothing is replaced,
    // unlike the lone minus above.
    box.field()->home(false);
    QTest::keyClick(box.field(), Qt::Key_Minus);
    EXPECT_EQ(box.Text(), QStringLiteral("-7"));
}

TEST(UpDownBox, StepsStopAtTheLimits)
{
    struct Case {
        const char* name;
        const char* start;
        Qt::Key key;
        const char* expected;
        int changes;
    };
    const Case cases[] = {
        {"Up below Max adds one", "99", Qt::Key_Up, "100", 1},
        {"Up at Max changes nothing", "100", Qt::Key_Up, "100", 0},
        {"Down above Min subtracts one", "6", Qt::Key_Down, "5", 1},
        {"Down at Min changes nothing", "5", Qt::Key_Down, "5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ucUpDownBox box;
        box.setMin(5);
        box.setText(QLatin1String(c.start));
        // Drops any selection, so the check below shows that the key itself selected the text,
        // even when it stops at a limit and raises no Change.
        box.field()->end(false);
        QSignalSpy change(&box, &ucUpDownBox::Change);
        QTest::keyClick(box.field(), c.key);
        EXPECT_EQ(box.Text(), QLatin1String(c.expected));
        EXPECT_EQ(box.field()->selectedText(), QLatin1String(c.expected));
        EXPECT_EQ(change.count(), c.changes);
    }
}

TEST(UpDownBox, SpinBarStepsOncePerClick)
{
    ucUpDownBox box;
    box.resize(120, 24);
    box.setText(QStringLiteral("10"));
    // The bar has to return to this value after a step. If it drifted, it would reach an end and
    // stop stepping in that direction.
    const int rest = box.spinBar()->value();
    box.spinBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);  // upper arrow
    box.spinBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(box.Value(), 12);
    EXPECT_EQ(box.spinBar()->value(), rest);
    box.spinBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // lower arrow
    EXPECT_EQ(box.Value(), 11);
    EXPECT_EQ(box.spinBar()->value(), rest);
    EXPECT_EQ(box.field()->selectedText(), QStringLiteral("11"));

    // A real click on the upper arrow.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QScrollBar* bar = box.spinBar();
    // Two pixels below the top lies on the upper arrow, so 11 becomes 12.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 2));
    EXPECT_EQ(box.Value(), 12);
    // The bar sits on the right edge at full height; the field fills the rest.
    EXPECT_EQ(bar->geometry().right(), box.width() - 1);
    EXPECT_EQ(bar->height(), box.height());
    EXPECT_EQ(box.field()->width(), box.width() - bar->width());
}

TEST(UpDownBox, WritingText)
{
    struct Case {
        const char* name;
        int min;
        int max;
        const char* written;
        const char* shown;
    };
    // Written text that does not fit an int counts as not numeric, so 3000000000 gives Min, while
    // the same number typed into the field gives Max.
    const Case cases[] = {
        {"a number in range", 0, 100, "42", "42"},
        {"empty counts as 0", -5, 100, "", "0"},
        {"empty with Min above 0 shows Min", 100, 1000, "", "100"},
        {"not numeric shows Min", 100, 1000, "abc", "100"},
        {"beyond 32 bits shows Min", 100, 2100000000, "3000000000", "100"},
        {"above Max shows Max", 0, 100, "500", "100"},
        {"below Min shows Min", 10, 100, "-3", "10"},
        {"Max below Min counts as Min", 50, 10, "30", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ucUpDownBox box;
        // Max is set before Min, so in the last case Min 50 arrives while Max is 10. The range is
        // then 50 alone, and 30 becomes 50.
        box.setMax(c.max);
        box.setMin(c.min);
        box.setText(QLatin1String(c.written));
        EXPECT_EQ(box.Text(), QLatin1String(c.shown));
        EXPECT_EQ(box.Value(), box.Text().toInt());
    }
}

TEST(UpDownBox, RangeChangesKeepTheValueInside)
{
    ucUpDownBox box;
    box.setValue(80);
    QSignalSpy change(&box, &ucUpDownBox::Change);
    // 80 is cut to 50, the first Change. Raising Max to 60 does not bring the 80 back, and Min 70
    // moves the value to 70, the second Change.
    box.setMax(50);
    EXPECT_EQ(box.Value(), 50);
    box.setMax(60);
    EXPECT_EQ(box.Value(), 50);
    box.setMin(70);  // above Max: the range is Min alone, and nothing loops
    EXPECT_EQ(box.Value(), 70);
    EXPECT_EQ(change.count(), 2);
    box.setValue(-1000);
    EXPECT_EQ(box.Value(), 70);
}

TEST(UpDownBox, FocusSelectsTheWholeText)
{
    QWidget window;
    QLineEdit other(&window);
    ucUpDownBox box(&window);
    box.setGeometry(0, 40, 120, 24);
    box.setText(QStringLiteral("77"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    other.setFocus();
    QTest::mouseClick(box.field(), Qt::LeftButton, {}, QPoint(4, 10));
    // A click normally puts the cursor at the point and clears the selection, so the selection has
    // to hold after the mouse event too. Waiting allows for one that is made later from the event
    // loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.field()->selectedText() == QStringLiteral("77"); }, 5000));
    box.setAlignment(1);
    EXPECT_TRUE(box.field()->alignment() & Qt::AlignRight);
    box.setAlignment(7);  // ignored
    EXPECT_EQ(box.Alignment(), 1);
}

TEST(UpDownBox, WithCheckOnLeaveAnyNumberCanBeTypedAndIsCheckedOnLeaving)
{
    QWidget window;
    auto* box = new ucUpDownBox(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    box->setMax(2100000000);
    box->setMin(100);
    box->setText(QStringLiteral("1000000"));
    box->setCheckOnLeave(true);
    window.show();
    // A widget gets the keyboard focus only in the active window, and the check on leaving depends
    // on real focus changes.
    QApplication::setActiveWindow(&window);
    box->field()->setFocus();
    QTRY_VERIFY(box->field()->hasFocus());

    const struct {
        const char* typed;
        const char* whileTyping;
        const char* afterLeaving;
    } cases[] = {
        {"20000", "20000", "20000"},       // no longer "100" after the first digit
        {"5", "5", "100"},                 // below the minimum when left
        {"3000000000", "3000000000", "2100000000"},
        {"", "", "100"},
    };
    // Each row takes the focus back first, since the row before left it in the other field. While
    // typing, the field may be empty or out of range; the check runs when the focus goes, so 5
    // becomes 100 and 3000000000 becomes 2100000000.
    for (const auto& c : cases) {
        box->field()->setFocus();
        QTRY_VERIFY(box->field()->hasFocus());
        box->field()->selectAll();
        QTest::keyClick(box->field(), Qt::Key_Delete);
        QTest::keyClicks(box->field(), QLatin1String(c.typed));
        EXPECT_EQ(box->Text(), QLatin1String(c.whileTyping)) << c.typed;
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        EXPECT_EQ(box->Text(), QLatin1String(c.afterLeaving)) << c.typed;
    }
    // commit() checks without leaving; Enter too.
    box->field()->setFocus();
    QTRY_VERIFY(box->field()->hasFocus());
    box->field()->selectAll();
    QTest::keyClicks(box->field(), QStringLiteral("7"));
    // The focus stays in the field from here on, so the 100 comes from commit() and then from
    // Enter, not from leaving.
    box->commit();
    EXPECT_EQ(box->Text(), QStringLiteral("100"));
    box->field()->selectAll();
    QTest::keyClicks(box->field(), QStringLiteral("42"));
    QTest::keyClick(box->field(), Qt::Key_Return);
    EXPECT_EQ(box->Text(), QStringLiteral("100"));
}

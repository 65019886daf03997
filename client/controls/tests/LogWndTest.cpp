// The event log pane: the line break before each line, the cut to the maximum, the maximum taking
// effect at the next line, and a cut that never splits a character of two UTF-16 units.
#include "client/controls/logWnd.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

namespace {

// The text box follows the pane's text within a moment, with its line breaks, and ends at the caret.
void expectShown(const logWnd& pane)
{
    const QString expected = LogPaneText::displayText(pane.Text());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.textBox()->toPlainText() == expected; }, 5000))
        << pane.textBox()->toPlainText().toStdString() << "\n--- expected ---\n" << expected.toStdString();
    EXPECT_EQ(pane.textBox()->textCursor().position(), pane.textBox()->document()->characterCount() - 1);
}

}  // namespace

TEST(LogWnd, LineBreakComesBeforeEachLine)
{
    logWnd pane;
    pane.LogPRT(QStringLiteral("Configuración correcta"));
    EXPECT_EQ(pane.Text(), QStringLiteral("\r\nConfiguración correcta"));
    EXPECT_EQ(pane.Text().size(), 24);
    pane.LogPRT(QString());
    EXPECT_EQ(pane.Text(), QStringLiteral("\r\nConfiguración correcta\r\n"));
    expectShown(pane);
    EXPECT_EQ(pane.textBox()->toPlainText(), QStringLiteral("\nConfiguración correcta\n"));
}

TEST(LogWnd, CutKeepsTheLastMaximumCharacters)
{
    // A first line of 996 makes 998 characters; the second line brings the text to 1000 + extra.
    struct Case {
        const char* name;
        int extra;
        const char* expectedStart;
    };
    const Case cases[] = {
        {"exactly 1000 stays whole", 0, "\r\naaa"},
        {"1001 drops the first character", 1, "\naaa"},
        {"1003 drops the first line break and a character", 3, "aa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logWnd pane;
        pane.SetMaxLength(1000);
        pane.LogPRT(QString(996, u'a'));
        pane.LogPRT(QString(c.extra, u'b'));
        EXPECT_EQ(pane.Text().size(), 1000);
        EXPECT_TRUE(pane.Text().startsWith(QLatin1String(c.expectedStart)));
        EXPECT_TRUE(pane.Text().endsWith(QStringLiteral("a\r\n") + QString(c.extra, u'b')));
        expectShown(pane);
    }
}

TEST(LogWnd, NewMaximumTakesEffectAtTheNextLine)
{
    logWnd pane;
    pane.SetMaxLength(1000);
    pane.LogPRT(QString(500, u'x'));
    pane.SetMaxLength(100);
    EXPECT_EQ(pane.Text().size(), 502);
    expectShown(pane);
    pane.LogPRT(QStringLiteral("next"));
    EXPECT_EQ(pane.Text().size(), 100);
    EXPECT_TRUE(pane.Text().endsWith(QStringLiteral("x\r\nnext")));
    expectShown(pane);
}

TEST(LogWnd, ALineLongerThanTheMaximumKeepsItsEnd)
{
    logWnd pane;
    pane.SetMaxLength(10);
    pane.LogPRT(QStringLiteral("first"));
    pane.LogPRT(QStringLiteral("0123456789ABCDEF"));
    EXPECT_EQ(pane.Text(), QStringLiteral("6789ABCDEF"));
    expectShown(pane);
    pane.SetMaxLength(-5);  // counts as 0: the next line empties the pane, never a crash
    pane.LogPRT(QStringLiteral("gone"));
    EXPECT_TRUE(pane.Text().isEmpty());
    expectShown(pane);
}

TEST(LogWnd, CutNeverSplitsASurrogatePair)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    for (int max = 3; max <= 12; ++max) {
        SCOPED_TRACE(max);
        logWnd pane;
        pane.SetMaxLength(max);
        pane.LogPRT(face + face + face);
        pane.LogPRT(face + QStringLiteral("a") + face);
        const QString text = pane.Text();
        EXPECT_LE(text.size(), max);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.front().isLowSurrogate());
        EXPECT_TRUE(text.endsWith(face));
        expectShown(pane);
    }
}

TEST(LogWnd, ManyLinesKeepTheViewInStepAndTheCaretAtTheEnd)
{
    logWnd pane;
    pane.resize(200, 100);
    pane.SetMaxLength(1000);
    for (int i = 0; i < 300; ++i) {
        pane.LogPRT(QStringLiteral("line %1%2").arg(i).arg(i % 7 == 0 ? QStringLiteral("\r") : QString()));
        if (i % 50 == 0)
            expectShown(pane);  // the box catches up between bursts, by editing what it shows
    }
    expectShown(pane);
    EXPECT_EQ(pane.Text().size(), 1000);
    EXPECT_TRUE(pane.Text().endsWith(QStringLiteral("line 299")));
    pane.LogCLS();
    EXPECT_TRUE(pane.Text().isEmpty());
    EXPECT_TRUE(pane.textBox()->toPlainText().isEmpty());
}

TEST(LogWnd, AProgressLineChangesInPlace)
{
    logWnd pane;
    pane.SetMaxLength(60);
    pane.LogPRT(QStringLiteral("Configuración correcta"));
    pane.LogPRT(QStringLiteral("Recibiendo 1"));
    for (int i = 2; i <= 500; ++i)
        pane.LogReplaceLast(QStringLiteral("Recibiendo %1").arg(i));
    EXPECT_EQ(pane.Text(), QStringLiteral("\r\nConfiguración correcta\r\nRecibiendo 500"));
    expectShown(pane);
    pane.LogPRT(QStringLiteral("Recepción terminada"));
    // Still cut to the maximum from the front.
    EXPECT_EQ(pane.Text(), QStringLiteral("\r\nConfiguración correcta\r\nRecibiendo 500\r\nRecepción terminada").right(60));
    expectShown(pane);
    // With no line yet, the first line is replaced as a whole.
    logWnd empty;
    empty.LogReplaceLast(QStringLiteral("a"));
    EXPECT_EQ(empty.Text(), QStringLiteral("\r\na"));
}

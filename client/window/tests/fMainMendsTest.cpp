// The window as a webmaster meets it: the status line's counts, a refused configuration, the transfer's
// one progress line, the reference in a window of the client, one version, and labels that fit.
#include "client/window/tests/WindowTestSupport.h"

#include "client/controls/ctlTabs.h"
#include "client/controls/logWnd.h"
#include "client/controls/ucListView.h"
#include "client/controls/ucUpDownBox.h"
#include "client/table/widgets/TableView.h"
#include "client/window/ConnectionPanel.h"
#include "client/window/fAbout.h"
#include "client/window/fReference.h"
#include "protocol/Protocol.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

QByteArray requestLine(int i)
{
    return "10.0.0." + QByteArray::number(i % 200) + " - - [06/May/2006:10:00:00 +0200] \"GET /p" + QByteArray::number(i)
        + " HTTP/1.1\" 200 10 \"-\" \"A\"";
}

TEST_F(WindowTest, StatusLineCountsWholeLinesAndTheFileBytes)
{
    // The default locale is shared by the whole process, and the expected "12.000" needs Spanish
    // digit grouping. The checks below are EXPECT, not ASSERT, so a failed one still reaches the
    // reset at the end and later tests don't inherit this locale.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    writeSettings();
    auto w = start();
    QByteArray text;
    for (int i = 0; i < 12000; ++i)
        text += requestLine(i) + "\r\n";
    // The text handed over ends its lines in CR LF, so one byte per line is taken off to get the
    // size the status line must report.
    const qint64 fileBytes = text.size() - 12000;   // one LF per line in the file
    w->connection().onLogComplete(LogSnapshot::fromText(text));
    EXPECT_TRUE(w->transferText().contains(QStringLiteral(": 12.000 líneas, ")));
    EXPECT_TRUE(w->transferText().endsWith(QLocale().formattedDataSize(fileBytes, 1, QLocale::DataSizeTraditionalFormat)));
    EXPECT_TRUE(w->transferText().contains(u','));   // "1,1 MB": the Spanish decimal comma
    QLocale::setDefault(QLocale::c());
}

TEST_F(WindowTest, ARefusedConfigurationShowsAnErrorAndMarksTheLogStale)
{
    writeSettings();
    auto w = start();
    // A log has to be on show before the refusal, or there would be nothing to mark as stale.
    w->connection().onLogComplete(LogSnapshot::fromText(requestLine(1) + "\r\n"));
    ASSERT_TRUE(w->transferText().startsWith(QStringLiteral("Log recibido")));
    // The refusal goes straight into the message handler, so the test needs no service or socket.
    w->connection().handleMessage("cfg!");
    EXPECT_TRUE(w->Frame1->hasErrorLook());
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Error de configuración"));
    EXPECT_TRUE(w->shownLogIsStale());
    EXPECT_TRUE(w->transferText().contains(QStringLiteral("rechazó la configuración")));
    EXPECT_TRUE(w->transferText().contains(QStringLiteral("anterior")));
    EXPECT_TRUE(w->log->Text().endsWith(QStringLiteral("Error en la configuración")));
    // The state label shows its whole text.
    EXPECT_GE(w->Frame1->status->width(), w->Frame1->status->sizeHint().width());

    // An accepted one clears it.
    w->connection().onConfigurationAccepted();
    // Acceptance alone must clear both marks, before any new log has arrived.
    EXPECT_FALSE(w->Frame1->hasErrorLook());
    EXPECT_FALSE(w->shownLogIsStale());
}

TEST_F(WindowTest, ChunksAreCountedOnOneLineOfTheEventPane)
{
    writeSettings();
    auto w = start();
    w->connection().sendConfiguration("200000", "/x.log");  // a tail the chunks fit in
    w->connection().handleMessage("cfgk");
    // 40 chunks of 5000 bytes make 200000, exactly the tail asked for above.
    for (int i = 0; i < 40; ++i)
        w->connection().handleMessage("logd " + QByteArray(5000, 'x'));
    w->connection().handleMessage("log.");
    const QString pane = w->log->Text();
    // The progress text must be rewritten in place: a line added per chunk would give a count of
    // 40 here.
    EXPECT_EQ(pane.count(QStringLiteral("Recibiendo paquetes")), 1) << pane.toStdString();
    EXPECT_TRUE(pane.contains(QStringLiteral("(40 paquetes)"))) << pane.toStdString();
    EXPECT_TRUE(pane.endsWith(QStringLiteral("paquetes)\r\nRecepción terminada"))) << pane.toStdString();
}

TEST_F(WindowTest, TheTailLengthIsTypedFreelyAndCheckedWhenSent)
{
    writeSettings();
    auto w = start();
    ucUpDownBox* box = w->Frame1->tNumBytes;
    // Checking is put off until the field is left. Typing 20000 passes through 2 and 20, which a
    // check at each key could replace halfway.
    EXPECT_TRUE(box->CheckOnLeave());
    box->field()->setFocus();
    // Focus arrives through the event loop, so it is waited for before keys are sent.
    QTRY_VERIFY(box->field()->hasFocus());
    box->field()->selectAll();
    QTest::keyClicks(box->field(), QStringLiteral("20000"));
    EXPECT_EQ(box->Text(), QStringLiteral("20000"));
    box->field()->selectAll();
    QTest::keyClicks(box->field(), QStringLiteral("5"));
    // "Actualizar" checks what is typed before it is sent.
    w->Frame1->cUpdate->setEnabled(true);
    // click() does nothing on a disabled button, hence the enabling above. It doesn't move the
    // focus either, so the correction from 5 to 100 has to come from the button's own handling and
    // not from leaving the field.
    w->Frame1->cUpdate->click();
    EXPECT_EQ(box->Text(), QStringLiteral("100"));
}

TEST_F(WindowTest, TheReferenceOpensInAWindowOfTheClient)
{
    writeSettings();
    auto w = start();
    const QString file = path(QStringLiteral("reference.txt"));
    {
        // The inner scope closes the file, so its text is written out before the window reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Referencia de uso\n\nFiltros: estado:404\nmetodo:POST\n");
    }
    w->showReference(file);
    fReference* reference = w->referenceWindow();
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(reference->isVisible());
    EXPECT_TRUE(reference->text()->isReadOnly());
    EXPECT_TRUE(reference->text()->toPlainText().contains(QStringLiteral("estado:404")));
    // Nothing was passed on to be opened outside the client, and no message box was raised.
    EXPECT_TRUE(openedUrls.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    // Find selects the match, and starts again from the top.
    EXPECT_TRUE(reference->findNext(QStringLiteral("METODO")));
    // Searching for METODO selects metodo: case is ignored.
    EXPECT_EQ(reference->text()->textCursor().selectedText(), QStringLiteral("metodo"));
    // The word occurs once and is already selected, so this search succeeds only by wrapping round
    // to the top.
    EXPECT_TRUE(reference->findNext(QStringLiteral("metodo")));
    // With no match anywhere, the wrapped search must give up and return false.
    EXPECT_FALSE(reference->findNext(QStringLiteral("nada de esto")));
    // F1 again shows the same window.
    w->showReference(file);
    EXPECT_EQ(w->referenceWindow(), reference);
}

TEST_F(WindowTest, OneVersionFromTheBuild)
{
    fAbout about;
    const QString version = QString::fromLatin1(protocol::versionText());
    // The label is found by its object name, which therefore has to stay "edition".
    auto* edition = about.findChild<QLabel*>(QStringLiteral("edition"));
    ASSERT_NE(edition, nullptr);
    EXPECT_TRUE(edition->text().endsWith(QStringLiteral("v") + version));
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("Edition"))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("1.0.20"))) << label->text().toStdString();
    }
}

TEST_F(WindowTest, AtTheSmallestSizeEveryLabelOfThePanelShowsWhole)
{
    writeSettings();
    auto w = start();
    w->resize(w->minimumSize());
    // The window system may apply a resize later, so the size is waited for before labels are
    // measured.
    QTRY_COMPARE(w->size(), w->minimumSize());
    // The state text differs between the looks, so the widths are measured in both; the error look
    // is laid over the connected one.
    for (const bool connected : {false, true}) {
        w->Frame1->setConnectedLook(connected);
        if (connected)
            w->Frame1->setErrorLook();
        for (const QLabel* label : w->Frame1->findChildren<QLabel*>()) {
            // A label narrower than its size hint would show its text cut off.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_LE(label->geometry().right(), w->Frame1->width()) << label->text().toStdString();
        }
    }
    // On a large window the table's last column takes the free width.
    w->resize(1600, 900);
    // The table's tab is chosen first, because a hidden page need not have its final layout.
    w->tabs->setSelectedTab(2);
    auto* table = qobject_cast<QTableView*>(w->lv->lv()->GetHWND());
    ASSERT_NE(table, nullptr);
    QTRY_VERIFY(table->isVisible());
    const QHeaderView* header = table->horizontalHeader();
    // The header's length is the sum of its columns. Equal to the viewport's width, it leaves
    // neither an empty strip on the right nor anything to scroll sideways.
    QTRY_COMPARE(header->length(), table->viewport()->width());
}

} // namespace

// The window against a broken or hostile service on 127.0.0.1: each misbehaviour ends in a protocol
// error on the event pane and the status line, a closed connection, and the log received before
// still in the views.
#include "WindowTestSupport.h"

#include "client/connection/ServiceBounds.h"
#include "client/connection/tests/HostileService.h"
#include "client/controls/logWnd.h"
#include "client/controls/ucUpDownBox.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/window/ConnectionPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

TEST_F(WindowTest, AHostileServiceEndsInAProtocolErrorAndTheLogBeforeStays)
{
    writeSettings();
    const QByteArray log = sampleLines(0, 20);
    const QByteArray shown = QByteArray(log).replace("\n", "\r\n");
    for (const HostileCase& c : kHostileCases) {
        HostileService service(c.behaviour, c.negotiated, log);
        auto w = start();
        w->connection().setStallTimeout(kHostileStallMs);
        w->Frame1->tIP->setText(service.address());
        w->Frame1->tNumBytes->setValue(kHostileTail);
        w->Frame1->tLogPath->setText(QStringLiteral("/logs/access.log"));
        w->Frame1->cConnect->click();
        ASSERT_TRUE(waitUntil([&] { return w->connection().lastFault().has_value(); })) << c.name;
        const QString error = QStringLiteral("Error de protocolo: ") + QString::fromUtf8(c.windowText);
        EXPECT_TRUE(w->log->Text().contains(error)) << c.name << ": " << w->log->Text().toStdString();
        EXPECT_TRUE(w->transferText().startsWith(error)) << c.name << ": " << w->transferText().toStdString();
        EXPECT_FALSE(w->connection().isConnected()) << c.name;
        // A service that stops making progress may be a link that died: the window tries again.
        const bool stalled = QByteArray(c.windowText).startsWith("el servicio no avanza");
        EXPECT_EQ(w->Frame1->hasRetryLook(), stalled) << c.name;
        if (!stalled)
            EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Desconectado")) << c.name;
        EXPECT_TRUE(waitUntil([&] { return service.closedByClient(); })) << c.name;
        if (service.greetingMisbehaves()) {
            EXPECT_EQ(w->logf->snapshot()->text(), QByteArray()) << c.name;
            EXPECT_TRUE(w->transferText().endsWith(QStringLiteral("no hay log."), Qt::CaseInsensitive)) << c.name;
        } else {
            EXPECT_EQ(w->logf->snapshot()->text(), shown) << c.name;
            EXPECT_TRUE(w->transferText().contains(QStringLiteral("el log que se muestra es el"), Qt::CaseInsensitive))
                << c.name;
        }
    }
}

}  // namespace

namespace {

// A tail of line ends alone would cost many times its size in per-line structures: the window keeps
// the newest lines up to the limit for the tail, says so, and stays connected.
TEST_F(WindowTest, ATailOfLineEndsAloneKeepsTheNewestLinesUpToTheLimit)
{
    writeSettings();
    const qint64 tail = 3 * ServiceBounds::kLeastLines;
    const qint64 limit = ServiceBounds::lineLimit(tail);
    for (const bool negotiated : {false, true}) {
        HostileService service(HostileService::Behaviour::LineEnds, negotiated, sampleLines(0, 20), tail);
        auto w = start();
        w->Frame1->tIP->setText(service.address());
        w->Frame1->tNumBytes->setValue(int(tail));
        w->Frame1->tLogPath->setText(QStringLiteral("/logs/access.log"));
        w->Frame1->cConnect->click();
        ASSERT_TRUE(waitUntil([&] { return w->logf->snapshot()->lineCount() > 1000; })) << negotiated;
        const LogSnapshot& log = *w->logf->snapshot();
        EXPECT_GE(log.lineCount(), limit) << negotiated;
        EXPECT_LE(log.lineCount(), limit + limit / 4 + 1) << negotiated;
        EXPECT_EQ(log.text().count("\r\n") * 2, log.text().size()) << negotiated;
        EXPECT_EQ(w->logIndex().lineCount(), log.lineCount()) << negotiated;
        EXPECT_TRUE(w->log->Text().contains(QStringLiteral("se guardan las últimas"))) << negotiated;
        EXPECT_TRUE(w->connection().isConnected()) << negotiated;
        EXPECT_FALSE(w->connection().lastFault().has_value()) << negotiated;
    }
}

}  // namespace

// hvclient's window against the real service on 127.0.0.1: a profile on the command line connects and
// brings the log into the raw view, a change of the log brings it again, and a service that goes away
// in the middle of a transfer leaves a window that can connect again.
#include "WindowTestSupport.h"

#include "client/connection/tests/ConnectionTestSupport.h"
#include "client/connection/tests/SshServer.h"
#include "client/table/widgets/TableView.h"
#include "client/controls/ctlTabs.h"
#include "client/controls/logWnd.h"
#include "client/controls/ucListView.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/window/ConnectionPanel.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/rawview/widgets/RawTextArea.h"
#include "protocol/Protocol.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>

namespace {

class WindowServiceTest : public WindowTest {
protected:
    QString writeProfile(const RealService& service, qint64 numbytes)
    {
        const QString file = path(QStringLiteral("run.hvp"));
        QFile profile(file);
        EXPECT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write(QStringLiteral("[main]\nip=%1\nnumbytes=%2\nlogpath=%3\nview=1\n")
                          .arg(service.address())
                          .arg(numbytes)
                          .arg(service.logPath())
                          .toUtf8());
        return file;
    }
    static bool shows(const fMain& w, const QByteArray& text)
    {
        return w.logf->snapshot()->text().contains(text);
    }
};

TEST_F(WindowServiceTest, ProfileAndConnectBringTheLogAndEveryChangeOfIt)
{
    writeSettings();
    RealService service;
    service.write(sampleLines(0, 50));
    auto w = start({"-i", writeProfile(service, 100000), "-c"});
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page49.html"); }));
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Conectado"));
    EXPECT_EQ(w->logf->snapshot()->lineCount(), 51);
    EXPECT_TRUE(w->logf->area()->showsEnd());
    EXPECT_TRUE(w->log->Text().contains(QStringLiteral("Recepción terminada")));
    // A negotiated transfer is a few large messages: the pane counts its bytes, not "(1 paquete)".
    const qint64 bytes = service.content().size();   // the whole file is less than the tail
    EXPECT_TRUE(w->log->Text().contains(QStringLiteral("Recibiendo paquetes... (%1)\r\nRecepción terminada")
                                            .arg(QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat))))
        << w->log->Text().toStdString();
    EXPECT_FALSE(w->log->Text().contains(QStringLiteral("paquete)")));
    EXPECT_TRUE(w->transferText().startsWith(QStringLiteral("Log recibido")));
    EXPECT_FALSE(w->transferBarShown());

    service.append(sampleLines(50, 3));
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page52.html"); }));
    // The service negotiated: the change came as the appended lines, and the status line says so.
    EXPECT_TRUE(w->transferText().startsWith(QStringLiteral("Log recibido (solo lo añadido)")))
        << w->transferText().toStdString();
    // The follow stream brought it unasked: no notice, the appended bytes arrived.
    EXPECT_TRUE(w->log->Text().contains(QStringLiteral("Recibiendo lo añadido al log...")));
    EXPECT_TRUE(w->logf->area()->showsEnd());

    // The table and the diagram fill from the same log when their tabs are chosen; a visitor's box
    // double-clicked shows that visitor's rows.
    EXPECT_EQ(w->lv->lv()->Count(), 0);
    w->tabs->setSelectedTab(2);
    EXPECT_EQ(w->lv->lv()->Count(), 53);   // one row per request: none for the end of the text
    w->tabs->setSelectedTab(3);
    EXPECT_FALSE(w->pic->picture().isNull());
    emit w->pic->visitorDoubleClicked(QStringLiteral("10.0.0.0"));
    EXPECT_EQ(w->tabs->SelectedTab(), 2);
    EXPECT_EQ(w->lv->filter(), QStringLiteral("10.0.0.0"));
    EXPECT_EQ(w->lv->lv()->Count(), 1);

    w->Frame1->cDisconnect->click();
    ASSERT_TRUE(waitUntil([&] { return w->Frame1->status->text() == QStringLiteral("Desconectado"); }));
    EXPECT_TRUE(w->log->Text().endsWith(QStringLiteral("\r\nDesconectado")));
    EXPECT_TRUE(w->Frame1->cConnect->isVisible());
}

// A log written with CR LF line ends, its tail beginning inside a line: the cut line is left out of the
// table and the status line counts the file's own lines and bytes.
TEST_F(WindowServiceTest, CrLfLogTailCountsTheFilesLinesAndLeavesTheCutLineOut)
{
    writeSettings();
    RealService service;
    const QByteArray file = sampleLines(0, 50).replace("\n", "\r\n");
    service.write(file);
    qsizetype line10 = 0;
    for (int i = 0; i < 10; ++i)
        line10 = file.indexOf("\r\n", line10) + 2;
    const qsizetype line11 = file.indexOf("\r\n", line10) + 2;
    // Reading begins a few bytes into line 10: lines 11 to 49 are whole.
    auto w = start({"-i", writeProfile(service, file.size() - line10 - 5), "-c"});
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page49.html"); }));
    EXPECT_TRUE(w->transferText().endsWith(
        QStringLiteral(": 39 líneas, ") + QLocale().formattedDataSize(file.size() - line11, 1, QLocale::DataSizeTraditionalFormat)))
        << w->transferText().toStdString();
    w->tabs->setSelectedTab(2);
    EXPECT_EQ(w->lv->lv()->Count(), 39);
}

TEST_F(WindowServiceTest, ServiceStoppedMidTransferIsConnectedAgainByItselfAndBringsTheWholeLog)
{
    writeSettings();
    RealService service;
    service.write(sampleLines(0, 10000));   // about 1 MB: hundreds of acknowledged chunks
    auto w = start({"-i", writeProfile(service, 100000000)});
    // Stop the service as soon as the transfer has started. At the plain level each chunk waits for
    // its acknowledgement, so the transfer is still running then (a windowed one may be whole already).
    w->connection().setNegotiation(false);
    auto progress = w->connection().onTransferProgress;
    bool stopping = false;
    w->connection().onTransferProgress = [&](qint64 bytes) {
        progress(bytes);
        if (bytes > 0 && !stopping) {
            stopping = true;
            QTimer::singleShot(0, [&] { service.stop(); });
        }
    };
    w->Frame1->cConnect->click();
    ASSERT_TRUE(waitUntil([&] { return stopping && w->Frame1->hasRetryLook(); }));
    EXPECT_TRUE(w->Frame1->cDisconnect->isVisible());
    EXPECT_FALSE(w->Frame1->tIP->isEnabled());
    EXPECT_FALSE(w->transferBarShown());
    EXPECT_TRUE(w->transferText().contains(QStringLiteral("No hay log."))) << w->transferText().toStdString();
    EXPECT_EQ(w->logf->snapshot()->lineCount(), 1);   // nothing half-received is shown

    w->connection().onTransferProgress = progress;
    service.start();
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page9999.html"); }, 90000)) << w->log->Text().toStdString();
    EXPECT_EQ(w->logf->snapshot()->lineCount(), 10001);
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Conectado"));
}

// A service restarted (its settings changed, a package upgrade): the window tries again after 1 s, 2 s,
// 4 s ..., says when, keeps showing the log it had and follows the log again once the service is back.
// "Desconectar" ends the attempts.
TEST_F(WindowServiceTest, RestartedServiceIsFollowedAgainAndTheOldLogStaysMeanwhile)
{
    writeSettings();
    RealService service;
    service.write(sampleLines(0, 50));
    auto w = start({"-i", writeProfile(service, 100000), "-c"});
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page49.html"); }));

    service.stop();
    ASSERT_TRUE(waitUntil([&] { return w->Frame1->hasRetryLook(); }));
    EXPECT_TRUE(w->Frame1->status->text().startsWith(QStringLiteral("Reconexión en"))) << w->Frame1->status->text().toStdString();
    EXPECT_TRUE(w->transferText().contains(QStringLiteral("Nuevo intento en 1 s (intento 1)")))
        << w->transferText().toStdString();
    EXPECT_TRUE(w->transferText().contains(QStringLiteral("El log que se muestra es el recibido a las")));
    EXPECT_TRUE(w->log->Text().contains(QStringLiteral("Nuevo intento de conexión en 1 s")));
    // The first attempt meets nobody: the next pause is longer, and the log still shows.
    ASSERT_TRUE(waitUntil([&] { return w->reconnection().attempt() >= 2; }, 30000)) << w->log->Text().toStdString();
    EXPECT_TRUE(w->log->Text().contains(QStringLiteral("Nuevo intento de conexión en 2 s")));
    EXPECT_TRUE(shows(*w, "/page49.html"));

    service.append(sampleLines(50, 3));
    service.start();
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page52.html"); }, 60000)) << w->log->Text().toStdString();
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Conectado"));
    EXPECT_EQ(w->reconnection().attempt(), 0);
    service.append(sampleLines(53, 1));
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page53.html"); }));

    // Ended by the user: no attempts, whatever happens to the service afterwards.
    w->Frame1->cDisconnect->click();
    ASSERT_TRUE(waitUntil([&] { return w->Frame1->status->text() == QStringLiteral("Desconectado"); }));
    service.stop();
    QTest::qWait(1500);
    EXPECT_FALSE(w->Frame1->hasRetryLook());
    EXPECT_FALSE(w->reconnection().isWaiting());
    EXPECT_TRUE(w->Frame1->cConnect->isVisible());
}

// The README's suggestion: hvtail -f from another terminal beside the window, on the same log; both
// follow every change.
TEST_F(WindowServiceTest, HvtailBesideTheWindowFollowsTheSameLog)
{
    writeSettings();
    RealService service;
    service.write(sampleLines(0, 50));
    auto w = start({"-i", writeProfile(service, 100000), "-c"});
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page49.html"); }));

    QProcess tail;
    QByteArray printed;
    QObject::connect(&tail, &QProcess::readyReadStandardOutput, [&] { printed += tail.readAllStandardOutput(); });
    tail.start(QStringLiteral(HV_HVTAIL_PATH), {"-f", "-c", "100000", service.address(), service.logPath()});
    ASSERT_TRUE(waitUntil([&] { return printed.contains("/page49.html"); })) << tail.readAllStandardError().constData();

    service.append(sampleLines(50, 3));
    EXPECT_TRUE(waitUntil([&] { return shows(*w, "/page52.html"); }));
    EXPECT_TRUE(waitUntil([&] { return printed.contains("/page52.html"); }));
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Conectado"));
    ::kill(pid_t(tail.processId()), SIGINT);
    EXPECT_TRUE(tail.waitForFinished(20000));
    EXPECT_EQ(tail.exitCode(), 0);
    EXPECT_EQ(printed.count("/page49.html"), 1);
}

// A service at its limit closes the window's connection before its greeting: the event pane and the
// status line say so.
TEST_F(WindowServiceTest, TurnedAwayIsSaidInTheEventPaneAndTheStatusLine)
{
    writeSettings();
    RealService service([](ServiceSettings& s) { s.maxClients = 1; });
    service.write(sampleLines(0, 5));
    // The one slot goes to a client served: configured (a connection only greeted would hold none).
    QTcpSocket occupant;
    occupant.connectToHost(QHostAddress::LocalHost, quint16(service.port()));
    occupant.write("hello" + protocol::configMessage(100, QFile::encodeName(service.logPath())));
    QByteArray heard;
    ASSERT_TRUE(waitUntil([&] {
        heard += occupant.readAll();
        return heard.endsWith(protocol::kConfigAccepted);
    }));

    auto w = start({"-i", writeProfile(service, 100000), "-c"});
    ASSERT_TRUE(waitUntil([&] { return w->log->Text().contains(ClientConnection::kTurnedAwayText); }))
        << w->log->Text().toStdString();
    EXPECT_EQ(w->transferText(), ClientConnection::kTurnedAwayText);
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Desconectado"));
    EXPECT_FALSE(w->log->Text().contains(QStringLiteral("Error de conexión")));

    occupant.close();
    w->Frame1->cConnect->click();
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page4.html"); }));
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Conectado"));
}

// An ssh:// address in the panel: the log comes through a real sshd; ssh's own message on failure is
// shown in the event pane and the panel is ready to connect again.
TEST_F(WindowServiceTest, SshAddressBringsTheLogAndShowsSshsMessageOnFailure)
{
    SshServer sshd;
    if (!sshd.skipReason().isEmpty())
        GTEST_SKIP() << sshd.skipReason().toStdString();
    writeSettings();
    RealService service;
    service.write(sampleLines(0, 20));
    auto w = start({});
    w->connection().setSshServicePort(service.port());
    w->Frame1->tIP->setText(QStringLiteral("ssh://%1@127.0.0.1:%2").arg(SshServer::user()).arg(sshd.port()));
    w->Frame1->tLogPath->setText(service.logPath());
    {
        SshOptions options("-F /dev/null -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no "
                           "-o IdentitiesOnly=yes -o IdentityFile=/nonexistent -o LogLevel=ERROR");
        w->Frame1->cConnect->click();
        ASSERT_TRUE(waitUntil([&] { return w->log->Text().contains(QStringLiteral("ssh: ")); }, 30000));
        EXPECT_TRUE(w->log->Text().contains(QStringLiteral("Permission denied"))) << w->log->Text().toStdString();
        EXPECT_TRUE(w->Frame1->cConnect->isVisible());
        EXPECT_TRUE(w->Frame1->tIP->isEnabled());
    }
    SshOptions options(sshd.clientOptions());
    w->Frame1->cConnect->click();
    ASSERT_TRUE(waitUntil([&] { return shows(*w, "/page19.html"); }, 30000)) << w->log->Text().toStdString();
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Conectado"));
    w->Frame1->cDisconnect->click();
    ASSERT_TRUE(waitUntil([&] { return w->Frame1->status->text() == QStringLiteral("Desconectado"); }));
}

} // namespace

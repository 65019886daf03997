// The window with several real services on 127.0.0.1: their logs merged into the raw view and the
// table with each line's server, the "servidor:" filter, one service down, one restarted, one whose
// log is rotated; profiles that keep the list, and a profile of one service that opens as one.
#include "WindowTestSupport.h"

#include "client/connection/tests/ConnectionTestSupport.h"
#include "client/controls/ctlTabs.h"
#include "client/controls/ucListView.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/rawview/widgets/RawTextArea.h"
#include "client/table/widgets/TableView.h"
#include "client/window/ConnectionPanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <map>

namespace {

// Lines naming their server in the path: "/web2-7.html".
QByteArray serverLines(const char* server, int first, int count, int minute = 0)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += "10.0.0." + QByteArray::number(i % 250) + " - - [15/Dec/2026:06:" + QByteArray::number(10 + minute)
            + ":" + QByteArray::number(10 + i % 50) + " +0000] \"GET /" + server + "-" + QByteArray::number(i)
            + ".html HTTP/1.1\" 200 " + QByteArray::number(100 + i) + " \"-\" \"Mozilla/5.0 (X11)\"\n";
    return out;
}

class WindowServicesTest : public WindowTest {
protected:
    // Every line of the shown log by its path, with the server the views give it; a line shown
    // twice fails the test.
    static std::map<std::string, std::string> shownLines(const fMain& w)
    {
        std::map<std::string, std::string> out;
        const LogSnapshot& log = *w.logf->snapshot();
        for (qsizetype i = 0; i + 1 < log.lineCount(); ++i) {
            const QByteArrayView line = log.line(i);
            const qsizetype slash = line.indexOf("GET /") + 5;
            const std::string path = line.sliced(slash, line.indexOf(' ', slash) - slash).toByteArray().toStdString();
            EXPECT_TRUE(out.emplace(path, w.logf->area()->serverMark(i).toStdString()).second) << path << " twice";
        }
        return out;
    }
    // The lines of `server` shown, each with its own server's mark.
    static int linesOf(const fMain& w, const std::string& server)
    {
        int count = 0;
        for (const auto& [path, mark] : shownLines(w)) {
            if (path.rfind(server + "-", 0) == 0) {
                EXPECT_EQ(mark, server) << path;
                ++count;
            }
        }
        return count;
    }
};

TEST_F(WindowServicesTest, LogsOfSeveralServicesMergeWithTheirServersWhileOneIsDownOneRestartsOneRotates)
{
    writeSettings();
    RealService web1;
    RealService web2;
    RealService web3;
    RealService down;
    down.stop();
    web1.write(serverLines("web1", 0, 20));
    web2.write(serverLines("web2", 0, 15));
    web3.write(serverLines("web3", 0, 10));

    auto w = start();
    ConnectionPanel& panel = *w->Frame1;
    panel.tIP->setText(web1.address());
    panel.tLogPath->setText(web1.logPath());
    panel.setServiceName(0, QStringLiteral("web1"));
    EXPECT_FALSE(panel.services->isVisible());
    w->addService({QStringLiteral("web2"), web2.address(), QStringLiteral("100000"), web2.logPath()});
    w->addService({QStringLiteral("web3"), web3.address(), QStringLiteral("100000"), web3.logPath()});
    w->addService({QStringLiteral("caido"), down.address(), QStringLiteral("100000"), down.logPath()});
    EXPECT_TRUE(panel.services->isVisible());
    EXPECT_EQ(panel.serviceCount(), 4);

    panel.cConnect->click();
    ASSERT_TRUE(waitUntil([&] { return linesOf(*w, "web1") == 20 && linesOf(*w, "web2") == 15 && linesOf(*w, "web3") == 10; }));
    EXPECT_EQ(shownLines(*w).size(), 45u);
    // Each service shows its own state; the one that is down says so and the others go on.
    ASSERT_TRUE(waitUntil([&] { return panel.serviceState(3).startsWith(QStringLiteral("Desconectado")); }));
    EXPECT_EQ(panel.serviceState(0), QStringLiteral("Conectado"));
    EXPECT_EQ(panel.serviceState(1), QStringLiteral("Conectado"));
    EXPECT_TRUE(w->logf->area()->gutterWidth() > 0);
    EXPECT_TRUE(w->transferText().contains(QStringLiteral("web1: 20 · web2: 15 · web3: 10 · caido: 0")))
        << w->transferText().toStdString();

    // The table: a server column, filtered by "servidor:".
    w->tabs->setSelectedTab(2);
    EXPECT_TRUE(w->lv->isColumnShown(ColumnServer));
    EXPECT_EQ(w->lv->lv()->Count(), 45);
    w->lv->setFilter(QStringLiteral("servidor:web2"));
    EXPECT_EQ(w->lv->lv()->Count(), 15);
    for (qsizetype r = 0; r < w->lv->rows().rowCount(); ++r)
        EXPECT_EQ(const_cast<TableRows&>(w->lv->rows()).text(r, ColumnServer), QStringLiteral("web2"));

    // The diagram: each request of a visitor names the server it reached.
    w->lv->setFilter({});
    w->tabs->setSelectedTab(3);
    const LogIndex& index = w->logIndex();
    const qint32 visitor = index.visitorOf(0);
    ASSERT_GE(visitor, 0);
    const QStringList paths = w->pic->shownPaths(visitor);
    ASSERT_FALSE(paths.isEmpty());
    for (const QString& path : paths) {
        const QString server = path.section(QStringLiteral(" › "), 0, 0);
        EXPECT_TRUE(path.section(QStringLiteral(" › "), 1).startsWith(QLatin1Char('/') + server + QLatin1Char('-')))
            << path.toStdString();
    }
    w->tabs->setSelectedTab(2);
    w->lv->setFilter(QStringLiteral("servidor:web2"));

    // Lines appended to one service join the views as they come, with their server.
    web1.append(serverLines("web1", 20, 3, 5));
    ASSERT_TRUE(waitUntil([&] { return linesOf(*w, "web1") == 23; }));
    web2.append(serverLines("web2", 15, 2, 5));
    ASSERT_TRUE(waitUntil([&] { return w->lv->lv()->Count() == 17; }));

    // web2 restarts: its state says it waits and tries again, the others stay; its lines come once.
    web2.stop();
    ASSERT_TRUE(waitUntil([&] { return panel.serviceState(1).startsWith(QStringLiteral("Reconexión")); }));
    EXPECT_EQ(panel.serviceState(0), QStringLiteral("Conectado"));
    web2.start();
    web2.append(serverLines("web2", 17, 4, 6));
    ASSERT_TRUE(waitUntil([&] { return linesOf(*w, "web2") == 21; }, 20000));
    EXPECT_EQ(panel.serviceState(1), QStringLiteral("Conectado"));
    EXPECT_EQ(linesOf(*w, "web1"), 23);

    // web3's log is rotated: its old lines leave, only its new ones show; the others' stay.
    ASSERT_TRUE(QFile::rename(web3.logPath(), web3.logPath() + QStringLiteral(".1")));
    web3.write(serverLines("web3", 100, 4, 7));
    ASSERT_TRUE(waitUntil([&] { return linesOf(*w, "web3") == 4 && shownLines(*w).count("web3-100.html") == 1; }));
    EXPECT_EQ(linesOf(*w, "web1"), 23);
    EXPECT_EQ(linesOf(*w, "web2"), 21);

    // Disconnecting one leaves the others connected; "Desconectar" ends them all.
    panel.setCurrentService(2);
    panel.cDisconnectService->click();
    ASSERT_TRUE(waitUntil([&] { return panel.serviceState(2) == QStringLiteral("Desconectado"); }));
    EXPECT_EQ(panel.serviceState(1), QStringLiteral("Conectado"));
    panel.cDisconnect->click();
    ASSERT_TRUE(waitUntil([&] {
        return panel.serviceState(0) == QStringLiteral("Desconectado") && panel.serviceState(1) == QStringLiteral("Desconectado");
    }));
    // The log stays shown.
    EXPECT_EQ(linesOf(*w, "web1"), 23);
}

// The central file of a log forwarding (rsyslog, or hvtail with several sources): "NAME<TAB>line".
TEST_F(WindowServicesTest, AFileGatheredFromSeveralServersShowsEachLinesServer)
{
    writeSettings();
    RealService central;
    auto gathered = [](const char* server, int first, int count) {
        QByteArray out;
        for (const QByteArray& line : serverLines(server, first, count).split('\n')) {
            if (!line.isEmpty())
                out += QByteArray(server) + '\t' + line + '\n';
        }
        return out;
    };
    central.write(gathered("web1", 0, 4) + gathered("web2", 0, 3));
    auto w = start();
    w->Frame1->tIP->setText(central.address());
    w->Frame1->tLogPath->setText(central.logPath());
    w->Frame1->cConnect->click();
    ASSERT_TRUE(waitUntil([&] { return linesOf(*w, "web1") == 4 && linesOf(*w, "web2") == 3; }));
    // The lines show as the web servers wrote them, the name beside them.
    EXPECT_TRUE(w->logf->snapshot()->line(0).startsWith("10.0.0.0 - - ["));
    w->tabs->setSelectedTab(2);
    EXPECT_TRUE(w->lv->isColumnShown(ColumnServer));
    EXPECT_EQ(const_cast<TableRows&>(w->lv->rows()).text(0, ColumnHost), QStringLiteral("10.0.0.0"));
    w->lv->setFilter(QStringLiteral("servidor:web2"));
    EXPECT_EQ(w->lv->lv()->Count(), 3);
    central.append(gathered("web2", 3, 2));
    ASSERT_TRUE(waitUntil([&] { return w->lv->lv()->Count() == 5; }));
    EXPECT_TRUE(w->transferText().contains(QStringLiteral("web1: 4 · web2: 5"))) << w->transferText().toStdString();
}

TEST_F(WindowServicesTest, ProfilesKeepTheListAndAProfileOfOneServiceOpensAsOne)
{
    writeSettings();
    auto w = start();
    w->Frame1->tIP->setText(QStringLiteral("10.0.0.1"));
    w->Frame1->setServiceName(0, QStringLiteral("web1"));
    w->addService({QStringLiteral("web2"), QStringLiteral("10.0.0.2:6000"), QStringLiteral("5000"), QStringLiteral("/b.log")});
    profileToSave = path(QStringLiteral("fleet.hvp"));
    w->mSaveConfig->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    auto other = start({"-i", profileToSave});
    ConnectionPanel& panel = *other->Frame1;
    ASSERT_EQ(panel.serviceCount(), 2);
    EXPECT_EQ(panel.serviceName(0), QStringLiteral("web1"));
    EXPECT_EQ(panel.tIP->text(), QStringLiteral("10.0.0.1"));
    const ConnectionPanel::ServiceRow second = panel.serviceRow(1);
    EXPECT_EQ(second.name, QStringLiteral("web2"));
    EXPECT_EQ(second.address, QStringLiteral("10.0.0.2:6000"));
    EXPECT_EQ(second.tail, QStringLiteral("5000"));
    EXPECT_EQ(second.logPath, QStringLiteral("/b.log"));
    EXPECT_EQ(other->fleet().count(), 2);
    EXPECT_TRUE(panel.services->isVisible());

    // A profile as every earlier version wrote it: one service, no list, no server column.
    const QString old = path(QStringLiteral("old.hvp"));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[main]\nversion=1.0.20\nip=127.0.0.1\nnumbytes=2000\nlogpath=/var/log/a.log\nview=2\n");
    file.close();
    other->OpenCfg(old);
    EXPECT_EQ(panel.serviceCount(), 1);
    EXPECT_EQ(other->fleet().count(), 1);
    EXPECT_FALSE(panel.services->isVisible());
    EXPECT_FALSE(other->lv->isColumnShown(ColumnServer));
    EXPECT_EQ(panel.tLogPath->text(), QStringLiteral("/var/log/a.log"));
}

} // namespace

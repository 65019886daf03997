// The log format chooser of hvclient's window: detection shown as "detectado", a format chosen by
// hand or given as a string reads the lines again (table and diagram), bad strings are said, and the
// choice travels in profiles.
#include "WindowTestSupport.h"

#include "client/controls/ctlTabs.h"
#include "client/controls/ucListView.h"
#include "client/table/widgets/TableView.h"

namespace {

QByteArray caddyLog()
{
    QByteArray text;
    for (int i = 0; i < 4; ++i)
        text += R"({"ts":1646861401.5,"request":{"client_ip":"198.51.100.)" + QByteArray::number(i)
            + R"(","method":"GET","uri":"/p)" + QByteArray::number(i)
            + R"(","headers":{"User-Agent":["curl/8"]}},"size":10,"status":200})" + "\r\n";
    return text + "not json";
}

TEST_F(WindowTest, TheFormatChooserDetectsIsChangedAndKeptInProfiles)
{
    writeSettings();
    auto w = start();
    w->tabs->setSelectedTab(2);
    EXPECT_EQ(w->cLogType->currentIndex(), 0);

    w->connection().onLogComplete(LogSnapshot::fromText(caddyLog()));
    EXPECT_EQ(w->cLogType->itemText(0), QStringLiteral("Caddy JSON (detectado)"));
    EXPECT_TRUE(w->cLogType->toolTip().contains(QStringLiteral("1 líneas no encajan"))) << w->cLogType->toolTip().toStdString();
    EXPECT_EQ(w->lv->lv()->Count(), 5);
    EXPECT_EQ(w->lv->lv()->SubItemText(3, 2), QStringLiteral("198.51.100.3"));
    EXPECT_EQ(w->lv->lv()->SubItemText(4, 0), QStringLiteral("not json"));   // shown raw

    // A format chosen by hand reads every line again: none of these fits the common format.
    w->cLogType->setChoice(QStringLiteral("common"));
    EXPECT_EQ(w->lv->lv()->SubItemText(3, 2), QString());
    EXPECT_TRUE(w->cLogType->toolTip().contains(QStringLiteral("5 líneas"))) << w->cLogType->toolTip().toStdString();

    // "Cadena de formato…": a string that is none is said; a good one is chosen and listed.
    const int askRow = w->cLogType->count() - 1;
    QString answer = QStringLiteral("no format here");
    w->cLogType->askFormatText = [&](QWidget*, const QString&) { return answer; };
    emit w->cLogType->activated(askRow);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Formato del log: No se entiende"))) << messages.first().toStdString();
    EXPECT_EQ(w->cLogType->choiceKey(), QStringLiteral("common"));
    answer = QStringLiteral(R"(escape=json '{"request":{"client_ip":"$remote_addr","uri":"$request_uri"}}')");
    emit w->cLogType->activated(askRow);
    EXPECT_EQ(w->cLogType->choiceKey(), answer);
    EXPECT_EQ(w->lv->lv()->SubItemText(1, 2), QStringLiteral("198.51.100.1"));
    EXPECT_EQ(w->lv->lv()->SubItemText(1, 0), QStringLiteral("/p1"));

    // The profile keeps the string; opening another profile brings back detection.
    profileToSave = path(QStringLiteral("site.hvp"));
    w->mSaveConfig->trigger();
    auto second = start();
    second->OpenCfg(profileToSave);
    EXPECT_EQ(second->cLogType->choiceKey(), answer);
    const QString plain = path(QStringLiteral("plain.hvp"));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[main]\nip=h\nnumbytes=100\nlogpath=/l\nview=1\n");
    f.close();
    second->OpenCfg(plain);
    EXPECT_EQ(second->cLogType->choiceKey(), QString());
    EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
}

} // namespace

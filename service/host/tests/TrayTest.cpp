// The stand-alone form under the offscreen platform: the menu, the click codes and what each item does.
#include "RecordingSink.h"
#include "service/host/fDummy.h"
#include "protocol/tests/ExpectedVersion.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ReasonCase {
    const char* name;
    QSystemTrayIcon::ActivationReason reason;
    qint32 code; // 0: raises nothing
};

// Names the case in CTest listings instead of dumping its bytes.
void PrintTo(const ReasonCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrayClickCodeTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(TrayClickCodeTest, mapsQtActivationReason)
{
    EXPECT_EQ(TrayIcon::buttonCode(GetParam().reason), GetParam().code);
}

// A single click counts as the button being released, not pressed: Trigger gives 514 and Context
// 517. Reasons that the form does not handle give 0, as does Unknown.
const ReasonCase kReasons[] = {
    {"left_click_is_left_button_up", QSystemTrayIcon::Trigger, 514},
    {"right_click_is_right_button_up", QSystemTrayIcon::Context, 517},
    {"double_click_is_left_double_click", QSystemTrayIcon::DoubleClick, 515},
    {"middle_click_raises_nothing", QSystemTrayIcon::MiddleClick, 0},
    {"unknown_raises_nothing", QSystemTrayIcon::Unknown, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, TrayClickCodeTest, ::testing::ValuesIn(kReasons),
                         [](const auto& info) { return std::string(info.param.name); });

class TrayFormTest : public ::testing::Test {
protected:
    // Called explicitly because the icon, tooltip and menu are checked in their loaded state. The
    // TrayStatus tests below leave it out and still trigger mStatus, so that action exists from
    // construction on.
    void SetUp() override { m_form.Form_Load(); }
    // A click test may end with the menu open; this closes the popup before the form is destroyed.
    void TearDown() override { m_form.mHalvoran->hide(); }

    // The offscreen platform has no tray to click, so Qt's own signal is emitted by hand. The
    // handler has run by the time this returns, which lets the tests check the outcome on the next
    // line.
    void activate(QSystemTrayIcon::ActivationReason reason)
    {
        emit m_form.TrayIcon1.systemTrayIcon()->activated(reason);
    }

    // Must stay above m_form: members are built in this order and destroyed in reverse, so the
    // sink outlives the form that reports to it.
    RecordingSink m_sink;
    fDummy m_form{m_sink, 5998};
};

TEST_F(TrayFormTest, loadsHiddenWithIconTooltipAndMenu)
{
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(m_form.windowTitle(), QStringLiteral("halvoran"));
    EXPECT_FALSE(m_form.windowIcon().isNull());
    EXPECT_FALSE(m_form.TrayIcon1.Icon().isNull());
    EXPECT_EQ(m_form.TrayIcon1.ToolTip(), QStringLiteral("Halvoran"));
    EXPECT_TRUE(m_form.TrayIcon1.isShown());

    const QList<QAction*> items = m_form.mHalvoran->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], m_form.mExit);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Salir"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QStringLiteral("Estado"));
    EXPECT_EQ(items[3]->text(), QStringLiteral("Acerca de..."));
}

TEST_F(TrayFormTest, leftOrRightClickOpensTheMenuWithoutBlocking)
{
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context}) {
        // Hiding first makes the second round count: otherwise the menu opened by Trigger would
        // still be visible and Context would pass without doing anything. Reaching the check at
        // all shows that the click did not wait for the menu to close.
        m_form.mHalvoran->hide();
        activate(reason);
        EXPECT_TRUE(m_form.mHalvoran->isVisible()) << int(reason);
    }
    EXPECT_TRUE(m_sink.infos.isEmpty());
}

TEST_F(TrayFormTest, doubleClickShowsTheStatusBoxAndOtherClicksNothing)
{
    // The middle click goes first, while the sink is still empty, so a box raised by it cannot be
    // mistaken for the one from the double click.
    activate(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(m_form.mHalvoran->isVisible());
    EXPECT_TRUE(m_sink.infos.isEmpty());

    activate(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(m_form.mHalvoran->isVisible());
    // Comparing the whole list also proves that the double click raised exactly one box.
    EXPECT_EQ(m_sink.infos,
              QStringList{QStringLiteral("Halvoran v" HV_EXPECTED_VERSION " Ready\nListening: 5998")});
}

TEST_F(TrayFormTest, statusAndAboutItemsShowTheirBoxes)
{
    m_form.mStatus->trigger();
    m_form.mAbout->trigger();
    ASSERT_EQ(m_sink.infos.size(), 2);
    EXPECT_EQ(m_sink.infos[0], QStringLiteral("Halvoran v" HV_EXPECTED_VERSION " Ready\nListening: 5998"));

    const QStringList about = m_sink.infos[1].split(QLatin1Char('\n'));
    ASSERT_EQ(about.size(), 6);
    // The blank after the version matters: without it, an expected 1.2 would also accept 1.20.
    EXPECT_TRUE(about[0].startsWith(QStringLiteral("Halvoran v" HV_EXPECTED_VERSION " "))) << qPrintable(about[0]);
    EXPECT_TRUE(about[1].isEmpty());
    EXPECT_FALSE(about[2].isEmpty());
    EXPECT_TRUE(about[3].contains(QLatin1Char('@')));
    EXPECT_TRUE(about[4].isEmpty());
    EXPECT_EQ(about[5], QStringLiteral("Running in stand-alone mode. Start with -service command line to run "
                                       "as a service."));
    EXPECT_TRUE(m_sink.errors.isEmpty());
}

TEST_F(TrayFormTest, exitRemovesTheIconAndAsksToEnd)
{
    // The spy must be connected before the item is triggered, or it would miss the signal. The
    // form only asks for the end through this signal, so the test process carries on and can count
    // it.
    QSignalSpy exitSpy(&m_form, &fDummy::exitRequested);
    activate(QSystemTrayIcon::Trigger);
    m_form.mExit->trigger();
    EXPECT_FALSE(m_form.TrayIcon1.isShown());
    EXPECT_EQ(exitSpy.count(), 1);
}

// The port differs from the fixture's 5998, so a number fixed in the status text would fail here.
TEST(TrayStatus, reportsThePortActuallyListenedOn)
{
    RecordingSink sink;
    fDummy form(sink, 41234);
    form.mStatus->trigger();
    EXPECT_EQ(sink.infos,
              QStringList{QStringLiteral("Halvoran v" HV_EXPECTED_VERSION " Ready\nListening: 41234")});
}

// The callback is asked anew for each box: clients changes between the two calls and the second
// box shows the new text. The two boxes also come by different routes, the menu item and the click
// code. Forms built without a callback show no Clients line, as the tests above expect.
TEST(TrayStatus, saysHowManyClientsAreConnectedAndFromWhere)
{
    RecordingSink sink;
    QString clients = QStringLiteral("none");
    fDummy form(sink, 5998, nullptr, [&clients] { return clients; });
    form.mStatus->trigger();
    clients = QStringLiteral("3 (127.0.0.1 x2, 10.0.0.5)");
    form.TrayIcon1_TrayClick(TrayIcon::LeftDoubleClick);
    const QString head = QStringLiteral("Halvoran v" HV_EXPECTED_VERSION " Ready\nListening: 5998\nClients: ");
    EXPECT_EQ(sink.infos, (QStringList{head + "none", head + "3 (127.0.0.1 x2, 10.0.0.5)"}));
}

} // namespace

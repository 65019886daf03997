/*
 * Starts the main window through the `WindowTest` fixture and checks its settings, panels, layout,
 * profiles and command line by acting on widgets and menu items as a user would. A test writes the
 * settings it needs first, since the window reads them in `start()`, and then compares widget
 * state, stored keys or files. The fixture takes the place of the dialogs: `profileToSave` and
 * `profileToOpen` hold the paths chosen, while `notices`, `messages`, `modalTitles` and
 * `openedUrls` collect what would have been shown or opened.
 */
#include "WindowTestSupport.h"

#include "client/table/widgets/TableView.h"
#include "client/controls/Twips.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/controls/ctlSplitter.h"
#include "client/controls/ctlTabs.h"
#include "client/controls/logWnd.h"
#include "client/controls/ucUpDownBox.h"
#include "client/window/ConnectionPanel.h"
#include "client/rawview/widgets/RawLogView.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using twips::toPixels;

// The view in front inside fr: the last of the pages in stacking order.
QWidget* frontPage(const fMain& w)
{
    // Stays null if `fr` holds none of the three pages, so a comparison with a page then fails
    // instead of matching by chance.
    QWidget* front = nullptr;
    for (QObject* child : w.fr->children()) {
        // Qt keeps child widgets in stacking order in `children()`, and raising one moves it to
        // the end. The loop therefore has no early exit: a later match replaces an earlier one,
        // and the last match is the page on top.
        if (child == w.logf || child == w.lv || child == w.pic)
            front = static_cast<QWidget*>(child);
    }
    return front;
}

TEST_F(WindowTest, StartsWithEveryDefaultWhenTheSettingsHoldNone)
{
    // Called without options it still leaves a settings file in place, which is why `notices` must
    // be empty below; the next test leaves this call out and gets five.
    writeSettings();
    auto w = start();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Cliente de Halvoran"));
    EXPECT_FALSE(w->isMaximized());
    EXPECT_FALSE(w->mStartupMaximize->isChecked());
    EXPECT_TRUE(w->mViewConnectionPanel->isChecked());
    EXPECT_FALSE(w->Frame1->isFolded());
    EXPECT_EQ(w->Frame1->height(), toPixels(ConnectionPanel::kDefaultHeight));
    // `Tag` keeps the open height as text in the unconverted design unit, whereas `height()` is in
    // pixels and has to go through `toPixels`.
    EXPECT_EQ(w->Frame1->Tag, QString::number(ConnectionPanel::kDefaultHeight));
    EXPECT_TRUE(w->mViewLeftPanel->isChecked());
    EXPECT_TRUE(w->log->isVisible());
    EXPECT_TRUE(w->mRowColors->isChecked());
    EXPECT_FALSE(w->mColorUsers->isChecked());
    EXPECT_TRUE(w->mDiagramMode[0]->isChecked());
    EXPECT_EQ(w->tabs->SelectedTab(), 1);
    EXPECT_EQ(frontPage(*w), static_cast<QWidget*>(w->logf));
    EXPECT_EQ(w->log->MaxLength(), 1000);
    EXPECT_TRUE(notices.isEmpty());

    // The connection panel's fields and its disconnected look.
    EXPECT_EQ(w->Frame1->title(), QStringLiteral("[-]  Conexión"));
    EXPECT_EQ(w->Frame1->tIP->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(w->Frame1->tNumBytes->Text(), QStringLiteral("1000000"));
    EXPECT_EQ(w->Frame1->tLogPath->text(), QStringLiteral("/var/log/apache2/access.log"));
    EXPECT_EQ(w->Frame1->status->text(), QStringLiteral("Desconectado"));
    EXPECT_EQ(w->Frame1->status->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(w->Frame1->status->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_TRUE(w->Frame1->cConnect->isVisible());
    EXPECT_FALSE(w->Frame1->cDisconnect->isVisible());
    EXPECT_FALSE(w->Frame1->cUpdate->isEnabled());
    EXPECT_FALSE(w->Frame1->cUpdateLog->isEnabled());
    EXPECT_TRUE(w->Frame1->tIP->isEnabled());
}

TEST_F(WindowTest, AMissingSettingsFileIsReportedOncePerOptionAndGivesTheDefaults)
{
    auto w = start();
    // One notice for each of the five stored options, the same five that are toggled in
    // `EveryOptionIsStoredWhenItIsToggled`.
    EXPECT_EQ(notices.size(), 5);
    EXPECT_TRUE(notices.value(0).contains(settingsFile() + QStringLiteral(" not found.")));
    EXPECT_TRUE(w->mViewConnectionPanel->isChecked());
    EXPECT_TRUE(w->log->isVisible());
}

TEST_F(WindowTest, StoredOptionsAreComparedExactly)
{
    // "yes" is neither "0" nor "1", so it shows which value each option is compared with: the
    // panel stays open because it looks for "0", and the colours stay off because they look for
    // "1".
    writeSettings({"startupmaximize=1", "viewconnectionpanel=yes", "rowcolors=0", "colorusers=yes"});
    auto w = start();
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(w->mStartupMaximize->isChecked());
    EXPECT_FALSE(w->Frame1->isFolded());   // only "0" folds
    EXPECT_FALSE(w->mRowColors->isChecked());
    EXPECT_FALSE(w->mColorUsers->isChecked());   // only "1" colours
}

TEST_F(WindowTest, LeftPanelHiddenAtStartReturnsAtTheDesignedPosition)
{
    writeSettings({"viewleftpanel=0"});
    auto w = start();
    EXPECT_FALSE(w->log->isVisible());
    EXPECT_FALSE(w->mViewLeftPanel->isChecked());
    EXPECT_EQ(w->split->SplitterPos(), 0);
    EXPECT_FALSE(w->split->AllowResize());
    // With the panel hidden the splitter itself stands at 0, so the position to return to has to
    // be held apart from it. The trigger below brings back this same 2307.
    EXPECT_EQ(w->iSavedSplitterPos, 2307);

    w->mViewLeftPanel->trigger();
    EXPECT_TRUE(w->mViewLeftPanel->isChecked());
    EXPECT_TRUE(w->log->isVisible());
    EXPECT_EQ(w->split->SplitterPos(), 2307);
    EXPECT_EQ(w->split->MinSize1(), 1500);
    EXPECT_TRUE(w->split->AllowResize());
    EXPECT_EQ(setting("viewleftpanel"), QStringLiteral("1"));
}

TEST_F(WindowTest, EveryOptionIsStoredWhenItIsToggled)
{
    writeSettings();
    auto w = start();
    const struct {
        QAction* item;
        const char* key;
    } options[] = {
        {w->mStartupMaximize, "startupmaximize"}, {w->mRowColors, "rowcolors"},
        {w->mColorUsers, "colorusers"},           {w->mViewConnectionPanel, "viewconnectionpanel"},
        {w->mViewLeftPanel, "viewleftpanel"},
    };
    // The expected text comes from the item's own starting state, so the loop serves options that
    // start on and options that start off. `rowcolors` starts checked: the first trigger stores
    // "0", the second "1". `colorusers` starts unchecked and goes "1", then "0".
    for (const auto& option : options) {
        SCOPED_TRACE(option.key);
        const bool before = option.item->isChecked();
        option.item->trigger();
        EXPECT_EQ(option.item->isChecked(), !before);
        EXPECT_EQ(setting(option.key), before ? QStringLiteral("0") : QStringLiteral("1"));
        option.item->trigger();
        EXPECT_EQ(setting(option.key), before ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The panels followed their items there and back.
    EXPECT_FALSE(w->Frame1->isFolded());
    EXPECT_TRUE(w->log->isVisible());
}

TEST_F(WindowTest, CaptionStripFoldsAtY240AndTheMenuRestoresTheHeight)
{
    writeSettings();
    auto w = start();
    const int splitTopOpen = w->split->y();
    // The handler is called directly to hit the limit exactly: 241 leaves the panel open and 240
    // folds it. The second call uses the right button, so the fold doesn't depend on the left one.
    w->Frame1_MouseDown(Qt::LeftButton, {}, 500, 241);
    EXPECT_FALSE(w->Frame1->isFolded());

    w->Frame1_MouseDown(Qt::RightButton, {}, 500, 240);
    EXPECT_TRUE(w->Frame1->isFolded());
    EXPECT_EQ(w->Frame1->title(), QStringLiteral("[+]  Conexión"));
    EXPECT_EQ(w->Frame1->height(), toPixels(ConnectionPanel::kFoldedHeight));
    EXPECT_FALSE(w->mViewConnectionPanel->isChecked());
    // The splitter moved up under the folded panel and grew by as much.
    EXPECT_EQ(w->split->y(), toPixels(60 + 225 + 60));
    EXPECT_EQ(w->split->geometry().bottom(), w->clientArea()->height() - 1 - toPixels(60));

    w->mViewConnectionPanel->trigger();
    EXPECT_FALSE(w->Frame1->isFolded());
    EXPECT_EQ(w->Frame1->height(), toPixels(ConnectionPanel::kDefaultHeight));
    // Compared with the top measured before folding, so a fold and unfold must not leave the
    // splitter shifted.
    EXPECT_EQ(w->split->y(), splitTopOpen);
    EXPECT_EQ(setting("viewconnectionpanel"), QStringLiteral("1"));

    // A real click on the caption strip folds it too.
    QTest::mouseClick(w->Frame1, Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_TRUE(w->Frame1->isFolded());
}

TEST_F(WindowTest, MarginsHoldAtTheMinimumSize)
{
    writeSettings();
    auto w = start();
    w->resize(w->minimumSize());
    // The new size may arrive only after events are processed, so this waits for it; measuring the
    // margins earlier could read the old layout.
    QTRY_COMPARE(w->size(), w->minimumSize());
    const QWidget* client = w->clientArea();
    const int margin = toPixels(60);
    EXPECT_EQ(w->Frame1->x(), margin);
    EXPECT_EQ(w->Frame1->y(), margin);
    // `QRect::right()` is the last column inside the rectangle, x + width - 1, hence the extra 1.
    // In a client area 800 wide, a panel at 4 with width 792 has right 795, and 800 - 795 - 1
    // gives a margin of 4. The `bottom()` checks work the same way.
    EXPECT_EQ(client->width() - w->Frame1->geometry().right() - 1, margin);
    EXPECT_EQ(w->split->x(), margin);
    EXPECT_EQ(w->split->y() - w->Frame1->geometry().bottom() - 1, margin);
    EXPECT_EQ(client->width() - w->split->geometry().right() - 1, margin);
    EXPECT_EQ(client->height() - w->split->geometry().bottom() - 1, margin);
    // The views inside the tab strip: 90 beside, 180 below.
    for (const QWidget* page : std::initializer_list<const QWidget*>{w->logf, w->lv, w->pic}) {
        EXPECT_EQ(page->x(), toPixels(90));
        EXPECT_EQ(w->fr->width() - page->geometry().right() - 1, toPixels(90));
        EXPECT_EQ(w->fr->height() - page->geometry().bottom() - 1, toPixels(180));
    }
    EXPECT_EQ(w->tabs->geometry(), w->fr->rect());
}

TEST_F(WindowTest, ProfilesRoundTripTheirSevenKeysAndCutLongValues)
{
    writeSettings();
    auto w = start();
    // "/logs/" has 6 characters, so the path has 300, of which the first 254 are expected after
    // the round trip.
    const QString longPath = QStringLiteral("/logs/") + QString(294, QLatin1Char('a'));
    w->Frame1->tIP->setText(QStringLiteral("10.1.2.3"));
    w->Frame1->tNumBytes->setText(QStringLiteral("4096"));
    w->Frame1->tLogPath->setText(longPath);
    w->tabs->setSelectedTab(2);
    profileToSave = path(QStringLiteral("saved.hvp"));
    w->mSaveConfig->trigger();

    QFile saved(profileToSave);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QStringList keys;
    for (const QByteArray& line : saved.readAll().split('\n')) {
        // Skips lines that hold no key, such as a section header or the empty piece after the last
        // newline.
        if (line.contains('='))
            keys << QString::fromUtf8(line.left(line.indexOf('=')));
    }
    // The list is compared whole, so the order of the keys in the file counts as well as their
    // names.
    EXPECT_EQ(keys, (QStringList{"version", "time", "date", "ip", "numbytes", "logpath", "view"}));

    // Other values and another tab replace the saved ones, so the address, byte count and view
    // found after opening can only have come from the profile.
    w->Frame1->tIP->setText(QStringLiteral("x"));
    w->Frame1->tNumBytes->setText(QStringLiteral("100"));
    w->tabs->setSelectedTab(3);
    profileToOpen = profileToSave;
    w->mOpenConfig->trigger();
    EXPECT_EQ(w->Frame1->tIP->text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(w->Frame1->tNumBytes->Text(), QStringLiteral("4096"));
    EXPECT_EQ(w->Frame1->tLogPath->text(), longPath.left(254));
    EXPECT_EQ(w->tabs->SelectedTab(), 2);
    EXPECT_EQ(frontPage(*w), static_cast<QWidget*>(w->lv));

    // Cancelled dialogs do nothing.
    profileToOpen.clear();
    w->mOpenConfig->trigger();
    EXPECT_EQ(w->Frame1->tIP->text(), QStringLiteral("10.1.2.3"));
}

TEST_F(WindowTest, CommandLineProfileWithoutConnectAndConnectWithoutProfile)
{
    writeSettings();
    {
        auto w = start({"-c"});
        EXPECT_FALSE(w->connection().isConnecting());
        EXPECT_FALSE(w->connection().isConnected());
        // An empty pane shows that "-c" without a profile didn't even log an attempt. The block
        // ends this window before the second one starts.
        EXPECT_TRUE(w->log->Text().isEmpty());
    }
    QFile profile(path(QStringLiteral("p.hvp")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("[main]\nip=192.0.2.7\nnumbytes=5000\nlogpath=/srv/a b/access.log\nview=3\n");
    profile.close();
    // The switch is also taken with a slash and in upper case. The profile has only four keys and
    // a path with a space, which must arrive whole.
    auto w = start({"/I", profile.fileName()});
    EXPECT_EQ(w->Frame1->tIP->text(), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(w->Frame1->tLogPath->text(), QStringLiteral("/srv/a b/access.log"));
    EXPECT_EQ(w->tabs->SelectedTab(), 3);
    EXPECT_FALSE(w->connection().isConnecting());
}

TEST_F(WindowTest, AMissingProfileIsReportedByEachReadAndEmptiesTheFields)
{
    writeSettings();
    const QString missing = path(QStringLiteral("nowhere.hvp"));
    auto w = start({"-i", missing, "-c"});
    // The settings file exists, so the notices come from the profile alone: one for each of the
    // address, byte count, log path and view.
    EXPECT_EQ(notices.size(), 4);
    for (const QString& notice : notices)
        EXPECT_EQ(notice, QStringLiteral("File Not Found: ") + missing + QStringLiteral(" not found."));
    EXPECT_TRUE(w->Frame1->tIP->text().isEmpty());
    EXPECT_TRUE(w->Frame1->tLogPath->text().isEmpty());
    // An empty byte count ends up as 100 rather than the start-up default of 1000000, and an empty
    // view selects the first tab.
    EXPECT_EQ(w->Frame1->tNumBytes->Text(), QStringLiteral("100"));
    EXPECT_EQ(w->tabs->SelectedTab(), 1);
    // "-c" tried an empty address: one line in the pane, no connection, the program goes on.
    EXPECT_FALSE(w->connection().isConnected());
}

TEST_F(WindowTest, HelpMenuShowsTheAboutBoxAndNamesAMissingReference)
{
    writeSettings();
    auto w = start();
    w->mAbout->trigger();
    EXPECT_EQ(modalTitles, QStringList{QStringLiteral("Acerca de Halvoran")});
    EXPECT_EQ(w->mReference->shortcut(), QKeySequence(Qt::Key_F1));
    // No reference.txt lies beside the test program.
    w->mReference->trigger();
    // Stops the test here if the count differs, because `messages[0]` on an empty list would be
    // out of range.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("reference.txt")));
    EXPECT_TRUE(openedUrls.isEmpty());
}

} // namespace

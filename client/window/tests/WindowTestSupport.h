// Test helpers for the client window: a settings file and profiles in a temporary folder, recorders in
// place of every dialog, and a started fMain.
#pragma once

#include "client/settings/ClientSettings.h"
#include "client/settings/modINI.h"
#include "client/window/fMain.h"

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class WindowTest : public ::testing::Test {
protected:
    WindowTest()
    {
        ClientSettings::setFilePath(settingsFile());
        m_previousNotice = modINI::setFileNotFoundNotice(
            [this](const QString& title, const QString& text) { notices << title + QLatin1String(": ") + text; });
    }
    ~WindowTest() override
    {
        modINI::setFileNotFoundNotice(m_previousNotice);
        ClientSettings::setFilePath(QString());
    }

    QString settingsFile() const { return m_dir.filePath(QStringLiteral("hvclient.ini")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A settings file holding these lines under [settings] (none: an empty section).
    void writeSettings(const QStringList& lines = {})
    {
        QFile f(settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[settings]\n" + lines.join(QLatin1Char('\n')).toUtf8() + "\n");
    }
    QString setting(const QString& key) const { return modINI::IniRead(settingsFile(), "settings", key); }

    WindowSeams recorders()
    {
        WindowSeams seams;
        seams.showCritical = [this](QWidget*, const QString& title, const QString& text) {
            messages << title + QLatin1String(": ") + text;
        };
        seams.chooseProfileToOpen = [this](QWidget*) { return profileToOpen; };
        seams.chooseProfileToSave = [this](QWidget*) { return profileToSave; };
        seams.execModal = [this](QDialog& dialog) { modalTitles << dialog.windowTitle(); };
        seams.openUrl = [this](const QUrl& url) {
            openedUrls << url;
            return true;
        };
        return seams;
    }

    // fMain started with these arguments, as hvclient would be.
    std::unique_ptr<fMain> start(const QStringList& arguments = {})
    {
        auto window = std::make_unique<fMain>(CommandLine(arguments), recorders());
        window->Form_Load();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    QStringList notices;     // "File Not Found" reports
    QStringList messages;    // the window's own message boxes
    QStringList modalTitles;
    QList<QUrl> openedUrls;
    QString profileToOpen;
    QString profileToSave;

private:
    QTemporaryDir m_dir;
    modINI::NoticeFunction m_previousNotice;
};

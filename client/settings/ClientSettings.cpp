/*
 * Keeps one settings path for the whole process, chosen on first use, and hands it with a fixed
 * section to modINI for each option read or written.
 */
#include "client/settings/ClientSettings.h"

#include "client/settings/modINI.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("settings");
const QString kFileName = QStringLiteral("hvclient.ini");

QString& currentPath()
{
    // Empty means not chosen yet, so setting an empty path makes the next filePath() pick the
    // default again.
    static QString path;
    return path;
}

} // namespace

namespace ClientSettings {

QString defaultFilePath()
{
    // The program's folder is known only once the application object exists; a filePath() call
    // before that settles on the per-user file and keeps it.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kFileName;
        if (QFileInfo(beside).isFile())
            return beside;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/hvclient/")
        + kFileName;
}

QString filePath()
{
    if (currentPath().isEmpty())
        currentPath() = defaultFilePath();
    return currentPath();
}

void setFilePath(const QString& path)
{
    currentPath() = path;
}

bool ensureFileExists()
{
    const QString file = filePath();
    if (QFileInfo::exists(file))
        return true;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    for (const auto& [key, value] : kSettingDefaults) {
        if (!modINI::IniWrite(file, kSection, QString::fromLatin1(key), QString::fromLatin1(value)))
            return false;
    }
    return true;
}

} // namespace ClientSettings

void SS(const QString& sSetting, const QString& sValue)
{
    modINI::IniWrite(ClientSettings::filePath(), kSection, sSetting, sValue);
}

QString GS(const QString& sSetting, const QString& sDefault)
{
    const QString value = modINI::IniRead(ClientSettings::filePath(), kSection, sSetting);
    // kSettingDefaults is not consulted here: when nothing is read for "rowcolors",
    // GS("rowcolors", "0") gives "0" although the table lists "1".
    return value.isEmpty() ? sDefault : value;
}

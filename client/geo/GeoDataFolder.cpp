/*
 * Picks the data folder by testing an ordered list of candidates for both data files, and derives
 * the flags folder from the chosen one.
 */
#include "client/geo/GeoDataFolder.h"

#include "client/geo/GeoFormat.h"
#include "client/geo/FileHelpers.h"

#include <QCoreApplication>
#include <QStringList>

namespace geo {

QStringList candidateDataFolders()
{
    QStringList folders;
    // The program's folder is known only with an application object; the installed folder is added
    // regardless, so first() below has an entry.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/geodata/");
    folders << QStringLiteral(HV_CLIENT_DATA_DIR "/geodata/");
    return folders;
}

QString defaultDataFolder()
{
    const QStringList folders = candidateDataFolders();
    for (const QString& folder : folders) {
        if (FileExists(folder + kHostFileName) && FileExists(folder + kCityFileName))
            return folder;
    }
    return folders.first();
}

QString flagsFolder(const QString& dataFolder)
{
    return AddBackslash(dataFolder) + QLatin1String(kFlagsFolderName) + QLatin1Char('/');
}

} // namespace geo

// Where the client finds its geolocation data: geodata/ beside the program, else the installed data
// folder. Needs the application object (for the program's folder); main thread.
#pragma once

#include <QString>
#include <QStringList>

namespace geo {

// The first of the candidate folders that holds both data files; the folder beside the program when
// none does (lookups then report Available() false). Always ends with '/'.
QString defaultDataFolder();

// The folders looked at, in order.
QStringList candidateDataFolders();

// The flag pictures of a data folder: its "flags/" sub-folder.
QString flagsFolder(const QString& dataFolder);

} // namespace geo

/*
 * Looks on the disk at each call, so a file added while the program runs is found.
 */
#include "client/window/ReferenceFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ReferenceFile {

QString path()
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kFileName);
    const QString installed = QStringLiteral(HV_CLIENT_DATA_DIR "/") + QLatin1String(kFileName);
    // The order matters: a copy beside the program hides the installed one.
    for (const QString& candidate : {beside, installed}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return beside;
}

} // namespace ReferenceFile

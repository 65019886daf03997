/*
 * Both helpers work on the path text alone; the existence test asks stat(), which follows links,
 * after converting the name to the local file encoding.
 */
#include "client/geo/FileHelpers.h"

#include <QFile>

#include <sys/stat.h>

namespace geo {

bool FileExists(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(trimmed).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString AddBackslash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace geo

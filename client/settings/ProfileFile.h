// Connection profiles (*.hvp, section "main"): writing the seven keys of "Guardar configuración" and
// reading back the fields that "Abrir configuración" restores. Main thread only.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <vector>

// A service beyond the first of a window that follows several.
struct ProfileService {
    QString name;
    QString ip;
    QString numbytes;
    QString logpath;
};

struct ProfileFields {
    QString ip;         // tIP
    QString numbytes;   // tNumBytes, as text
    QString logpath;    // tLogPath
    int view = 1;       // selected tab: 1 "En bruto", 2 "Tabla", 3 "Diagrama", 4 "Resumen"
    // The log format chosen in the window: a built-in name or a format string; empty: detected.
    // Written as "logformat" (and "logformat2", ... for a string beyond one value's 254 bytes).
    QString logformat;
    // Several services: the first one's name (the first service's address, tail and log are the keys
    // above, which every version reads), and the services after it. Written in the section
    // "servicios" (count, name1, then name2, ip2, numbytes2, logpath2, ...), which older versions
    // never read: they open the first service.
    QString name;
    std::vector<ProfileService> others;
};

namespace ProfileFile {

// Writes version (the build's, as every program announces it), time, date, ip, numbytes, logpath, view
// and logformat, in this order, then the services' section when there is more than one service (or the
// file had one: its count goes down to 1), keeping any other content of an existing file. Returns false when a
// write failed.
bool write(const QString& file, const ProfileFields& fields, const QDateTime& now = QDateTime::currentDateTime(),
           const QLocale& locale = QLocale());

// The four reads of OpenCfg. A missing file reports itself once per read (modINI's notice) and gives
// empty fields and view 1.
ProfileFields read(const QString& file);

// "1" to "4" select that tab; anything else selects tab 1.
int viewFromText(const QString& text);

} // namespace ProfileFile

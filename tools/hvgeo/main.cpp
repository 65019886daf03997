// hvgeo: looks IPv4 addresses up in the client's geolocation data files and prints, per address, the
// address, country, country number, city, region, latitude and longitude, joined by TABs.
#include "client/geo/GeoDataFolder.h"
#include "client/geo/clsHostIP.h"
#include "protocol/ProgramVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

// The stream is a parameter because the same text is an answer on standard output for --help and
// an error on standard error when no address is given.
void printUsage(FILE* to)
{
    std::fputs("usage: hvgeo [--data DIR] ADDRESS...\n"
               "Prints, for each IPv4 address: address, country, country number, city, region,\n"
               "latitude and longitude, separated by TABs. DIR defaults to the client's geodata folder.\n"
               "An argument that is not an IPv4 address is reported and makes the exit status 1.\n"
               "  --data DIR     folder with hostdat.xdb and hostcities.xdb\n"
               "  -h, --help     show this help\n"
               "  --version      show the version\n",
               to);
}

} // namespace

// Exits with 0 when every address was valid, 1 when the data is unavailable or an argument is no
// IPv4 address, and 2 when the command line itself is incomplete.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QString dataFolder;
    QStringList addresses;
    // Arguments are handled from left to right, and --help or --version ends the run at once,
    // before any data folder is looked at.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            printUsage(stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            protocol::printProgramVersion("hvgeo");
            return 0;
        }
        if (arg == QLatin1String("--data")) {
            if (i + 1 >= args.size()) {
                std::fputs("hvgeo: --data needs a folder\n", stderr);
                return 2;
            }
            // The increment also steps over the folder, so it is not taken for an address on the
            // next round.
            dataFolder = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--data="))) {
            // The prefix "--data=" is 7 characters long, so "--data=/srv/geo" yields "/srv/geo".
            // With nothing after the equals sign the folder stays empty and the default is used,
            // as if the option were absent.
            dataFolder = arg.mid(7);
        } else {
            // Whatever was not matched above lands here, even a word that starts with a dash, and
            // is judged by CheckAddr later.
            addresses << arg;
        }
    }
    if (addresses.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    const bool chosen = !dataFolder.isEmpty();
    if (!chosen)
        dataFolder = geo::defaultDataFolder();

    clsHostIP geo;
    geo.setDataPath(dataFolder);
    // Only a folder the user did not name gets the list of searched places; for a named one the
    // two checks below say what is wrong with it.
    if (!chosen && !geo.Available()) {
        std::fprintf(stderr, "hvgeo: no geodata folder with hostdat.xdb and hostcities.xdb; looked in:\n");
        for (const QString& folder : geo::candidateDataFolders())
            std::fprintf(stderr, "  %s\n", qPrintable(QDir::toNativeSeparators(folder)));
        std::fputs("Name a folder with --data DIR.\n", stderr);
        return 1;
    }
    // Comes before the test for the data files, so that a mistyped folder is reported as absent
    // and not as lacking files.
    if (!QFileInfo(dataFolder).isDir()) {
        std::fprintf(stderr, "hvgeo: data folder %s does not exist\n", qPrintable(QDir::toNativeSeparators(dataFolder)));
        return 1;
    }
    if (!geo.Available()) {
        std::fprintf(stderr, "hvgeo: data folder %s does not hold both %s and %s\n",
                     qPrintable(QDir::toNativeSeparators(dataFolder)), "hostdat.xdb", "hostcities.xdb");
        return 1;
    }

    int status = 0;
    for (const QString& address : addresses) {
        // An answer of empty fields would read as "not located": a mistyped address is an error.
        if (!clsHostIP::CheckAddr(address)) {
            std::fprintf(stderr, "hvgeo: %s is not an IPv4 address (four numbers from 0 to 255 with dots)\n",
                         qPrintable(address));
            // The status stays 1 for the rest of the run, but the loop goes on, so the valid
            // addresses still get their lines.
            status = 1;
            continue;
        }
        // One lookup object serves all addresses. The getters below answer for the address set
        // last, so this call has to come first in each round.
        geo.setAddress(address);
        const QString line = QStringList{address,
                                         geo.Country(),
                                         QString::number(geo.CountryIndex()),
                                         geo.City(),
                                         geo.State(),
                                         QString::number(geo.Latitude(), 'f', 4),
                                         QString::number(geo.Longitude(), 'f', 4)}
                                 .join(QLatin1Char('\t'));
        // Written as UTF-8 bytes, so the encoding of place names does not depend on the locale.
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
    }
    return status;
}

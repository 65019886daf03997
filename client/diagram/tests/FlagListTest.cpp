/*
 * Checks how flag pictures are found and looked up, and how the data folders are composed. The
 * flag tests write small GIFs into a temporary folder, load them by way of a clsHostIP with no
 * data path set, and then ask for flags by country number. The folder test compares path strings
 * only.
 */
#include "client/diagram/FlagList.h"
#include "client/geo/GeoDataFolder.h"
#include "client/geo/clsHostIP.h"
#include "client/diagram/tests/TestGif.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(FlagList, OneSurfacePerEntryWhoseUpperCaseGifExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeTestGif(dir.filePath("TP.gif"), 16, 11));
    ASSERT_TRUE(writeTestGif(dir.filePath("PL.gif"), 20, 13));
    ASSERT_TRUE(writeTestGif(dir.filePath("ZW.gif"), 4, 2));
    ASSERT_TRUE(writeTestGif(dir.filePath("af.gif"), 4, 2));   // lower case: not the file of AF
    // This file has a proper name but no decodable content, so its entry must give null and stay
    // out of the count: 4, not 5.
    QFile broken(dir.filePath("FR.gif"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    clsHostIP countries;
    FlagList flags;
    flags.load(countries, dir.path());
    EXPECT_EQ(flags.loadedCount(), 4);   // TP, PL and ZW twice

    const CMemoryDC* timor = flags.flag(249);
    ASSERT_NE(timor, nullptr);
    EXPECT_EQ(timor->Width(), 16);
    EXPECT_EQ(timor->Height(), 11);
    EXPECT_EQ(timor->PixelColor(0, 0), 0x0000FFu);    // red
    EXPECT_EQ(timor->PixelColor(15, 10), 0xFF0000u);  // blue

    ASSERT_NE(flags.flag(171), nullptr);
    EXPECT_EQ(flags.flag(171)->Width(), 20);
    ASSERT_NE(flags.flag(239), nullptr);
    ASSERT_NE(flags.flag(243), nullptr);
    EXPECT_NE(flags.flag(239), flags.flag(243));   // each entry has its own surface
    EXPECT_EQ(flags.flag(1), nullptr);
    EXPECT_EQ(flags.flag(73), nullptr);   // unreadable file
    // Numbers without a country entry, below and above the table, must give null rather than read
    // outside it.
    for (int n : {-1, 0, 250, 255})
        EXPECT_EQ(flags.flag(n), nullptr) << n;
}

TEST(FlagList, EmptyOrMissingFolderGivesNoFlags)
{
    QTemporaryDir dir;
    clsHostIP countries;
    FlagList flags;
    flags.load(countries, dir.path());
    EXPECT_EQ(flags.loadedCount(), 0);
    // Loading again on the same object is allowed, and a folder that does not exist counts as an
    // empty one.
    flags.load(countries, dir.filePath("missing"));
    EXPECT_EQ(flags.loadedCount(), 0);
    EXPECT_EQ(flags.flag(249), nullptr);
}

TEST(GeoDataFolder, BesideTheProgramFirstAndFlagsBelowTheDataFolder)
{
    const QStringList folders = geo::candidateDataFolders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders.first(), QCoreApplication::applicationDirPath() + QStringLiteral("/geodata/"));
    EXPECT_TRUE(folders.last().endsWith(QStringLiteral("/hvclient/geodata/")));
    // Which candidate is chosen depends on the machine, so only membership is checked.
    EXPECT_TRUE(folders.contains(geo::defaultDataFolder()));
    // With or without a closing slash, the result has exactly one slash between the parts and one
    // at the end.
    EXPECT_EQ(geo::flagsFolder(QStringLiteral("/opt/geo")), QStringLiteral("/opt/geo/flags/"));
    EXPECT_EQ(geo::flagsFolder(QStringLiteral("/opt/geo/")), QStringLiteral("/opt/geo/flags/"));
}

} // namespace

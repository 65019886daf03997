/*
 * Runs the hvgeo program against small data files written by the test and compares its output byte
 * for byte. The cases cover a located address, one without a record, malformed addresses, and
 * missing data or arguments. The expected exit codes separate bad data or addresses (1) from an
 * incomplete command line (2).
 */
#include "client/geo/tests/GeoTestFiles.h"
#include "tools/tests/ToolRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

ToolRun runHvgeo(const QStringList& args)
{
    return runTool(QStringLiteral(HV_HVGEO_PATH), args);
}

TEST(HvgeoTool, PrintsOneLinePerAddress)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeCityFile(dir.filePath(geo::kCityFileName),
                              {{"Madrid", "Madrid", {0x00, 0x2B, 0x6A, 0x20}, {0x80, 0x02, 0x21, 0x2E}}}));
    ASSERT_TRUE(writeHostFile(dir.filePath(geo::kHostFileName), {{geo::hostRecordNumber(80, 58, 1), {199, 1}}}));
    const ToolRun run = runHvgeo({"--data", dir.path(), "80.58.1.77", "1.2.3.4"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("80.58.1.77\tSPAIN\t199\tMadrid\tMadrid\t71.8112\t-3.7038\n"
                                  "1.2.3.4\t\t-1\t\t\t0.0000\t0.0000\n"));

    // A mistyped address is said on standard error and fails the run; the others are still answered.
    for (const char* wrong : {"999.1.1.1", "not-an-address", "1.2.3", "::1"}) {
        const ToolRun bad = runHvgeo({"--data", dir.path(), wrong, "1.2.3.4"});
        EXPECT_EQ(bad.exitCode, 1) << wrong;
        EXPECT_TRUE(bad.err.contains(QByteArray("hvgeo: ") + wrong + " is not an IPv4 address")) << bad.err.toStdString();
        EXPECT_EQ(bad.out, QByteArray("1.2.3.4\t\t-1\t\t\t0.0000\t0.0000\n")) << wrong;
    }
}

TEST(HvgeoTool, MissingDataIsAClearError)
{
    QTemporaryDir dir;
    const ToolRun missing = runHvgeo({"--data", dir.filePath("nowhere"), "1.2.3.4"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("does not exist")) << missing.err.toStdString();
    EXPECT_TRUE(missing.out.isEmpty());

    // This folder exists but is empty, so the run gets past the check for the folder and fails on
    // the files.
    const ToolRun empty = runHvgeo({"--data", dir.path(), "1.2.3.4"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(empty.err.contains("hostdat.xdb")) << empty.err.toStdString();

    EXPECT_EQ(runHvgeo({}).exitCode, 2);
    EXPECT_EQ(runHvgeo({"--data"}).exitCode, 2);
}

} // namespace

/*
 * Runs the hvdiagram program as a separate process and checks its image, exit code and standard
 * error. For the picture tests a generated log goes in by file or standard input, and the PNG that
 * comes back is compared pixel by pixel with one drawn inside the test, by DiagramView or directly
 * by DiagramRenderer. Both sides must therefore get the same log, size and options, or the
 * comparison fails for reasons unrelated to the tool. Each test keeps its files in a temporary
 * folder of its own, and the children run on Qt's offscreen platform.
 */
#include "client/diagram/DiagramArtwork.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/diagram/tests/DiagramTestLogs.h"
#include "tools/tests/ToolRun.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(HV_HVDIAGRAM_PATH);

// Starts from the full system environment and changes one variable, so the child keeps things such
// as its library search path while Qt needs no display.
QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as failure too. The file is closed when f goes out of scope, so its
    // bytes are flushed before a child process reads them.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The widget's picture of the same log, size and options.
QImage widgetPicture(const QByteArray& crlfText, QSize size, TestGeoData* geo, bool bandwidth, double rotation)
{
    // The view receives pointers into geo, which the caller owns and which outlives this local
    // view. A null geo leaves the view in its starting mode, which is what the tests without
    // geodata compare with.
    DiagramView view;
    view.resize(size);
    if (geo) {
        view.setGeolocation(&geo->geo, &geo->flags);
        view.chooseDiagramMode(1);
    }
    view.setShowBandWidth(bandwidth);
    view.setDiagramRotation(rotation);
    view.setSnapshot(LogSnapshot::fromText(crlfText));
    view.DrawPic();
    // RGB32 has no alpha channel. The callers convert the tool's PNG to it as well, because
    // QImage's == also compares the format and would otherwise fail on images that look the same.
    return view.picture().convertToFormat(QImage::Format_RGB32);
}

TEST(Hvdiagram, DrawsTheWidgetsPictureOfALogFile)
{
    QTemporaryDir dir;
    TestGeoData geo;
    const QByteArray crlf = generatedLogText(30);
    QByteArray lf = crlf;
    // The tool reads LF line ends plus one extra newline, while widgetPicture gets the CRLF text.
    // Equal pictures thus also show that line ends and a trailing newline do not alter the
    // drawing.
    lf.replace("\r\n", "\n");
    ASSERT_TRUE(writeFile(dir.filePath("access.log"), lf + "\n"));
    const ToolRun run = runTool(kProgram, {"--size", "500x400", "--extended", "--bandwidth", "--rotation", "0.5",
                                           "--geodata", geo.dir.path(), dir.filePath("access.log"), dir.filePath("out.png")},
                                offscreen());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage drawn(dir.filePath("out.png"));
    ASSERT_EQ(drawn.size(), QSize(500, 400));
    EXPECT_TRUE(drawn.convertToFormat(QImage::Format_RGB32) == widgetPicture(crlf, {500, 400}, &geo, true, 0.5));
}

TEST(Hvdiagram, ReadsStandardInputAndFallsBackToTheSimpleDiagramWithoutGeodata)
{
    QTemporaryDir dir;
    const QByteArray crlf = generatedLogText(8);
    QProcess p;
    p.setProcessEnvironment(offscreen());
    // The folder "none" is not created in the fresh temporary folder, so --extended has no data to
    // work with. The "-" in place of the log file selects standard input.
    p.start(kProgram, {"--extended", "--geodata", dir.filePath("none"), "--size", "300x200", "-", dir.filePath("out.png")});
    ASSERT_TRUE(p.waitForStarted());
    p.write(crlf);
    // Closing the channel gives the child its end of input; without it a reader that waits for the
    // end would hang until the 120000 ms limit.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("drawing the simple diagram"));
    const QImage drawn(dir.filePath("out.png"));
    EXPECT_TRUE(drawn.convertToFormat(QImage::Format_RGB32) == widgetPicture(crlf, {300, 200}, nullptr, false, 0));
}

// A busy day's report: at most the N most recently active visitors, the same choice as the window's.
TEST(Hvdiagram, MaxVisitorsDrawsTheMostRecentOnly)
{
    QTemporaryDir dir;
    const QByteArray crlf = generatedLogText(30);
    ASSERT_TRUE(writeFile(dir.filePath("access.log"), crlf));
    const ToolRun run = runTool(kProgram, {"--size", "900x700", "--max-visitors", "3", dir.filePath("access.log"), dir.filePath("out.png")},
                                offscreen());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Draws the expected picture with the renderer itself, since its counts of drawn and hidden
    // visitors are checked too: 30 visitors with a limit of 3 leave 27 hidden. The options are set
    // by hand here and must agree with what the command line above leads to, including
    // fitVisitors, which it does not name.
    diagram::Sources sources;
    sources.snapshot = LogSnapshot::fromText(crlf);
    sources.serverPicture = diagram::serverPicture();
    diagram::Options options;
    options.fitVisitors = true;
    options.maxVisitors = 3;
    QImage expected(900, 700, QImage::Format_ARGB32_Premultiplied);
    DiagramRenderer renderer;
    renderer.draw(expected, sources, options);
    EXPECT_EQ(renderer.drawnVisitors().size(), 3u);
    EXPECT_EQ(renderer.hiddenVisitors(), 27);
    EXPECT_TRUE(run.err.contains("hvdiagram: drew 3 of 30 visitors")) << run.err.toStdString();
    EXPECT_TRUE(QImage(dir.filePath("out.png")).convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32));
}

// A busy site's log: the window's small boxes, and how many of the visitors made it on standard error.
TEST(Hvdiagram, BusyLogDrawsSmallBoxesAndSaysHowMany)
{
    QTemporaryDir dir;
    const QByteArray crlf = generatedLogText(700);
    ASSERT_TRUE(writeFile(dir.filePath("access.log"), crlf));
    const ToolRun run = runTool(kProgram, {"--size", "960x540", dir.filePath("access.log"), dir.filePath("out.png")},
                                offscreen());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The first group lets other messages come before this line, but the line must start at a line
    // start and be the last one. Group 2 is the number drawn; it depends on the layout, so only a
    // lower bound of 40 is checked.
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("(^|\n)hvdiagram: drew (\\d+) of 700 visitors\n$")).match(QString::fromUtf8(run.err));
    ASSERT_TRUE(m.hasMatch()) << run.err.toStdString();
    EXPECT_GE(m.captured(2).toInt(), 40);
    EXPECT_TRUE(QImage(dir.filePath("out.png")).convertToFormat(QImage::Format_RGB32)
                == widgetPicture(crlf, {960, 540}, nullptr, false, 0));
}

TEST(Hvdiagram, ClearErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("access.log"), logLine("1.2.3.4", "/", "1")));
    // Exit code 1 stands for a file that cannot be read or written, 2 for a faulty command line.
    // Each message is only a fragment that standard error must contain, so the wording around it
    // may change.
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{dir.filePath("missing.log"), dir.filePath("a.png")}, 1, "cannot read"},
        {{dir.filePath("access.log"), dir.filePath("no/such/folder/a.png")}, 1, "cannot write"},
        {{dir.filePath("access.log")}, 2, "give a log file"},
        {{"--size", "10by10", dir.filePath("access.log"), dir.filePath("a.png")}, 2, "--size"},
        {{"--font-size", "40", dir.filePath("access.log"), dir.filePath("a.png")}, 2, "--font-size"},
        {{"--rotation", "x", dir.filePath("access.log"), dir.filePath("a.png")}, 2, "--rotation"},
        {{"--max-visitors", "-1", dir.filePath("access.log"), dir.filePath("a.png")}, 2, "--max-visitors"},
        {{"--max-visitors", "many", dir.filePath("access.log"), dir.filePath("a.png")}, 2, "--max-visitors"},
        {{"--colour", dir.filePath("access.log"), dir.filePath("a.png")}, 2, "unknown option"},
    };
    // The cases use EXPECT, so one that fails does not stop those after it, and the arguments are
    // printed to tell which it was.
    for (const auto& c : cases) {
        const ToolRun run = runTool(kProgram, c.args, offscreen());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    // The cases share one folder, so this single check after the loop covers every case that names
    // a.png directly in it: a failed run must not leave an image behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("a.png")));
}

} // namespace

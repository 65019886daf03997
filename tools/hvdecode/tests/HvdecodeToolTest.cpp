/*
 * Runs the built hvdecode program on small log files in a temporary folder and checks its exit
 * code, standard output and error text against expected values. The program is started through
 * runHvdecode(), which pins the locale. Expected output has one row per input line, its four
 * fields joined by TABs, with the rows of several files following each other in argument order.
 * The later tests cover format detection per file and formats told on the command line.
 */
#include "tools/tests/ToolRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// In the C locale, so that the size texts use a decimal point.
ToolRun runHvdecode(const QStringList& args)
{
    // The rest of the environment is kept; LC_ALL overrides the other locale variables, whatever
    // the caller has set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    return runTool(QStringLiteral(HV_HVDECODE_PATH), args, env);
}

TEST(HvdecodeTool, OneOutputLinePerInputLine)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("a.log");
    const QString second = dir.filePath("b.log");
    QFile a(first);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write("10.0.0.1 - - [x] \"GET /a HTTP/1.1\" 200 2326 \"-\" \"Agent\"\r\n"   // CRLF
            "\n"                                                                // empty line
            "10.0.0.2 - - [x] \"GET /t\tab HTTP/1.1\" 200 5 \"-\" \"tab\there\\t\"\n"
            "\xff\xfe - - [x] \"POST /p HTTP/1.1\" 200 1 \"-\" \"caf\xe9\"\r\r\n"   // one CR removed only
            "last - - [x] \"GET /z HTTP/1.1\" 304 - \"-\" \"end\"");                // no final LF
    a.close();
    QFile b(second);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("h - - [x] \"GET /m HTTP/1.1\" 200 1048576 \"-\" \"B\"\n");
    b.close();

    const ToolRun run = runHvdecode({first, second});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // In the fourth row the CR left after the closing quote costs the line its agent, while path,
    // size and host are still found. A size of - stays -, and 1048576 bytes make 1.00 MB.
    EXPECT_EQ(run.out, QByteArray("/a\t2 KB\t10.0.0.1\tAgent\n"
                                  "\t\t\t\n"
                                  "/t\\tab\t5 bytes\t10.0.0.2\ttab\\there\\t\n"
                                  "/p\t1 bytes\t\xff\xfe\t\n"   // every method has its path
                                  "/z\t-\tlast\tend\n"
                                  "/m\t1.00 MB\th\tB\n"));
}

TEST(HvdecodeTool, UnreadableFileIsAnErrorButTheOthersAreDecoded)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.log");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("h - - [x] \"GET /ok HTTP/1.1\" 200 1 \"-\" \"A\"\n");
    f.close();
    // The missing file comes first, which shows that the loop goes on after a failure and only the
    // exit code keeps it.
    const ToolRun run = runHvdecode({dir.filePath("missing.log"), good});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("missing.log")) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("/ok\t1 bytes\th\tA\n"));
    EXPECT_EQ(runHvdecode({}).exitCode, 2);
}

} // namespace

namespace {

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    // f closes when the function returns, so the bytes are in the file before a test passes the
    // path on. The path is good only while dir lives.
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(HvdecodeTool, DetectsEachFilesFormatOrTakesTheToldOne)
{
    QTemporaryDir dir;
    // W3C: the header and comment lines print empty fields; "+" in the agent is a blank.
    const QString w3c = writeFile(dir, "u_ex.log",
                                  "#Version: 1.0\r\n#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes "
                                  "cs(User-Agent)\r\n2024-03-01 10:00:01 203.0.113.7 GET /a 200 2048 Mozilla/5.0+(X11)\r\n");
    const QString caddy = writeFile(dir, "caddy.log",
                                    R"({"request":{"remote_ip":"198.51.100.4","uri":"/b","headers":{"User-Agent":["curl/8"]}},"size":10,"status":200})"
                                    "\n{\"cut\n");
    const QString custom = writeFile(dir, "custom.log", "198.51.100.9 /c 304 - \"Agent Z\"\n");
    const ToolRun run = runHvdecode({w3c, caddy});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("\t\t\t\n"
                                  "\t\t\t\n"
                                  "/a\t2 KB\t203.0.113.7\tMozilla/5.0 (X11)\n"
                                  "/b\t10 bytes\t198.51.100.4\tcurl/8\n"
                                  "{\"cut\t\t\t\n"));   // shown raw, and counted
    // The misfit is reported on standard error and leaves the exit code at 0.
    EXPECT_TRUE(run.err.contains("caddy.log: 1 of 2 lines do not fit the format caddy")) << run.err.toStdString();

    const ToolRun told = runHvdecode({"--format", R"($remote_addr $uri $status $body_bytes_sent "$http_user_agent")", custom});
    EXPECT_EQ(told.exitCode, 0) << told.err.toStdString();
    EXPECT_EQ(told.out, QByteArray("/c\t-\t198.51.100.9\tAgent Z\n"));
    // The same layout as an Apache string, this time joined to the option by =, must give the same
    // output.
    EXPECT_EQ(runHvdecode({"--format=%h %U %>s %b \"%{User-Agent}i\"", custom}).out, told.out);

    // An unknown format ends the run with 2 before a file is opened.
    const ToolRun bad = runHvdecode({"--format", "no such thing", custom});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("unknown format")) << bad.err.toStdString();
}

} // namespace

// The halvoran and halvoran-tray programs, started as child processes: their command lines, the -service
// refusal, the hand-over to the tray program, the libraries halvoran links and the foreground run. Nothing here installs anything: the commands that would are tested
// in-process against a temporary unit folder.
#include "service/host/HostTexts.h"
#include "protocol/tests/ExpectedVersion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace hv::host;

namespace {

constexpr int kWaitMs = 60000;

// No display, no systemd variables: the environment of a plain terminal session.
QProcessEnvironment plainEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "INVOCATION_ID", "NOTIFY_SOCKET",
                             "HALVORAN_CONFIG"})
        env.remove(QString::fromLatin1(name));
    // A sanitized build reports what system libraries keep until exit as leaks and ends with status 1.
    QString leakOptions = env.value(QStringLiteral("LSAN_OPTIONS"));
    if (!leakOptions.isEmpty())
        leakOptions += QLatin1Char(':');
    env.insert(QStringLiteral("LSAN_OPTIONS"), leakOptions + QStringLiteral("suppressions=" HV_LEAK_SUPPRESSIONS));
    return env;
}

struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProgramRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      qint64* pid = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (pid && process.waitForStarted(kWaitMs))
        *pid = process.processId();
    ProgramRun run;
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "halvoran did not end: " << qPrintable(args.join(QLatin1Char(' ')));
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ProgramRun runHalvoran(const QStringList& args, const QProcessEnvironment& env = plainEnvironment())
{
    return runProgram(QStringLiteral(HV_HALVORAN_PROGRAM), args, env);
}

// A copy of the built halvoran alone in a folder of its own, where it finds no halvoran-tray beside it.
QString halvoranAloneIn(const QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("halvoran"));
    if (!QFile::copy(QStringLiteral(HV_HALVORAN_PROGRAM), copy))
        return {};
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    return copy;
}

// Settings that make a start fail at once (a port that is no number).
QString brokenSettingsIn(const QTemporaryDir& dir)
{
    const QString settings = dir.filePath(QStringLiteral("broken.conf"));
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("[service]\nport=eleven\n");
    return settings;
}

struct LineCase {
    const char* name;
    QStringList args;
    int exitCode;
    const char* out; // the whole standard output
};

// Names the case in CTest listings instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProgramCommandLineTest, endsAsExpected)
{
    const ProgramRun run = runHalvoran(GetParam().args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.out, QByteArray(GetParam().out));
    EXPECT_EQ(run.err, QByteArray());
}

const LineCase kLineCases[] = {
    {"install_with_a_further_word_ends_silently", {"-install", "now"}, 2, ""},
    {"service_in_capitals_with_a_further_word", {"-SERVICE", "x"}, 2, ""},
    {"switch_with_a_trailing_blank", {"-uninstall "}, 2, ""},
    {"unknown_switch", {"-start"}, 2, ""},
    {"qt_options_are_no_switch", {"-platform", "offscreen"}, 2, ""},
    {"version", {"--version"}, 0, "Halvoran v" HV_EXPECTED_VERSION "\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, ProgramCommandLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Program, helpPrintsUsageOnStandardOutput)
{
    const ProgramRun run = runHalvoran({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* word : {"-install", "-uninstall", "-service", "HALVORAN_CONFIG"})
        EXPECT_TRUE(run.out.contains(word)) << word;
    EXPECT_TRUE(run.err.isEmpty());
}

TEST(Program, linksNoDisplayLibrary)
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        GTEST_SKIP() << "readelf is not available";
    QProcess process;
    process.start(readelf, {QStringLiteral("-d"), QStringLiteral(HV_HALVORAN_PROGRAM)});
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    const QString dynamic = QString::fromLocal8Bit(process.readAllStandardOutput());
    QStringList needed;
    const QRegularExpression entry(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    for (auto it = entry.globalMatch(dynamic); it.hasNext();)
        needed << it.next().captured(1);
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Core.so.6"))) << qPrintable(dynamic);
    const QRegularExpression display(
        QStringLiteral("^lib(Qt6(Gui|Widgets|OpenGL|XcbQpa)|GL|EGL|OpenGL|X11|xcb|wayland|xkbcommon)"));
    for (const QString& library : needed)
        EXPECT_FALSE(display.match(library).hasMatch()) << qPrintable(library);
}

TEST(Program, trayProgramAnswersItsOwnCommandLineOnly)
{
    const QString tray = QStringLiteral(HV_TRAY_PROGRAM);
    const ProgramRun version = runProgram(tray, {QStringLiteral("--version")}, plainEnvironment());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("Halvoran v" HV_EXPECTED_VERSION "\n"));
    const ProgramRun help = runProgram(tray, {QStringLiteral("--help")}, plainEnvironment());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("halvoran-tray")) << help.out.constData();
    // The service modes belong to halvoran.
    for (const char* word : {"-install", "-service", "-uninstall", "now"}) {
        const ProgramRun run = runProgram(tray, {QString::fromLatin1(word)}, plainEnvironment());
        EXPECT_EQ(run.exitCode, 2) << word;
        EXPECT_EQ(run.out + run.err, QByteArray()) << word;
    }
}

// halvoran in a folder with a stand-in halvoran-tray that reports how it was started: a stand-alone run
// on a display becomes that program in the same process, with the same environment; without a display, or
// with a switch, halvoran runs its own mode.
TEST(Program, standAloneOnADisplayBecomesTheTrayProgramBesideIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString halvoran = halvoranAloneIn(dir);
    ASSERT_FALSE(halvoran.isEmpty());
    {
        QFile tray(dir.filePath(QStringLiteral("halvoran-tray")));
        ASSERT_TRUE(tray.open(QIODevice::WriteOnly));
        tray.write("#!/bin/sh\necho \"tray $$ args:$# config:$HALVORAN_CONFIG\"\n");
        tray.close();
        tray.setPermissions(tray.permissions() | QFileDevice::ExeOwner);
    }
    const QString settings = brokenSettingsIn(dir);
    QProcessEnvironment env = plainEnvironment();
    env.insert(QStringLiteral("HALVORAN_CONFIG"), settings);
    QProcessEnvironment display = env;
    display.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    QProcessEnvironment wayland = env;
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-97"));

    for (const auto& [name, environment] : {std::pair{"x11", display}, std::pair{"wayland", wayland}}) {
        SCOPED_TRACE(name);
        qint64 pid = 0;
        const ProgramRun run = runProgram(halvoran, {}, environment, &pid);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(run.out, QStringLiteral("tray %1 args:0 config:%2\n").arg(pid).arg(settings).toUtf8());
    }

    // No display, or a switch other than none: halvoran's own mode (here, the start that fails).
    const ProgramRun plain = runProgram(halvoran, {}, env);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.err.startsWith(kStartFailed.toUtf8())) << plain.err.constData();
    const ProgramRun version = runProgram(halvoran, {QStringLiteral("--version")}, display);
    EXPECT_EQ(version.out, QByteArray("Halvoran v" HV_EXPECTED_VERSION "\n"));
}

TEST(Program, serviceFromATerminalIsRefusedWithTheMessageOnStandardError)
{
    // Which refusal depends on whether this machine runs systemd; both end in failure.
    const QString expected =
        QDir(QStringLiteral("/run/systemd/system")).exists() ? kExpectedService : kServiceNotSupported;
    QProcessEnvironment unreachableDisplay = plainEnvironment();
    unreachableDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    const struct {
        const char* name;
        QStringList args;
        QProcessEnvironment env;
    } cases[] = {
        {"no_display", {QStringLiteral("-service")}, plainEnvironment()},
        {"capitals", {QStringLiteral("-SERVICE")}, plainEnvironment()},
        {"display_that_cannot_be_reached", {QStringLiteral("-service")}, unreachableDisplay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runHalvoran(c.args, c.env);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
        EXPECT_TRUE(QString::fromUtf8(run.err).split(QLatin1Char('\n')).contains(expected)) << run.err.constData();
    }
}

// A private X server for the runs that need a display; it has no notification area.
class Xvfb {
public:
    Xvfb()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        // -displayfd 1: the server picks a free display and prints its number when it is ready.
        m_server.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("640x480x24")});
        QByteArray out;
        while (!out.contains('\n') && m_server.waitForReadyRead(kWaitMs))
            out += m_server.readAllStandardOutput();
        if (out.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    ~Xvfb()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(kWaitMs))
            m_server.kill();
    }
    QString display() const { return m_display; } // empty: no X server here

private:
    QProcess m_server;
    QString m_display;
};

enum class Launch {
    Halvoran,      // the built halvoran, halvoran-tray beside it
    HalvoranAlone, // a copy of halvoran in a folder without halvoran-tray
    Tray           // halvoran-tray itself
};

struct ForegroundCase {
    const char* name;
    int signalNumber;
    bool display; // run on a display without a tray
    Launch launch = Launch::Halvoran;
};

void PrintTo(const ForegroundCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForegroundTest : public ::testing::TestWithParam<ForegroundCase> {};

TEST_P(ForegroundTest, runsUntilTheSignalAndClosesTheClientsConnection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("halvoran.conf"));
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[service]\nport=0\nlisten=127.0.0.1\nallow=" + QFile::encodeName(dir.path()) + "\n");
    }
    QProcessEnvironment env = plainEnvironment();
    env.insert(QStringLiteral("HALVORAN_CONFIG"), settings);
    std::optional<Xvfb> xvfb;
    if (GetParam().display) {
        xvfb.emplace();
        if (xvfb->display().isEmpty())
            GTEST_SKIP() << "Xvfb is not available";
        env.insert(QStringLiteral("DISPLAY"), xvfb->display());
    }

    QString program = QStringLiteral(HV_HALVORAN_PROGRAM);
    if (GetParam().launch == Launch::Tray)
        program = QStringLiteral(HV_TRAY_PROGRAM);
    if (GetParam().launch == Launch::HalvoranAlone) {
        program = halvoranAloneIn(dir);
        ASSERT_FALSE(program.isEmpty());
        // A display that is named is enough for halvoran to look for the tray program.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    }

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, QStringList{});
    ASSERT_TRUE(process.waitForStarted(kWaitMs));

    // The status text, printed once on the terminal (never a dialog): two lines, the port being the one
    // the system chose.
    QByteArray out;
    const QRegularExpression status(QStringLiteral("^Halvoran v1\\.0\\.12 Ready\\nListening: (\\d+)\\n$"));
    QRegularExpressionMatch match;
    while (!(match = status.match(QString::fromUtf8(out))).hasMatch() && process.waitForReadyRead(kWaitMs))
        out += process.readAllStandardOutput();
    ASSERT_TRUE(match.hasMatch()) << out.constData() << process.readAllStandardError().constData();
    const int port = match.captured(1).toInt();

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    ASSERT_TRUE(client.waitForConnected(kWaitMs));
    client.write("hello");
    QByteArray greeting;
    while (greeting.size() < 27 && client.waitForReadyRead(kWaitMs))
        greeting += client.readAll();
    EXPECT_EQ(greeting, QByteArray("helo Halvoran v" HV_EXPECTED_VERSION " Ready"));

    ::kill(pid_t(process.processId()), GetParam().signalNumber);
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(client.state() == QAbstractSocket::UnconnectedState || client.waitForDisconnected(kWaitMs));
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray()); // the status text came only once
    const QByteArray err = process.readAllStandardError();
    if (GetParam().launch == Launch::HalvoranAlone) {
        // How to get the tray, once, before what the service itself logs there.
        EXPECT_EQ(QString::fromUtf8(err).split(QLatin1Char('\n')).count(kTrayNotInstalled), 1) << err.constData();
        EXPECT_TRUE(err.startsWith(kTrayNotInstalled.toUtf8() + '\n')) << err.constData();
    }
}

const ForegroundCase kForegroundCases[] = {
    {"sigterm_without_display", SIGTERM, false},
    {"sigint_without_display", SIGINT, false},
    {"sigterm_on_a_display_without_tray", SIGTERM, true},
    {"display_without_the_tray_program", SIGTERM, false, Launch::HalvoranAlone},
    {"tray_program_without_display", SIGINT, false, Launch::Tray},
};

INSTANTIATE_TEST_SUITE_P(Table, ForegroundTest, ::testing::ValuesIn(kForegroundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Program, foregroundWithUnreadableSettingsFailsWithTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("halvoran.conf"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[service]\nport=eleven\n");
    file.close();
    QProcessEnvironment env = plainEnvironment();
    env.insert(QStringLiteral("HALVORAN_CONFIG"), settings);
    const ProgramRun run = runHalvoran({}, env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(kStartFailed.toUtf8())) << run.err.constData();
    EXPECT_TRUE(run.err.contains("halvoran.conf")) << run.err.constData();

    // A file named by HALVORAN_CONFIG that does not exist (a typo) stops the start too.
    env.insert(QStringLiteral("HALVORAN_CONFIG"), dir.filePath(QStringLiteral("halvoarn.conf")));
    const ProgramRun typo = runHalvoran({}, env);
    EXPECT_EQ(typo.exitCode, 1);
    EXPECT_TRUE(typo.err.startsWith(kStartFailed.toUtf8())) << typo.err.constData();
    EXPECT_TRUE(typo.err.contains("halvoarn.conf")) << typo.err.constData();
}

} // namespace

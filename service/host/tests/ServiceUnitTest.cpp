/*
 * Checks the systemd unit text made for the program, along with the quoting of its path and the
 * vetting of service names. Most tests compare strings: required lines, the packaged unit file,
 * and a table of paths in which a null expectation means refusal. The last one writes a unit and a
 * runnable program to a temporary folder and has systemd-analyze judge them; it is skipped where
 * that tool is not installed. The tests share no changing state and can run in any order.
 */
#include "service/host/ServiceUnit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::host;

namespace {

TEST(ServiceUnit, runsTheProgramAsASandboxedNotifyServiceStartedAtBoot)
{
    const std::optional<QString> text = serviceUnitText(QStringLiteral("/usr/bin/halvoran"), QStringLiteral("Halvoran"));
    ASSERT_TRUE(text);
    // Whole lines are compared, so "CapabilityBoundingSet=" matches only the empty assignment,
    // which takes away all capabilities. A line that grants one after the equals sign would fail.
    const QStringList lines = text->split(QLatin1Char('\n'));
    for (const char* required : {
             "Description=Halvoran", "Type=notify", "ExecStart=\"/usr/bin/halvoran\" -service",
             "WantedBy=multi-user.target", "DynamicUser=yes", "SupplementaryGroups=adm",
             "ProtectSystem=strict", "ProtectHome=yes", "NoNewPrivileges=yes", "PrivateTmp=yes",
             "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX", "CapabilityBoundingSet=",
             "SystemCallFilter=@system-service", "UMask=0077"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(required))) << required;
    EXPECT_FALSE(text->contains(QLatin1String("User=root")));
    EXPECT_FALSE(text->contains(QLatin1String("LocalSystem")));
}

// The unit shipped for packagers is the one -install writes for a program in /usr/local/bin.
TEST(ServiceUnit, packagedUnitIsTheInstalledOne)
{
    // The comparison is exact, blank lines and comments included: a change to the generated text
    // needs the same change in the packaged file.
    QFile packaged(QStringLiteral(HV_PACKAGING_DIR "/halvoran.service"));
    ASSERT_TRUE(packaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(packaged.readAll()),
              serviceUnitText(QStringLiteral("/usr/local/bin/halvoran"), QStringLiteral("Halvoran")));
}

struct PathCase {
    const char* name;
    const char* path;
    const char* quoted; // nullptr: refused
};

// Names the case in CTest listings instead of dumping its bytes.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExecPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ExecPathTest, isQuotedOrRefused)
{
    const std::optional<QString> quoted = quotedExecPath(QString::fromUtf8(GetParam().path));
    if (!GetParam().quoted)
        EXPECT_FALSE(quoted) << qPrintable(*quoted);
    else
        EXPECT_EQ(quoted.value_or(QStringLiteral("<refused>")), QString::fromUtf8(GetParam().quoted));
}

// systemd takes % as the start of a specifier, so 100% must be written 100%%, while $HOME stays as
// it is in the program's path. Inside the quotes, a"b\c becomes a\"b\\c. A line break cannot be
// let through, since the text after it would be read as a directive of its own.
const PathCase kPathCases[] = {
    {"plain", "/usr/bin/halvoran", "\"/usr/bin/halvoran\""},
    {"blank", "/opt/my apps/halvoran", "\"/opt/my apps/halvoran\""},
    {"percent_is_no_specifier", "/opt/100%/halvoran", "\"/opt/100%%/halvoran\""},
    {"dollar_is_literal_in_the_command", "/opt/$HOME/halvoran", "\"/opt/$HOME/halvoran\""},
    {"quote_and_backslash", "/opt/a\"b\\c/halvoran", "\"/opt/a\\\"b\\\\c/halvoran\""},
    {"non_ascii", "/opt/año/halvoran", "\"/opt/año/halvoran\""},
    {"relative", "bin/halvoran", nullptr},
    {"empty", "", nullptr},
    {"line_break_would_add_directives", "/opt/x\nExecStartPre=/bin/sh -c id", nullptr},
    {"carriage_return", "/opt/x\rhalvoran", nullptr},
    {"tab", "/opt/x\thalvoran", nullptr},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, ExecPathTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceUnit, serviceNamesThatCouldLeaveTheUnitFolderAreRefused)
{
    EXPECT_TRUE(validServiceName(QStringLiteral("halvoran")));
    EXPECT_TRUE(validServiceName(QStringLiteral("halvoran-test_2.x")));
    // The name with a final newline catches a pattern that ends in $, which would also match just
    // before that newline.
    for (const char* bad : {"", "../halvoran", "a/b", ".halvoran", "hal voran", "halvoran\n"})
        EXPECT_FALSE(validServiceName(QString::fromLatin1(bad))) << bad;
}

// systemd's own checker reads the unit as systemd would: the escaped path must name the real file, and
// the sandbox must rate as well protected.
TEST(ServiceUnit, passesSystemdAnalyzeVerifyAndSecurity)
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Blank, percent and dollar in one real path: if any of them were escaped wrongly, the unit
    // would name a program that does not exist, and verify would complain.
    const QString programDir = dir.filePath(QStringLiteral("odd 100% $dir"));
    ASSERT_TRUE(QDir().mkpath(programDir));
    const QString program = programDir + QStringLiteral("/halvoran");
    // verify looks for the program on disk and wants it executable, so a small real one is copied
    // there.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                       | QFileDevice::ExeOther);

    const std::optional<QString> text = serviceUnitText(program, QStringLiteral("Halvoran"));
    ASSERT_TRUE(text);
    const QString unitPath = dir.filePath(QStringLiteral("halvoran.service"));
    QFile unit(unitPath);
    ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
    unit.write(text->toUtf8());
    // Closing flushes the buffered text; without it the separate systemd-analyze process could
    // read an empty or partial unit.
    unit.close();

    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    // With this option, warnings also make the exit code non-zero, for the unit itself and for the
    // units it depends on.
    verify.start(analyze, {QStringLiteral("verify"), QStringLiteral("--recursive-errors=yes"), unitPath});
    ASSERT_TRUE(verify.waitForFinished(120000));
    const QString verifyOutput = QString::fromLocal8Bit(verify.readAll());
    EXPECT_EQ(verify.exitCode(), 0) << qPrintable(verifyOutput);
    EXPECT_FALSE(verifyOutput.contains(QLatin1String("halvoran.service:"))) << qPrintable(verifyOutput);

    QProcess security;
    security.setProcessChannelMode(QProcess::MergedChannels);
    // Offline mode rates the unit file itself, so the unit need not be loaded into a running
    // service manager.
    security.start(analyze, {QStringLiteral("security"), QStringLiteral("--offline=yes"), unitPath});
    ASSERT_TRUE(security.waitForFinished(120000));
    const QString report = QString::fromLocal8Bit(security.readAll());
    const QRegularExpressionMatch level =
        QRegularExpression(QStringLiteral("Overall exposure level for halvoran.service: ([0-9.]+)")).match(report);
    ASSERT_TRUE(level.hasMatch()) << qPrintable(report);
    // The scale runs from 0 to 10 and lower means less exposed. Loosening a sandbox line in the
    // unit can push the figure over this limit.
    EXPECT_LE(level.captured(1).toDouble(), 2.0) << qPrintable(report);
}

} // namespace

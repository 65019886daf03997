// -install and -uninstall against a unit folder in a temporary directory and a systemctl that only
// records its calls: nothing here touches the real system.
#include "RecordingSink.h"
#include "service/host/HostTexts.h"
#include "service/host/RunModes.h"
#include "service/host/ServiceUnit.h"
#include "service/host/clsNTService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::host;

namespace {

// A path that AddService accepts; the last test shows one under /home being refused.
const QString kProgram = QStringLiteral("/usr/bin/halvoran");

enum class Command { Install, Uninstall };

// One row: the state of the machine before the command, then what must be seen after it. The
// defaults describe a machine with systemd, root rights and a working systemctl but no unit yet,
// so a row names just what differs. Designated initializers must follow the order of these fields,
// so a new field has to go where the rows can still list it in order.
struct CommandCase {
    const char* name;
    Command command;
    bool systemd = true;
    bool privileged = true;
    bool systemctlPresent = true;
    bool installedBefore = false;
    const char* failingVerb = nullptr; // the recorder fails this systemctl verb
    int exitCode = 0;
    const char* info = nullptr;       // the information message expected, if any
    QStringList errorParts = {};      // parts of the one error message expected; none: no error
    QStringList calls = {};           // systemctl calls, in order
    bool installedAfter = false;
};

// Names the case in CTest listings instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gives each test its own folder tree, removed again with m_dir. The TEST_F tests below use this
// fixture too and have no parameter, so SetUp and the helpers must not call GetParam().
class ServiceCommandsTest : public ::testing::TestWithParam<CommandCase> {
protected:
    // Creates the unit folder and bin, but neither the systemd runtime folder nor systemctl. Both
    // stay absent until a test adds them, which is how the rows without systemd or without
    // systemctl get their machine.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_system.unitDirectory = m_dir.filePath(QStringLiteral("units"));
        m_system.systemdRuntimeDirectory = m_dir.filePath(QStringLiteral("run-systemd"));
        m_system.systemctl = m_dir.filePath(QStringLiteral("bin/systemctl"));
        ASSERT_TRUE(QDir().mkpath(m_system.unitDirectory));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
    }

    void writeRecorder()
    {
        // Appends its arguments to calls.log; fails a verb for which a file fail-<verb> exists, printing
        // that file as systemctl prints its reason.
        QFile script(m_system.systemctl);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The call is logged before the failure check, so a failing verb still appears in calls().
        // For "systemctl enable halvoran.service" the log gains the line "enable
        // halvoran.service"; if fail-enable exists, its text then goes to standard error and the
        // status is 1, which the error message must quote.
        script.write("#!/bin/sh\n"
                     "here=$(dirname \"$0\")\n"
                     "echo \"$*\" >> \"$here/calls.log\"\n"
                     "if [ -f \"$here/fail-$1\" ]; then cat \"$here/fail-$1\" >&2; exit 1; fi\n"
                     "exit 0\n");
        // Closed before it is run: this flushes the text, and Linux refuses to execute a file that
        // is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Returns one entry per systemctl call, oldest first. The recorder creates the log on its
    // first call, so a log that cannot be opened is taken as no calls. Skipping empty parts drops
    // the piece after the final newline.
    QStringList calls() const
    {
        QFile log(m_dir.filePath(QStringLiteral("bin/calls.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString unitPath() const { return m_system.unitDirectory + QStringLiteral("/halvoran.service"); }

    QTemporaryDir m_dir;
    ServiceSystem m_system;
};

// Builds the machine the row describes, runs the command once through runInstall or runUninstall,
// then compares exit status, messages, systemctl calls and the presence of the unit.
TEST_P(ServiceCommandsTest, runs)
{
    const CommandCase& c = GetParam();
    if (c.systemd) {
        ASSERT_TRUE(QDir().mkpath(m_system.systemdRuntimeDirectory));
    }
    if (c.systemctlPresent)
        writeRecorder();
    // The verb becomes a file name: "stop" gives bin/fail-stop, which the recorder looks for when
    // its first argument is stop. The file is closed at the end of the block, so its text is on
    // disk before the command runs.
    if (c.failingVerb) {
        QFile fail(m_dir.filePath(QStringLiteral("bin/fail-%1").arg(QLatin1String(c.failingVerb))));
        ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
        fail.write("Failed to do it: Access denied\n");
    }
    // A single line is enough, since the rows check whether the unit exists afterwards and not
    // what it contains.
    if (c.installedBefore) {
        QFile unit(unitPath());
        ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        unit.write("[Unit]\n");
    }
    const bool privileged = c.privileged;
    m_system.isPrivileged = [privileged] { return privileged; };

    RecordingSink sink;
    // The constructor takes the ServiceSystem by value, so m_system must be complete here; later
    // changes to it would not reach the service.
    clsNTService service(m_system);
    const int status = c.command == Command::Install ? runInstall(sink, service, kProgram)
                                                     : runUninstall(sink, service);

    // The exit status is not the error code. Without systemctl, for example, the message must
    // contain "(código 2)" while the command still ends with 1.
    EXPECT_EQ(status, c.exitCode);
    if (c.info)
        EXPECT_EQ(sink.infos, QStringList{QString::fromUtf8(c.info)});
    else
        EXPECT_TRUE(sink.infos.isEmpty()) << qPrintable(sink.infos.join(QLatin1Char('|')));
    // A row without error parts demands silence even when the command fails: uninstalling without
    // systemd must end with 1 and show no message of either kind.
    if (c.errorParts.isEmpty()) {
        EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join(QLatin1Char('|')));
    } else {
        // An ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(sink.errors.size(), 1);
        for (const QString& part : c.errorParts)
            EXPECT_TRUE(sink.errors.first().contains(part)) << qPrintable(sink.errors.first()) << " lacks "
                                                            << qPrintable(part);
    }
    // Compares the whole list, so an extra, missing or reordered call fails the row.
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(QFile::exists(unitPath()), c.installedAfter);
}

// The failure rows fix where each command stops and what it leaves behind. A failed daemon-reload
// prevents enable, and a failed enable comes after both calls; in either case the written unit
// stays. On uninstall a failed stop is ignored, but a failed disable ends the command before the
// unit is removed, so the calls are stop and disable without daemon-reload.
const CommandCase kCases[] = {
    {.name = "install_writes_reloads_and_enables",
     .command = Command::Install,
     .info = "Servicio instalado correctamente. Es posible que tenga que reiniciar el administrador de "
             "servicios para ver a Halvoran en la lista.",
     .calls = {"daemon-reload", "enable halvoran.service"},
     .installedAfter = true},
    {.name = "install_over_an_installed_unit",
     .command = Command::Install,
     .installedBefore = true,
     .info = "Servicio instalado correctamente. Es posible que tenga que reiniciar el administrador de "
             "servicios para ver a Halvoran en la lista.",
     .calls = {"daemon-reload", "enable halvoran.service"},
     .installedAfter = true},
    {.name = "install_without_systemd",
     .command = Command::Install,
     .systemd = false,
     .exitCode = 1,
     .errorParts = {"Halvoran sólo se puede instalar como servicio en sistemas con systemd."}},
    {.name = "install_without_root",
     .command = Command::Install,
     .privileged = false,
     .exitCode = 1,
     .errorParts = {"No se pudo instalar el servicio Halvoran.", "sudo", "(código 1)"}},
    {.name = "install_without_systemctl",
     .command = Command::Install,
     .systemctlPresent = false,
     .exitCode = 1,
     .errorParts = {"No se pudo instalar", "No se encontró el programa systemctl", "(código 2)"}},
    {.name = "install_when_enable_fails",
     .command = Command::Install,
     .failingVerb = "enable",
     .exitCode = 1,
     .errorParts = {"No se pudo instalar", "systemctl enable halvoran.service terminó con el código 1",
                    "Failed to do it: Access denied"},
     .calls = {"daemon-reload", "enable halvoran.service"},
     .installedAfter = true},
    {.name = "install_when_reload_fails_does_not_enable",
     .command = Command::Install,
     .failingVerb = "daemon-reload",
     .exitCode = 1,
     .errorParts = {"systemctl daemon-reload terminó con el código 1"},
     .calls = {"daemon-reload"},
     .installedAfter = true},
    {.name = "uninstall_stops_disables_removes_and_reloads",
     .command = Command::Uninstall,
     .installedBefore = true,
     .info = "Servicio desinstalado correctamente. Es posible que tenga que reiniciar el administrador de "
             "servicios para que Halvoran desaparezca de la lista.",
     .calls = {"stop halvoran.service", "disable halvoran.service", "daemon-reload"}},
    {.name = "uninstall_of_a_stopped_service",
     .command = Command::Uninstall,
     .installedBefore = true,
     .failingVerb = "stop",
     .info = "Servicio desinstalado correctamente. Es posible que tenga que reiniciar el administrador de "
             "servicios para que Halvoran desaparezca de la lista.",
     .calls = {"stop halvoran.service", "disable halvoran.service", "daemon-reload"}},
    {.name = "uninstall_when_disable_fails_keeps_the_unit",
     .command = Command::Uninstall,
     .installedBefore = true,
     .failingVerb = "disable",
     .exitCode = 1,
     .errorParts = {"No se pudo desinstalar el servicio Halvoran.", "systemctl disable halvoran.service",
                    "Access denied"},
     .calls = {"stop halvoran.service", "disable halvoran.service"},
     .installedAfter = true},
    {.name = "uninstall_when_not_installed",
     .command = Command::Uninstall,
     .exitCode = 1,
     .errorParts = {"No se pudo desinstalar", "no está instalado", "(código 2)"}},
    {.name = "uninstall_without_root",
     .command = Command::Uninstall,
     .privileged = false,
     .installedBefore = true,
     .exitCode = 1,
     .errorParts = {"No se pudo desinstalar", "sudo"},
     .installedAfter = true},
    {.name = "uninstall_without_systemd_ends_silently",
     .command = Command::Uninstall,
     .systemd = false,
     .installedBefore = true,
     .exitCode = 1,
     .installedAfter = true},
};

INSTANTIATE_TEST_SUITE_P(Table, ServiceCommandsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls AddService directly to check what the table does not: the text and the permissions of the
// unit it writes.
TEST_F(ServiceCommandsTest, installedUnitIsTheServiceUnitReadableByAll)
{
    ASSERT_TRUE(QDir().mkpath(m_system.systemdRuntimeDirectory));
    writeRecorder();
    m_system.isPrivileged = [] { return true; };
    clsNTService service(m_system);
    // An ASSERT, since the checks below need the written unit; on failure the reason from
    // LastError() is printed.
    ASSERT_EQ(service.AddService(QStringLiteral("halvoran"), kProgram, QStringLiteral("Halvoran"), true, false),
              std::nullopt)
        << qPrintable(service.LastError());
    QFile unit(unitPath());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(unit.readAll()), serviceUnitText(kProgram, QStringLiteral("Halvoran")));
    // Qt also reports what the current user may do, which depends on who runs the test, so those
    // bits are masked out. What remains must be 0644: the owner reads and writes, group and others
    // read.
    EXPECT_EQ(unit.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// The machine is set up so that an install could succeed, which leaves the arguments as the reason
// for each EINVAL.
TEST_F(ServiceCommandsTest, unsafeNamesAndUnusablePathsAreRefusedBeforeAnythingRuns)
{
    ASSERT_TRUE(QDir().mkpath(m_system.systemdRuntimeDirectory));
    writeRecorder();
    m_system.isPrivileged = [] { return true; };
    clsNTService service(m_system);
    // Joined to the unit folder, this name would put evil.service one level above it.
    EXPECT_EQ(service.AddService(QStringLiteral("../evil"), kProgram, QStringLiteral("x"), true, false), EINVAL);
    // The line break would end the program's line in the unit and let the rest of the path begin a
    // section of its own.
    EXPECT_EQ(service.AddService(QStringLiteral("halvoran"), QStringLiteral("/x\n[Service]"), QStringLiteral("x"),
                                 true, false),
              EINVAL);
    EXPECT_EQ(service.AddService(QStringLiteral("halvoran"), QStringLiteral("/home/ana/build/halvoran"),
                                 QStringLiteral("Halvoran"), true, false),
              EINVAL);
    // Read before RemoveService below, whose own failure may replace the text. The message must
    // point the user to a folder that can be used.
    EXPECT_TRUE(service.LastError().contains(QLatin1String("/usr/local/bin"))) << qPrintable(service.LastError());
    // This path would lead back to halvoran.service in the unit folder, so the refusal has to come
    // from the name itself. EINVAL also tells it apart from the code 2 of a unit that is not
    // installed.
    EXPECT_EQ(service.RemoveService(QStringLiteral("../units/halvoran")), EINVAL);
    // Neither a systemctl call nor a file in the unit folder may remain from the refused requests,
    // so the arguments have to be checked before anything is written.
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(QDir(m_system.unitDirectory).isEmpty());
}

} // namespace

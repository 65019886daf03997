#include "client/connection/SshTunnel.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool isDigits(const QString& text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Letters, digits and a few marks only: nothing ssh could read as an option, a second word, a
// token ("%h") or a jump ("user@a,b").
bool isPlainName(const QString& text, const QString& marks)
{
    if (text.isEmpty() || text.startsWith('-'))
        return false;
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !marks.contains(c))
            return false;
    return true;
}

}  // namespace

std::optional<SshTunnel::Target> SshTunnel::parse(const QString& address, QString& error, QString* path)
{
    const QString text = address.trimmed();
    if (!isSshAddress(text)) {
        error = QStringLiteral("not an ssh:// address");
        return std::nullopt;
    }
    QString authority = text.mid(6);
    const qsizetype slash = authority.indexOf('/');
    if (path)
        *path = slash >= 0 ? authority.mid(slash) : QString();
    if (slash >= 0)
        authority.truncate(slash);
    Target target;
    const qsizetype at = authority.indexOf('@');
    if (at >= 0) {
        target.user = authority.left(at);
        authority = authority.mid(at + 1);
        if (!isPlainName(target.user, QStringLiteral("._-"))) {
            error = QStringLiteral("not a user name ssh can take: '%1'").arg(target.user);
            return std::nullopt;
        }
    }
    QString portText;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0) {
            error = QStringLiteral("an IPv6 address needs its closing ']'");
            return std::nullopt;
        }
        target.host = authority.mid(1, close - 1);
        const QString rest = authority.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':')) {
            error = QStringLiteral("unexpected text after ']': '%1'").arg(rest);
            return std::nullopt;
        }
        portText = rest.mid(1);
        if (!isPlainName(target.host, QStringLiteral(":.%")) || !target.host.contains(':')) {
            error = QStringLiteral("not an IPv6 address: '%1'").arg(target.host);
            return std::nullopt;
        }
    } else {
        const qsizetype colon = authority.indexOf(':');
        target.host = colon >= 0 ? authority.left(colon) : authority;
        portText = colon >= 0 ? authority.mid(colon + 1) : QString();
        if (!isPlainName(target.host, QStringLiteral(".-_"))) {
            error = target.host.isEmpty() ? QStringLiteral("the host is missing")
                                          : QStringLiteral("not a host name ssh can take: '%1'").arg(target.host);
            return std::nullopt;
        }
    }
    if (!portText.isEmpty() || authority.endsWith(':')) {
        target.sshPort = isDigits(portText) ? portText.toInt() : 0;
        if (target.sshPort < 1 || target.sshPort > 65535) {
            error = QStringLiteral("not an ssh port from 1 to 65535: '%1'").arg(portText);
            return std::nullopt;
        }
    }
    return target;
}

QStringList SshTunnel::arguments(const Target& target, const QStringList& extraOptions)
{
    QStringList args{
        QStringLiteral("-W"), QStringLiteral("127.0.0.1:%1").arg(target.servicePort),  // our stdio to the service
        QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),  // keys and agent only, never a prompt
        // Never share a connection with another ssh, nor leave a master behind this one.
        QStringLiteral("-o"), QStringLiteral("ControlMaster=no"),
        QStringLiteral("-o"), QStringLiteral("ControlPath=none"),
        // Says "Authenticated to ..." once logged in: the moment the connection is there.
        QStringLiteral("-o"), QStringLiteral("LogLevel=VERBOSE"),
    };
    args += extraOptions;
    if (target.sshPort > 0)
        args << QStringLiteral("-p") << QString::number(target.sshPort);
    if (!target.user.isEmpty())
        args << QStringLiteral("-l") << target.user;
    // Whatever follows "--" is the destination, never an option.
    args << QStringLiteral("--") << target.host;
    return args;
}

SshTunnel::SshTunnel()
{
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, [this] {
        const QString said = sshMessage();
        fail(QStringLiteral("ssh did not log in within %1 s%2")
                 .arg(kReadyTimeoutMs / 1000)
                 .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    });
}

SshTunnel::~SshTunnel()
{
    stop();
    // Killed already: each is reaped at once.
    for (const auto& process : m_ending)
        process->waitForFinished(1000);
}

void SshTunnel::start(const Target& target)
{
    stop();
    // Processes ended earlier and reaped by now are let go here, outside their own signals.
    std::erase_if(m_ending, [](const auto& p) { return p->state() == QProcess::NotRunning; });
    m_stderr.clear();
    m_ready = false;
    m_failed = false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        fail(QStringLiteral("cannot make the socket pair for ssh: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    m_ownEnd = pair[0];
    const int sshEnd = pair[1];
    // ssh reads and writes in blocking mode; the flag belongs to the open file, so clear it on its end.
    ::fcntl(sshEnd, F_SETFL, ::fcntl(sshEnd, F_GETFL) & ~O_NONBLOCK);

    m_process = std::make_unique<QProcess>();
    QProcess* process = m_process.get();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([sshEnd, parent] {
        // In the child, between fork and exec: only calls that are safe there.
        ::dup2(sshEnd, STDIN_FILENO);
        ::dup2(sshEnd, STDOUT_FILENO);
        ::setpgid(0, 0);  // its own group: a stop ends ssh and whatever it started (ProxyCommand)
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the client killed, even with SIGKILL, ends ssh
        if (::getppid() != parent)
            ::_exit(1);  // the client ended before the line above
    });
    QObject::connect(process, &QProcess::readyReadStandardError, [this] { readMessages(); });
    QObject::connect(process, &QProcess::finished, [this] { ended(); });
    QObject::connect(process, &QProcess::errorOccurred, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            fail(QStringLiteral("cannot start ssh: %1").arg(m_process ? m_process->errorString() : QString()));
    });
    const QStringList extra = QProcess::splitCommand(QString::fromLocal8Bit(qgetenv(kOptionsVariable)));
    process->start(QStringLiteral("ssh"), arguments(target, extra), QIODevice::ReadOnly);
    ::close(sshEnd);
    if (m_failed)
        return;  // could not start; already reported
    m_deadline.start(kReadyTimeoutMs);
}

void SshTunnel::stop()
{
    m_deadline.stop();
    m_failed = true;  // an ending we asked for is no failure
    m_ready = false;
    m_stderr.clear();  // its words belong to the connection that has ended
    closeOwnEnd();
    endProcess();
}

void SshTunnel::closeOwnEnd()
{
    if (m_ownEnd >= 0)
        ::close(m_ownEnd);
    m_ownEnd = -1;
}

void SshTunnel::endProcess()
{
    if (!m_process)
        return;
    QObject::disconnect(m_process.get(), nullptr, nullptr, nullptr);
    if (m_process->state() != QProcess::NotRunning) {
        const qint64 pid = m_process->processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGTERM);
        m_process->kill();
    }
    // Not destroyed here: this may run inside the process object's own signal.
    m_ending.push_back(std::move(m_process));
}

void SshTunnel::readMessages()
{
    if (!m_process)
        return;
    m_stderr += m_process->readAllStandardError();
    if (!m_ready && !m_failed) {
        const qsizetype at = m_stderr.indexOf("Authenticated to ");
        const qsizetype lineEnd = at >= 0 ? m_stderr.indexOf('\n', at) : -1;
        if (lineEnd >= 0) {
            // What ssh said on its way in (a host key added, the login) is no news once it works.
            m_stderr.remove(0, lineEnd + 1);
            m_deadline.stop();
            m_ready = true;
            const int fd = std::exchange(m_ownEnd, -1);
            if (onReady)
                onReady(fd);
            else
                ::close(fd);
            return;
        }
    }
    // Only its last words matter: the reason is at the end.
    if (m_stderr.size() > kMaxMessageBytes)
        m_stderr.remove(0, m_stderr.size() - kMaxMessageBytes);
}

void SshTunnel::ended()
{
    if (m_failed)
        return;
    readMessages();
    if (m_ready) {
        // Its end of the connection is closed now: the connection reports the close and takes ssh's
        // words (takeMessage) in its own time; whatever ssh started goes too.
        if (const qint64 pid = m_process ? m_process->processId() : 0; pid > 0)
            ::kill(-pid_t(pid), SIGTERM);
        return;
    }
    const QString said = sshMessage();
    const int status = m_process ? m_process->exitCode() : -1;
    fail(said.isEmpty() ? QStringLiteral("ssh ended with status %1").arg(status) : said);
}

void SshTunnel::fail(const QString& message)
{
    if (m_failed)
        return;
    m_failed = true;
    m_deadline.stop();
    m_ready = false;
    closeOwnEnd();
    endProcess();
    if (onFailed)
        onFailed(message);
}

QString SshTunnel::takeMessage(int endWaitMs)
{
    if (endWaitMs > 0 && m_ready && m_process && m_process->state() == QProcess::Running)
        m_process->waitForFinished(endWaitMs);
    // ssh writes why it gave up the connection before it closes it: the words are in the pipe by the
    // time the close arrives, so a look without waiting finds them.
    if (m_process && m_process->state() == QProcess::Running) {
        m_process->setReadChannel(QProcess::StandardError);
        m_process->waitForReadyRead(0);
    }
    readMessages();  // also what an ended ssh left in the pipe
    const QString said = sshMessage();
    m_stderr.clear();
    return said;
}

QString SshTunnel::sshMessage()
{
    // ssh's last words are its reason ("Permission denied (publickey).", "Could not resolve ..."); the
    // byte counts it reports at the end of a verbose run are not.
    const QList<QByteArray> lines = m_stderr.trimmed().split('\n');
    QStringList kept;
    for (const QByteArray& line : lines) {
        const QByteArray text = line.trimmed();
        if (!text.isEmpty() && !text.startsWith("Transferred: ") && !text.startsWith("Bytes per second"))
            kept << QString::fromLocal8Bit(text);
    }
    while (kept.size() > 3)
        kept.removeFirst();
    return kept.join(QStringLiteral("; "));
}

#include "client/connection/SshTunnel.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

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

// A port the system has no listener on now, for the forward.
int freeLocalPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Whether something listens on 127.0.0.1:port, from the kernel's table (no probe connection, which
// ssh would carry to the service as a client).
bool listensOnLoopback(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")  // 0A: listening
            return true;
    }
    return false;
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

QStringList SshTunnel::arguments(const Target& target, int localPort, const QStringList& extraOptions)
{
    QStringList args{
        QStringLiteral("-N"),  // no remote command: the forward only
        QStringLiteral("-n"),  // never read our standard input
        QStringLiteral("-o"), QStringLiteral("ExitOnForwardFailure=yes"),
        QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),  // keys and agent only, never a prompt
        QStringLiteral("-L"), QStringLiteral("127.0.0.1:%1:127.0.0.1:%2").arg(localPort).arg(target.servicePort),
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
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_stderr += m_process.readAllStandardError(); });
    QObject::connect(&m_process, &QProcess::finished, [this] { ended(); });
    QObject::connect(&m_process, &QProcess::errorOccurred, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            fail(QStringLiteral("cannot start ssh: %1").arg(m_process.errorString()));
    });
    m_pollTimer.setInterval(kPollMs);
    QObject::connect(&m_pollTimer, &QTimer::timeout, [this] { poll(); });
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, [this] {
        const QString said = sshMessage();
        fail(QStringLiteral("ssh did not open the forward within %1 s%2")
                 .arg(kReadyTimeoutMs / 1000)
                 .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    });
}

SshTunnel::~SshTunnel()
{
    stop();
}

void SshTunnel::start(const Target& target)
{
    stop();
    m_stderr.clear();
    m_ready = false;
    m_failed = false;
    m_localPort = freeLocalPort();
    if (m_localPort == 0) {
        fail(QStringLiteral("no free local port for the ssh forward"));
        return;
    }
    const QStringList extra = QProcess::splitCommand(QString::fromLocal8Bit(qgetenv(kOptionsVariable)));
    m_process.start(QStringLiteral("ssh"), arguments(target, m_localPort, extra), QIODevice::ReadOnly);
    if (m_failed)
        return;  // could not start; already reported
    m_deadline.start(kReadyTimeoutMs);
    m_pollTimer.start();
}

void SshTunnel::stop()
{
    m_pollTimer.stop();
    m_deadline.stop();
    m_failed = true;  // an ending we asked for is no failure
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(1000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    m_ready = false;
}

void SshTunnel::poll()
{
    if (m_ready || m_failed || !listensOnLoopback(m_localPort))
        return;
    m_pollTimer.stop();
    m_deadline.stop();
    m_ready = true;
    takeMessage();  // what ssh said on its way in (a host key added) is no news once it works
    if (onReady)
        onReady(m_localPort);
}

void SshTunnel::ended()
{
    if (m_failed)
        return;
    m_stderr += m_process.readAllStandardError();
    const QString said = sshMessage();
    fail(said.isEmpty() ? QStringLiteral("ssh ended with status %1").arg(m_process.exitCode()) : said);
}

void SshTunnel::fail(const QString& message)
{
    if (m_failed)
        return;
    m_failed = true;
    m_pollTimer.stop();
    m_deadline.stop();
    m_ready = false;
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
    if (onFailed)
        onFailed(message);
}

QString SshTunnel::takeMessage()
{
    // ssh writes why it gave up a forwarded connection before it closes it: the words are in the
    // pipe by the time the close arrives, so a look without waiting finds them.
    if (m_process.state() == QProcess::Running) {
        m_process.setReadChannel(QProcess::StandardError);
        m_process.waitForReadyRead(0);
    }
    m_stderr += m_process.readAllStandardError();
    const QString said = sshMessage();
    m_stderr.clear();
    return said;
}

QString SshTunnel::sshMessage()
{
    // ssh's last words are its reason ("Permission denied (publickey).", "Could not resolve ...").
    const QList<QByteArray> lines = m_stderr.trimmed().split('\n');
    QStringList kept;
    for (const QByteArray& line : lines)
        if (!line.trimmed().isEmpty())
            kept << QString::fromLocal8Bit(line.trimmed());
    while (kept.size() > 3)
        kept.removeFirst();
    return kept.join(QStringLiteral("; "));
}

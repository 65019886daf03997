// Test helper: a real sshd on a loopback port, run by the test as a child in the foreground, with a
// throwaway host key and user key in a temporary folder, and the ssh options that reach it
// (HALVORAN_SSH_OPTIONS). `skipReason()` says why it cannot run here (no sshd, no privilege
// separation folder, ...), so a test can skip with that message.
#pragma once

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <unistd.h>

// Sets HALVORAN_SSH_OPTIONS (read by every ssh:// connection, and inherited by programs started
// meanwhile) and restores it.
class SshOptions {
public:
    explicit SshOptions(const QString& options) : m_old(qgetenv("HALVORAN_SSH_OPTIONS"))
    {
        qputenv("HALVORAN_SSH_OPTIONS", options.toLocal8Bit());
    }
    ~SshOptions() { qputenv("HALVORAN_SSH_OPTIONS", m_old); }
    SshOptions(const SshOptions&) = delete;
    SshOptions& operator=(const SshOptions&) = delete;

private:
    QByteArray m_old;
};

class SshServer {
public:
    static constexpr const char* kSshd = "/usr/sbin/sshd";

    SshServer()
    {
        if (!QFile::exists(kSshd) || QStandardPaths::findExecutable("ssh").isEmpty() ||
            QStandardPaths::findExecutable("ssh-keygen").isEmpty()) {
            m_skip = "sshd, ssh or ssh-keygen is not installed (openssh-server, openssh-client; scripts/setup)";
            return;
        }
        if (::geteuid() == 0 && !QFile::exists("/run/sshd")) {
            m_skip = "sshd run as root needs its privilege separation folder /run/sshd (scripts/setup makes it)";
            return;
        }
        for (const char* key : {"host_key", "user_key"})
            if (QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", file(key)}) != 0) {
                m_skip = "ssh-keygen failed";
                return;
            }
        QFile::copy(file("user_key.pub"), file("authorized_keys"));
        for (int attempt = 0; attempt < 3 && !m_running; ++attempt)
            m_running = startDaemon();
        if (!m_running)
            m_skip = "sshd does not start here: " + QString::fromLocal8Bit(m_log).trimmed();
    }
    ~SshServer()
    {
        if (m_sshd.state() != QProcess::NotRunning) {
            m_sshd.terminate();
            if (!m_sshd.waitForFinished(3000))
                m_sshd.kill();
            m_sshd.waitForFinished(3000);
        }
    }

    QString skipReason() const { return m_skip; }
    int port() const { return m_port; }
    static QString user() { return QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "root" : qgetenv("USER")); }

    // What ssh needs to reach this server without asking anything and without the user's own files.
    QString clientOptions() const
    {
        return QStringLiteral("-F /dev/null -o UserKnownHostsFile=%1 -o StrictHostKeyChecking=no -o IdentitiesOnly=yes "
                              "-i %2")
            .arg(file("known_hosts"), file("user_key"));
    }

private:
    QString file(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    bool startDaemon()
    {
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        QFile config(file("sshd_config"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nAuthorizedKeysFile %3\n"
                                    "StrictModes no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                    "UsePAM no\nPidFile none\nAllowTcpForwarding local\n"
                                    "PermitRootLogin prohibit-password\nLogLevel ERROR\n")
                         .arg(m_port)
                         .arg(file("host_key"), file("authorized_keys"))
                         .toLocal8Bit());
        config.close();
        m_sshd.setProcessChannelMode(QProcess::MergedChannels);
        m_sshd.start(kSshd, {"-D", "-e", "-f", file("sshd_config")});
        if (!m_sshd.waitForStarted(5000))
            return false;
        // Listening once a connection is taken; an sshd that ends says why.
        for (int i = 0; i < 200; ++i) {
            if (m_sshd.waitForFinished(50)) {
                m_log = m_sshd.readAll();
                return false;
            }
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (socket.waitForConnected(200))
                return true;
        }
        m_log = "sshd did not listen within 10 s";
        m_sshd.kill();
        m_sshd.waitForFinished(3000);
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_sshd;
    QString m_skip;
    QByteArray m_log;
    int m_port = 0;
    bool m_running = false;
};

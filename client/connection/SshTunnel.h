// A local port forward through the system's ssh client to a Halvoran service on the far machine's
// loopback, so the log never crosses the network in clear: starts `ssh -N -L 127.0.0.1:<free local
// port>:127.0.0.1:<service port>` (arguments as a list, never through a shell) and says when the
// forward listens or why ssh ended. ssh does all authentication (keys, agent); it runs with
// BatchMode, so it never asks for a password. Plain class for the main window and hvtail; loop thread
// only.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class SshTunnel {
public:
    static constexpr int kReadyTimeoutMs = 30000;  // from the start of ssh to a listening forward
    static constexpr int kPollMs = 50;
    // Extra ssh options (words split as a shell would, without a shell), such as "-i KEY -o ...".
    static constexpr const char* kOptionsVariable = "HALVORAN_SSH_OPTIONS";

    // Where to go: "ssh://[user@]host[:sshport]" names the machine and the account; the service
    // listens on servicePort of that machine's loopback.
    struct Target {
        QString user;      // empty: ssh's choice (the local user or its configuration)
        QString host;      // a name, an IPv4 address, or an IPv6 address without brackets
        int sshPort = 0;   // 0: ssh's choice (22 or its configuration)
        int servicePort = 5998;
    };

    static bool isSshAddress(const QString& text) { return text.trimmed().startsWith(QLatin1String("ssh://")); }

    // "ssh://[user@]host[:sshport]" with an optional "/path" after it (returned in `path`, which is
    // left empty without one). Nothing, and the reason in `error`, when it is malformed or a part
    // could be taken by ssh as an option (a leading '-', blanks, control characters).
    static std::optional<Target> parse(const QString& address, QString& error, QString* path = nullptr);

    // ssh's arguments for `target` with the forward on `localPort`; `extraOptions` go before the
    // destination.
    static QStringList arguments(const Target& target, int localPort, const QStringList& extraOptions);

    SshTunnel();
    ~SshTunnel();
    SshTunnel(const SshTunnel&) = delete;
    SshTunnel& operator=(const SshTunnel&) = delete;

    // Starts ssh (stopping a running one first). Exactly one of onReady or onFailed follows, unless
    // stop() comes first; onFailed may also come later, when ssh ends on its own.
    void start(const Target& target);
    // Ends ssh; no event follows.
    void stop();

    // What ssh has said and not yet been taken (such as "channel 2: open failed: connect failed:
    // Connection refused" when nothing listens behind the forward); ssh keeps running after that.
    QString takeMessage();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool isReady() const { return m_ready; }
    int localPort() const { return m_localPort; }

    std::function<void(int localPort)> onReady;
    // ssh's own message (what it wrote on standard error), or why it could not run.
    std::function<void(const QString& message)> onFailed;

private:
    void poll();
    void ended();
    void fail(const QString& message);
    QString sshMessage();

    QProcess m_process;
    QTimer m_pollTimer;
    QTimer m_deadline;
    QByteArray m_stderr;
    int m_localPort = 0;
    bool m_ready = false;
    bool m_failed = false;
};

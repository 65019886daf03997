// A connection through the system's ssh client to a Halvoran service on the far machine's loopback,
// so the log never crosses the network in clear and nothing is opened to other local users: ssh runs
// `-W 127.0.0.1:<service port>` with one end of a socketpair as its standard input and output, and the
// other end is handed over (onReady) once ssh has logged in. Arguments go as a list, never through a
// shell. ssh does all authentication (keys, agent) with BatchMode, so it never asks for a password;
// ControlMaster=no and ControlPath=none keep it from sharing or outliving the connection. ssh ends with
// its owner however the owner ends (parent-death signal; a process group of its own, ended on stop),
// stopping never waits for it, and what it writes on standard error is kept to its last 16 KB. Plain
// class for the main window and hvtail; loop thread only.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SshTunnel {
public:
    static constexpr int kReadyTimeoutMs = 30000;  // from the start of ssh to its login
    static constexpr qsizetype kMaxMessageBytes = 16 * 1024;  // of ssh's standard error, the last ones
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

    // ssh's arguments for `target`; `extraOptions` go after ours (ssh keeps the first value of an
    // option, so they cannot turn connection sharing back on) and before the destination.
    static QStringList arguments(const Target& target, const QStringList& extraOptions);

    SshTunnel();
    ~SshTunnel();
    SshTunnel(const SshTunnel&) = delete;
    SshTunnel& operator=(const SshTunnel&) = delete;

    // Starts ssh (stopping a running one first). Exactly one of onReady or onFailed follows, unless
    // stop() comes first. Once ready, ssh ending shows as the close of the connection it carried, and
    // takeMessage() has its words.
    void start(const Target& target);
    // Ends ssh without waiting for it; no event follows.
    void stop();

    // What ssh has said and not yet been taken (such as "channel 0: open failed: connect failed:
    // Connection refused" when nothing listens behind it).
    // endWaitMs: after the connection ssh carried was closed by ssh, how long ssh may take to write its
    // reason and end (it is ending; normally a few milliseconds).
    QString takeMessage(int endWaitMs = 0);

    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }
    bool isReady() const { return m_ready; }

    // The connected end of the socketpair (non-blocking, close-on-exec), the receiver's to own and close.
    std::function<void(int fd)> onReady;
    // ssh's own message (what it wrote on standard error), or why it could not run.
    std::function<void(const QString& message)> onFailed;

private:
    void readMessages();
    void ended();
    void fail(const QString& message);
    // Ends ssh and its process group without waiting; the process object is kept until it is reaped.
    void endProcess();
    void closeOwnEnd();
    QString sshMessage();

    std::unique_ptr<QProcess> m_process;
    std::vector<std::unique_ptr<QProcess>> m_ending;  // killed, reaped later
    QTimer m_deadline;
    QByteArray m_stderr;
    int m_ownEnd = -1;  // our end of the socketpair until onReady takes it
    bool m_ready = false;
    bool m_failed = false;
};

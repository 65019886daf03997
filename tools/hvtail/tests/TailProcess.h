// hvtail run as a user would: the real program with its output and error collected while the test's
// loop runs.
#pragma once

#include "client/connection/tests/ConnectionTestSupport.h"

#include <QProcess>

#include <csignal>
#include <sys/types.h>

class TailProcess {
public:
    explicit TailProcess(const QStringList& arguments)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { out += m_process.readAllStandardOutput(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { err += m_process.readAllStandardError(); });
        m_process.start(HV_HVTAIL_PATH, arguments);
    }
    ~TailProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool waitOut(const QByteArray& text, int timeoutMs = 20000)
    {
        return waitUntil([&] { return out.contains(text); }, timeoutMs);
    }
    bool waitErr(const QByteArray& text) { return waitUntil([&] { return err.contains(text); }); }
    void interrupt() { ::kill(pid_t(m_process.processId()), SIGINT); }
    void killHard() { ::kill(pid_t(m_process.processId()), SIGKILL); }
    qint64 pid() const { return m_process.processId(); }
    // The exit status, -1 when it did not end in time or ended by a signal.
    int finish()
    {
        if (!waitUntil([&] { return m_process.state() == QProcess::NotRunning; }))
            return -1;
        out += m_process.readAllStandardOutput();
        err += m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void closeOutput() { m_process.closeReadChannel(QProcess::StandardOutput); }

    QByteArray out;
    QByteArray err;

private:
    QProcess m_process;
};


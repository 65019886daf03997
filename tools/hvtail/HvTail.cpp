#include "tools/hvtail/HvTail.h"

#include "tools/hvtail/TailAlignment.h"
#include "client/log/LogTail.h"
#include "client/log/VisibleText.h"

HvTail::HvTail(TailOptions options, std::function<bool(QByteArrayView)> writeOut,
               std::function<void(const QString&)> writeErr)
    : m_options(std::move(options)), m_writeOut(std::move(writeOut)), m_writeErr(std::move(writeErr))
{
    m_connection.currentFields = [this] {
        return ClientConnection::Fields{QString::number(m_options.bytes), m_options.path};
    };
    m_connection.onStateChange = [this](bool connected) {
        if (connected) {
            m_everConnected = true;
            m_configured = false;
        } else if (m_connection.lastFault()) {
            protocolError(*m_connection.lastFault());
        } else {
            // Through ssh, ssh's own words say more (the service not running behind the forward).
            const QString ssh = m_connection.sshNote().isEmpty() ? QString() : " (ssh: " + m_connection.sshNote() + ")";
            if (m_connection.wasTurnedAway())
                connectionEnded(
                    QStringLiteral("the service is busy with another client or does not accept this address") + ssh,
                    true);
            else
                connectionEnded(QStringLiteral("the service closed the connection") + ssh);
        }
    };
    m_connection.onSocketError = [this](int number, const QString& description) {
        connectionEnded(QStringLiteral("error %1: %2").arg(number).arg(description));
    };
    m_connection.onSshFailed = [this](const QString& message) { connectionEnded(QStringLiteral("ssh: ") + message); };
    m_connection.setSshServicePort(m_options.servicePort);
    m_connection.setStallTimeout(m_options.stallMs);
    m_connection.onConfigurationAccepted = [this] { m_configured = true; };
    m_connection.onConfigurationRefused = [this] { configurationRefused(); };
    m_connection.onLogComplete = [this](const LogSnapshotPtr& log) { logComplete(log); };
    // Negotiated transfers are printed as they arrive; no copy of the log is kept.
    m_connection.setKeepLog(false);
    using Compress = TailOptions::Compress;
    m_connection.setNegotiation(!m_options.plain, m_options.compress == Compress::On    ? ClientConnection::Compression::On
                                                  : m_options.compress == Compress::Off ? ClientConnection::Compression::Off
                                                                                        : ClientConnection::Compression::Auto);
    m_connection.onTransferBegin = [this](bool added) { transferBegin(added); };
    m_connection.onTransferText = [this](QByteArrayView text) { transferText(text); };
    m_connection.onTransferEnd = [this] { transferEnd(); };

    m_retryTimer.setSingleShot(true);
    QObject::connect(&m_retryTimer, &QTimer::timeout, [this] { m_connection.connect(m_options.host); });
    m_goodbyeTimer.setSingleShot(true);
    QObject::connect(&m_goodbyeTimer, &QTimer::timeout, [this] { finish(Done); });
}

void HvTail::start()
{
    m_connection.connect(m_options.host);
}

void HvTail::stop()
{
    if (m_finished || m_stopping)
        return;
    m_stopping = true;
    if (!m_connection.isConnected()) {
        finish(Done);
        return;
    }
    m_connection.disconnect();
    m_goodbyeTimer.start(kGoodbyeWaitMs);
}

void HvTail::logComplete(const LogSnapshotPtr& log)
{
    m_retryMs = kFirstRetryMs;  // the connection works again
    qsizetype first = 0;
    if (m_previous) {
        const TailAlignment a = TailAlignment::align(*m_previous, *log);
        if (a.continues) {
            first = a.firstNewLine;
        } else {
            note(QStringLiteral("the log grew by more than %1 bytes or was replaced; its new tail follows")
                     .arg(m_options.bytes));
        }
    }
    // A tail printed from its start that began inside a line (judged from the text: a plain transfer
    // does not say where in the file it began) leaves that line out.
    if (first == 0 && !m_options.cutLine && SummarizeTail(*log, m_options.bytes).firstLineCut)
        first = 1;
    m_previous = log;
    if (!print(*log, first)) {
        finish(Done);  // nobody reads the output any more
        return;
    }
    settleFirstTail();
    if (!m_options.follow)
        stop();
}

void HvTail::transferBegin(bool added)
{
    if (!added)
        m_skipCutLine = !m_options.cutLine && m_connection.transferHeader().first > 0;
    if (added || !m_printedAny)
        return;
    // A whole tail after an earlier one: the log was replaced or cut (or, without the follow stream,
    // grew by more than a tail). The line that was waiting for its end will not get it.
    if (!write(m_lines.flush()))
        return;
    // On the follow stream every appended byte comes: only a replaced or cut log gives a whole tail.
    if (m_connection.granted().follow)
        note(QStringLiteral("the log was replaced or cut; its new tail follows"));
    else
        note(QStringLiteral("the log grew by more than %1 bytes or was replaced; its new tail follows")
                 .arg(m_options.bytes));
}

void HvTail::transferText(QByteArrayView text)
{
    if (m_skipCutLine) {
        // The cut first line (it may go on over several pieces and transfers) is not printed.
        const qsizetype lineEnd = text.indexOf('\n');
        if (lineEnd < 0)
            return;
        m_skipCutLine = false;
        text = text.sliced(lineEnd + 1);
    }
    write(m_lines.take(text));
    // A line that never ends would wait in memory for ever: one longer than any tail can hold is
    // printed as it stands.
    if (m_lines.waitingBytes() > ServiceBounds::textLimit(m_options.bytes))
        write(m_lines.flush());
}

void HvTail::protocolError(const ServiceFault& fault)
{
    if (m_finished)
        return;
    if (m_stopping) {
        finish(Done);
        return;
    }
    // Connecting again would meet the same service: the error ends the run. The unfinished line of
    // the broken transfer is not printed.
    note(QStringLiteral("protocol error from %1: %2; connection closed").arg(m_options.host, fault.englishText()));
    finish(Failed);
}

void HvTail::transferEnd()
{
    m_retryMs = kFirstRetryMs;  // the connection works again
    m_printedAny = true;
    if (m_finished)
        return;
    if (!m_options.follow) {
        // The last line is printed even when the writer has not ended it yet.
        if (!write(m_lines.flush()))
            return;
        settleFirstTail();
        stop();
        return;
    }
    settleFirstTail();
}

void HvTail::note(const QString& text)
{
    m_writeErr(QStringLiteral("hvtail: ") + (m_options.label.isEmpty() ? QString() : m_options.label + ": ") + text);
}

void HvTail::settleFirstTail()
{
    if (m_firstTailSettled)
        return;
    m_firstTailSettled = true;
    if (onFirstTail)
        onFirstTail();
}

bool HvTail::write(QByteArrayView bytes)
{
    if (m_finished)
        return false;
    if (m_options.escapeControls && !bytes.isEmpty()) {
        // Whole lines with their LF: each line's own bytes are escaped, the LFs stay.
        QByteArray out;
        qsizetype from = 0;
        while (from < bytes.size()) {
            qsizetype lf = bytes.indexOf('\n', from);
            if (lf < 0)
                lf = bytes.size();
            out += escapeForTerminal(bytes.sliced(from, lf - from));
            if (lf < bytes.size())
                out += '\n';
            from = lf + 1;
        }
        if (!m_writeOut(out)) {
            finish(Done);
            return false;
        }
        return true;
    }
    if (bytes.isEmpty() || m_writeOut(bytes))
        return true;
    finish(Done);  // nobody reads the output any more
    return false;
}

bool HvTail::print(const LogSnapshot& log, qsizetype firstLine)
{
    const qsizetype lines = printableLines(log);
    if (firstLine >= lines)
        return true;
    // One write of the lines with LF ends: the text from the first line on, CR LF turned into LF.
    QByteArray out;
    const qsizetype start = log.lineStart(firstLine);
    out.reserve(log.text().size() - start + 1);
    for (qsizetype i = firstLine; i < lines; ++i) {
        if (m_options.escapeControls)
            out += escapeForTerminal(log.line(i));
        else
            out += log.line(i);
        out += '\n';
    }
    return m_writeOut(out);
}

void HvTail::configurationRefused()
{
    if (m_configured) {
        // The answer to a fetch: the log is gone for now (being rotated); its return is announced.
        note(QStringLiteral("%1 is not there now; waiting for it").arg(m_options.path));
        return;
    }
    const QString reason =
        QStringLiteral("the service refused %1 (no such file, or not one it may serve)").arg(m_options.path);
    if (m_options.follow && m_previous) {
        // After a reconnect: the log may be in the middle of a rotation.
        retryLater(reason);
        m_connection.closeNow();
        return;
    }
    note(reason);
    finish(Failed);
}

void HvTail::connectionEnded(const QString& reason, bool turnedAway)
{
    if (m_finished)
        return;
    if (m_stopping) {
        finish(Done);
        return;
    }
    // Turned away after a log has arrived: the service is busy for now. Turned away at the start: the
    // user is told at once rather than left waiting on an address that may never be accepted.
    if (m_options.follow && (m_options.retryUnreached || (m_everConnected && (!turnedAway || m_previous)))) {
        retryLater(reason);
        return;
    }
    const QString what = m_everConnected && !turnedAway ? QStringLiteral("connection to %1 lost before the log arrived")
                                                        : QStringLiteral("cannot connect to %1");
    note(what.arg(m_options.host) + ": " + reason);
    finish(Failed);
}

void HvTail::retryLater(const QString& reason)
{
    if (m_retryTimer.isActive())
        return;  // one ending can be reported twice (error, then the state)
    // With a label the note names the source already.
    const QString again = QStringLiteral("; connecting again in %1 s").arg(m_retryMs / 1000);
    note(m_options.label.isEmpty() ? m_options.host + ": " + reason + again : reason + again);
    m_retryTimer.start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, kLongestRetryMs);
    settleFirstTail();  // no first tail for now: the other sources need not wait for it
}

void HvTail::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_retryTimer.stop();
    m_goodbyeTimer.stop();
    m_connection.closeNow();
    settleFirstTail();
    if (onFinished)
        onFinished(status);
}

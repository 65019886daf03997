// hvtail's work: fetches the tail of a remote log through the client connection, prints its lines,
// and with -f prints what is new after every change notice, reconnecting after a lost connection.
// With a service that grants negotiated transfers, lines are printed while they arrive and a notice
// brings only the appended bytes; with an older one, each tail is fetched whole and aligned with the
// one before.
// Writes through the given sinks so tests and the program share it. Loop thread only.
#pragma once

#include "client/connection/ClientConnection.h"
#include "tools/hvtail/StreamedLines.h"
#include "tools/hvtail/TailOptions.h"

#include <QByteArrayView>
#include <QTimer>

#include <functional>

class HvTail {
public:
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 30000;
    static constexpr int kGoodbyeWaitMs = 1000;  // how long "exit" waits for "disc"

    enum Status { Done = 0, Failed = 1 };

    // `writeOut` writes to standard output and returns false once it is closed; `writeErr` writes a
    // note or an error (one line, without its end).
    HvTail(TailOptions options, std::function<bool(QByteArrayView)> writeOut,
           std::function<void(const QString&)> writeErr);

    void start();
    // Ctrl-C: says "exit", waits up to kGoodbyeWaitMs for "disc", then ends with Done.
    void stop();

    // Raised once, with the exit status.
    std::function<void(int status)> onFinished;
    // Raised once: the first tail has been written whole, or the first attempt at it failed (a retry
    // is waiting, or the run ended). What is written afterwards is new.
    std::function<void()> onFirstTail;

private:
    void logComplete(const LogSnapshotPtr& log);
    // `turnedAway`: the service closed the connection before its greeting.
    void connectionEnded(const QString& reason, bool turnedAway = false);
    void transferBegin(bool added);
    void transferText(QByteArrayView text);
    void transferEnd();
    void protocolError(const ServiceFault& fault);
    bool write(QByteArrayView bytes);
    void configurationRefused();
    void retryLater(const QString& reason);
    bool print(const LogSnapshot& log, qsizetype firstLine);
    void finish(int status);
    // A note or error on standard error: "hvtail: [LABEL: ]text".
    void note(const QString& text);
    void settleFirstTail();

    TailOptions m_options;
    std::function<bool(QByteArrayView)> m_writeOut;
    std::function<void(const QString&)> m_writeErr;
    ClientConnection m_connection;
    LogSnapshotPtr m_previous;  // the last tail printed (plain transfers)
    StreamedLines m_lines;      // negotiated transfers: the line still being written waits here
    bool m_printedAny = false;  // a negotiated transfer was printed before
    bool m_skipCutLine = false; // the whole tail began inside a line: its text up to the first line end goes
    QTimer m_retryTimer;
    QTimer m_goodbyeTimer;
    int m_retryMs = kFirstRetryMs;
    bool m_everConnected = false;
    bool m_configured = false;  // this connection's configuration was accepted
    bool m_stopping = false;
    bool m_finished = false;
    bool m_firstTailSettled = false;
};

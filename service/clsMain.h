// The working object of the log service: owns the listener, the one client connection and the change
// watcher, frames the client's messages and answers them (greeting, configuration, tail transfer,
// change notice). Created once by the host; every handler runs on the loop thread.
#pragma once

#include "service/ChangeNotice.h"
#include "service/LogTailStream.h"
#include "service/PathPolicy.h"
#include "service/RefusedClientLog.h"
#include "service/RequestFramer.h"
#include "service/ServiceSettings.h"
#include "service/cWatchForChanges.h"
#include "socket/CSocketMaster.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstdint>

class clsMain {
public:
    static constexpr int kGreetingTimeoutMs = 30000;  // a connection silent this long is closed
    static constexpr int kWatchIntervalMs = 500;
    static constexpr int kCloseGraceMs = 5000;  // time "disc" gets to leave before the close
    static constexpr int kKeepAliveIdleSeconds = 60;
    static constexpr int kKeepAliveIntervalSeconds = 10;
    static constexpr int kKeepAliveProbes = 5;
    static constexpr int kUserTimeoutMs = 120000;
    // Above this much unsent output no further request of the client is taken; below the low mark
    // requests are taken again.
    static constexpr qint64 kHighWaterBytes = 1024 * 1024;
    static constexpr qint64 kLowWaterBytes = 256 * 1024;

    // Starts listening on the settings' port and address. Throws SocketError when that fails (the
    // port is taken, the address is not local): the service must not run deaf.
    explicit clsMain(const ServiceSettings& settings, int greetingTimeoutMs = kGreetingTimeoutMs);
    ~clsMain();
    clsMain(const clsMain&) = delete;
    clsMain& operator=(const clsMain&) = delete;

    // The port actually listened on (the system's choice when the settings asked for 0).
    int ListeningPort() const;

    // Answers the system has not taken yet (what a client that does not read costs the service).
    qint64 UnsentBytes() const;

private:
    void wlisten_ConnectionRequest(int requestID);
    void wlisten_CloseSck();
    void wlisten_Error(int16_t Number, const QString& Description);
    void wcon_DataArrival(int bytesTotal);
    void wcon_CloseSck();
    void wcon_Error(int16_t Number, const QString& Description);
    void wcon_SendComplete();
    void wcon_SendProgress(int bytesSent, int bytesRemaining);
    void fw_ChangeDetected(int changeType);

    void startListening();
    void takeRequests();
    void dispatch(const Request& request);
    void configure(const QByteArray& text);
    void startTransfer();
    void sendNextChunk();
    bool GetLogData();
    std::optional<LogFileState> currentLogState() const;
    ChangeNotice::Connection connectionState() const;
    void endTransfer();
    void endConnection();
    void sendNoticeIfDue();
    void send(const QByteArray& message);

    ServiceSettings m_settings;
    PathPolicy m_policy;
    RefusedClientLog m_refused;
    int m_greetingTimeoutMs;

    // Configuration and watch: they outlive connections.
    qint32 numb = 0;
    bool m_numbValid = false;
    QByteArray logp;  // as received, lower-cased
    ChangeNotice m_notice;  // the last state seen of the log and whether "lupd" is owed

    // The connection and its transfer.
    RequestFramer m_framer;
    LogTailStream m_tail;  // the streamed replacement of the chunk list
    bool m_transferring = false;
    bool m_closing = false;  // "exit" answered: close once "disc" has left
    QTimer m_greetingTimer;
    QTimer m_noticeTimer;
    QTimer m_closeTimer;
    QTimer m_resumeTimer;  // takes requests again once the client has read enough

    cWatchForChanges fw;
    CSocketMaster wlisten;
    CSocketMaster wcon;
};

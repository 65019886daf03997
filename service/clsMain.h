// The working object of the log service: owns the listener, the one client connection and the change
// watcher, frames the client's messages and answers them (greeting, configuration, tail transfer,
// change notice). Created once by the host; every handler runs on the loop thread.
#pragma once

#include "service/LogTailStream.h"
#include "service/PathPolicy.h"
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

    // Starts listening on the settings' port and address. Throws SocketError when that fails (the
    // port is taken, the address is not local): the service must not run deaf.
    explicit clsMain(const ServiceSettings& settings, int greetingTimeoutMs = kGreetingTimeoutMs);
    ~clsMain();
    clsMain(const clsMain&) = delete;
    clsMain& operator=(const clsMain&) = delete;

    // The port actually listened on (the system's choice when the settings asked for 0).
    int ListeningPort() const;

private:
    void wlisten_ConnectionRequest(int requestID);
    void wlisten_CloseSck();
    void wlisten_Error(int16_t Number, const QString& Description);
    void wcon_DataArrival(int bytesTotal);
    void wcon_CloseSck();
    void wcon_Error(int16_t Number, const QString& Description);
    void wcon_SendComplete();
    void fw_ChangeDetected(int changeType);

    void startListening();
    void dispatch(const QByteArray& message);
    void configure(const QByteArray& text);
    void startTransfer();
    void sendNextChunk();
    bool GetLogData();
    std::optional<QByteArray> currentLogFile() const;
    void endTransfer();
    void endConnection();
    void sendNoticeIfDue();
    void send(const QByteArray& message);

    ServiceSettings m_settings;
    PathPolicy m_policy;
    int m_greetingTimeoutMs;

    // Configuration and watch: they outlive connections.
    qint32 numb = 0;
    bool m_numbValid = false;
    QByteArray logp;  // as received, lower-cased
    qint64 lastLen = 0;
    bool notified = false;

    // The connection and its transfer.
    RequestFramer m_framer;
    LogTailStream m_tail;  // the streamed replacement of the chunk list
    bool m_transferring = false;
    bool m_noticeDue = false;  // a change seen during a transfer, announced after it
    bool m_closing = false;  // "exit" answered: close once "disc" has left
    QTimer m_greetingTimer;
    QTimer m_noticeTimer;
    QTimer m_closeTimer;

    cWatchForChanges fw;
    CSocketMaster wlisten;
    CSocketMaster wcon;
};

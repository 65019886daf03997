// The event-driven TCP socket object of both programs: non-blocking calls, events raised from the Qt
// event loop when the system reports progress. Create, use and destroy it on the loop thread only.
// A facade: the connector, the listener, the receiver and the sender each do one job over the
// state they share (SocketCore); this class checks the calls and raises the events.
#pragma once

#include "socket/SocketConnector.h"
#include "socket/SocketCore.h"
#include "socket/SocketError.h"
#include "socket/SocketEvents.h"
#include "socket/SocketListener.h"
#include "socket/SocketReceiver.h"
#include "socket/SocketSender.h"
#include "socket/SocketState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class CSocketMaster : private SocketEvents {
public:
    CSocketMaster();
    ~CSocketMaster();
    CSocketMaster(const CSocketMaster&) = delete;
    CSocketMaster& operator=(const CSocketMaster&) = delete;

    // Properties. Setters raise SocketError: 40020 outside state 0, 40014 out of range, 40018 not a number.
    int RemotePort() const;
    void setRemotePort(const QVariant& port);
    QString RemoteHost() const;
    void setRemoteHost(const QString& host);
    QString RemoteHostIP() const;
    int LocalPort() const;
    void setLocalPort(const QVariant& port);
    int State() const;
    QString LocalHostName() const;
    QString LocalIP() const;
    int BytesReceived() const;
    int SocketHandle() const;
    QString Tag() const;
    void setTag(const QString& tag);
    int Protocol() const;
    void setProtocol(int protocol);

    // Methods. An invalid QVariant means "argument not given".
    void CloseSck();
    void Connect(const QVariant& remoteHost = {}, const QVariant& remotePort = {});
    void Bind(const QVariant& localPort = {}, const QVariant& localIP = {});
    // QByteArray: bytes as is; QString: UTF-8; short, int, long long, float, double, bool, uchar and
    // QDateTime as little-endian fixed sizes (2, 4, 8, 4, 8, 2, 1, 8).
    void SendData(const QVariant& data);
    void SendData(const QByteArray& data);
    // The type taken is the type of `data` when it holds a value, else `varType` (a QMetaType id such as
    // QMetaType::QString, or a QMetaType), else QByteArray.
    void GetData(QVariant& data, const QVariant& varType = {}, const QVariant& maxLen = {});
    void PeekData(QVariant& data, const QVariant& varType = {}, const QVariant& maxLen = {});
    QByteArray GetData();  // the whole receive buffer as bytes
    // The received bytes in place, without a copy, for a reader that copies them where they go:
    // valid until the next call or event of this object. DiscardReceived then removes what was
    // used. Both raise 40006 outside state 7, as GetData does.
    QByteArrayView ReceivedBytes() const;
    void DiscardReceived(qsizetype count);
    void Listen();
    void Accept(int requestID);
    // Takes over a descriptor that is already connected to its peer (one end of a socketpair whose
    // other end a helper process such as ssh carries on), in state 0: the object is then connected
    // to it (RemoteHostIP is peerName, the ports 0) and raises Connect from the event loop, as after
    // Connect. The object owns the descriptor from the call on, also when it raises (40020 outside
    // state 0, 40014 for a negative descriptor).
    void AdoptConnected(int fd, const QString& peerName);
    // TCP keepalive and TCP_USER_TIMEOUT on the connected socket, so a vanished peer ends as an Error.
    void SetKeepAlive(int idleSeconds, int intervalSeconds, int probes, int userTimeoutMs);
    // Takes in at once what the system holds for the connection (bytes, or a close or failure the
    // loop has not reported yet), raising the usual events; nothing pending, no connection or reading
    // paused means nothing happens. For an owner that must know the connection's state now.
    void TakeInPending();

    // Back-pressure for an owner whose answers pile up: while paused, nothing more is read from the
    // connection (the peer's bytes wait in the system, which slows the peer down). A new connection
    // starts unpaused.
    void PauseReading(bool paused);
    bool ReadingPaused() const { return m_receiver.paused(); }
    // Bytes given to SendData that the system has not taken yet.
    qint64 BytesNotSent() const;
    // Bytes the system has taken but the peer has not acknowledged yet (it shrinks as the peer reads);
    // -1 without a connection.
    qint64 BytesUnacknowledged() const;

    // Events, in declaration order. A handler may call CloseSck or Accept, or destroy this object.
    std::function<void()> onCloseSck;
    std::function<void()> onConnect;
    std::function<void(int requestID)> onConnectionRequest;
    std::function<void(int bytesTotal)> onDataArrival;
    std::function<void(int16_t Number, const QString& Description, int sCode, const QString& Source,
                       const QString& HelpFile, int HelpContext, bool& CancelDisplay)>
        onError;
    std::function<void()> onSendComplete;
    std::function<void(int bytesSent, int bytesRemaining)> onSendProgress;

private:
    // Readiness of the descriptor, by state.
    void handleReadable();
    void handleWritable();
    void clearConnection();

    // SocketEvents: calls a copy of the handler; an exception it throws is logged with the event's
    // name. Each returns whether this object still exists.
    template <typename Handler, typename... Args>
    bool raiseEvent(const char* event, const Handler& handler, Args&&... args);
    bool raiseCloseSck() override;
    bool raiseConnect() override;
    bool raiseConnectionRequest(int requestID) override;
    bool raiseDataArrival(int bytesTotal) override;
    bool raiseError(int code, const QString& source) override;
    bool raiseSendComplete() override;
    bool raiseSendProgress(int bytesSent, int bytesRemaining) override;

    SocketCore m_core;
    SocketConnector m_connector{m_core};
    SocketListener m_listener{m_core};
    SocketReceiver m_receiver{m_core};
    SocketSender m_sender{m_core};
};

// The event-driven TCP socket object of both programs: non-blocking calls, events raised from the Qt
// event loop when the system reports progress. Create, use and destroy it on the loop thread only.
#pragma once

#include "socket/ByteBuffer.h"
#include "socket/SocketError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

enum SckState {
    sckClosed = 0,
    sckOpen = 1,
    sckListening = 2,
    sckResolvingHost = 4,
    sckHostResolved = 5,
    sckConnecting = 6,
    sckConnected = 7,
    sckClosing = 8,
    sckError = 9
};

enum ProtocolConstants { sckTCPProtocol = 0, sckUDPProtocol = 1 };

class CSocketMaster {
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
    void Listen();
    void Accept(int requestID);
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
    bool ReadingPaused() const { return m_readPaused; }
    // Bytes given to SendData that the system has not taken yet.
    qint64 BytesNotSent() const;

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
    // Readiness and lookup results, called through the callbacks given to modSocketMaster.
    void handleReadable();
    void handleWritable();
    void handleLookupDone(int lookupId, int errorCode, const QString& address);
    void registerCallbacks(int fd, bool newSocket);

    // Calls a copy of the handler; an exception it throws is logged with the event's name. Returns
    // whether this object still exists.
    template <typename Handler, typename... Args>
    bool raiseEvent(const char* event, const Handler& handler, Args&&... args);
    bool raiseErrorEvent(int code, const QString& source);
    void receive(QVariant& data, const QVariant& varType, const QVariant& maxLen, bool remove,
                 const char* procedure);
    bool socketExists();
    void bindInternal(const QVariant& localPort, const QVariant& localIP, bool reuseAddress);
    void connectToIP(const QString& address, bool fromLookup);
    void sendBufferedData(const char* direct = nullptr, size_t directLength = 0);
    void receiveToBuffer();
    void acceptIncoming();
    void cancelLookups();
    void stopNotifications();
    void clearConnection();

    int m_socket = -1;
    int m_state = sckClosed;
    int m_protocol = sckTCPProtocol;
    QString m_remoteHost;
    QString m_remoteHostIP;
    int m_remotePort = 0;
    int m_requestedLocalPort = 0;
    int m_boundLocalPort = 0;       // the port in use; 0 when none
    QString m_localIP;
    QString m_tag;
    ByteBuffer m_recvBuffer;
    ByteBuffer m_sendBuffer;
    int m_recvSize = 0;
    int m_sendSize = 0;
    int m_lookupId = -1;
    bool m_readPaused = false;
    bool m_inSendPass = false;
    qint64 m_sentInPass = 0;
    unsigned m_generation = 0;      // changes whenever the socket is closed or replaced
    std::shared_ptr<bool> m_alive;  // false once destroyed; checked after every event
};

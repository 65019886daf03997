// The sending side of a connected socket object: the send queue and the sending passes that hand
// it to the system, with SendProgress, SendComplete and Error. Part of CSocketMaster; loop thread
// only.
#pragma once

#include "socket/ByteBuffer.h"

#include <QtGlobal>

#include <cstddef>

struct SocketCore;

class SocketSender {
public:
    explicit SocketSender(SocketCore& core) : m_core(core) {}

    // Bytes of SendData: straight to the system when nothing waits ahead of them, the rest queued.
    void send(const char* data, size_t length);
    // The descriptor is writable while connected.
    void writable();
    // Starts a pass for bytes queued before the connection was up.
    void sendQueued();

    bool empty() const { return m_buffer.empty(); }
    qint64 bytesNotSent() const { return static_cast<qint64>(m_buffer.readableBytes()); }
    void clear();

private:
    void pass(const char* direct, size_t directLength);

    SocketCore& m_core;
    ByteBuffer m_buffer;
    bool m_inPass = false;
    qint64 m_sentInPass = 0;
};

// The receiving side of a connected socket object: reads what the system holds into the receive
// buffer, raises DataArrival, CloseSck or Error, and hands the bytes out, typed (GetData and
// PeekData) or as they are. Part of CSocketMaster; loop thread only.
#pragma once

#include "socket/ByteBuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

struct SocketCore;

class SocketReceiver {
public:
    explicit SocketReceiver(SocketCore& core) : m_core(core) {}

    // The descriptor is readable while connected.
    void readable();
    // Reads once from the system: DataArrival for bytes, CloseSck at the end of the stream, Error
    // for a failure.
    void receiveSome();

    // Back-pressure: while paused nothing more is read.
    void pause(bool paused);
    bool paused() const { return m_paused; }

    int bytesReceived() const;
    bool empty() const { return m_buffer.empty(); }
    // Takes over the bytes a pending connection received before it was accepted.
    void takeOver(ByteBuffer& received) { std::swap(m_buffer, received); }

    // The received bytes in place, valid until the next call that reads or removes.
    QByteArrayView view() const;
    void discard(qsizetype n);
    QByteArray takeAll();
    // GetData (remove) and PeekData with their typed values.
    void read(QVariant& data, const QVariant& varType, const QVariant& maxLen, bool remove,
              const char* procedure);

    void clear();

private:
    SocketCore& m_core;
    ByteBuffer m_buffer;
    bool m_paused = false;
};

// The events of a socket object as its parts raise them. Each call returns whether the object still
// exists afterwards: a handler may close or destroy it, and then the part must return at once
// without touching anything of it. CSocketMaster implements it over its std::function events.
#pragma once

#include <QString>

class SocketEvents {
public:
    virtual bool raiseCloseSck() = 0;
    virtual bool raiseConnect() = 0;
    virtual bool raiseConnectionRequest(int requestID) = 0;
    virtual bool raiseDataArrival(int bytesTotal) = 0;
    // The Error event with the code's description.
    virtual bool raiseError(int code, const QString& source) = 0;
    virtual bool raiseSendComplete() = 0;
    virtual bool raiseSendProgress(int bytesSent, int bytesRemaining) = 0;

protected:
    ~SocketEvents() = default;
};

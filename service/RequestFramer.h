// Cuts the byte stream from a client into its messages ("hello", "exit", "\cfg ...;...;", "\slg",
// "\sl!", and the negotiated lines "\can ...", "\get ...", "\crd ..." ended by LF): a read holding
// several messages yields each in order, a message that arrives in pieces yields once it is complete.
// Text that is none of these is dropped. Owned by the connection's handler; loop thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The five plain messages a client sends, and the three negotiated ones.
enum class RequestKind { Hello, Exit, Configure, SendLog, NextChunk, Announce, Fetch, Credit };

struct Request {
    RequestKind kind;
    QByteArray bytes;  // as received (not lower-cased)
};

class RequestFramer {
public:
    // A configuration message longer than this without its end is taken as it is (and refused).
    static constexpr qsizetype kMaxMessage = 16 * 1024;

    void append(QByteArrayView data);

    // The next complete message and its kind, or nothing until more bytes arrive.
    std::optional<Request> next();

    void clear() { m_buffer.clear(); }
    qsizetype pending() const { return m_buffer.size(); }

private:
    enum class Match { No, Partial, Full };
    Match matchAt(qsizetype pos, const char* word) const;
    bool messageStartsAt(qsizetype pos) const;
    std::optional<qsizetype> configEnd() const;
    std::optional<qsizetype> lineEnd() const;
    QByteArray take(qsizetype length);
    void dropGarbage();

    QByteArray m_buffer;
};

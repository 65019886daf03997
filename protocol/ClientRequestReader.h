// Reads the byte stream from a client into typed requests: "hello", "exit", "\cfg ...;...;" (with its
// tail length and path read out), "\slg", "\sl!", and the negotiated lines "\can ...", "\get ...",
// "\crd ..." ended by LF (with their words read out, or marked unreadable). A read holding several
// requests yields each in order; a request that arrives in pieces yields once it is complete. Text
// that is none of these is dropped. Each byte is looked at a bounded number of times, however the
// stream is cut (an unfinished request is scanned on from where the last read stopped). Owned by the
// service's connection handler (or a test, or the fuzzer); any single thread.
#pragma once

#include "protocol/Capabilities.h"
#include "protocol/TransferMessages.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace protocol {

// The five plain requests a client sends, and the three negotiated ones.
enum class RequestKind { Hello, Exit, Configure, SendLog, NextChunk, Announce, Fetch, Credit };

struct ClientRequest {
    RequestKind kind = RequestKind::Hello;
    QByteArray bytes;  // as received (not lower-cased)

    // Configure: the tail length (nothing when it is no number the service takes) and the path, both
    // read from the lower-cased message.
    std::optional<qint32> tailLength;
    QByteArray logPath;
    // Announce: the words asked for; nothing when the line is malformed.
    std::optional<Capabilities> announced;
    // Fetch: the request; nothing when the line cannot be read as one.
    std::optional<FetchRequest> fetch;
    // Credit: the bytes granted; nothing when the line cannot be read as a grant.
    std::optional<qint64> credit;
};

class ClientRequestReader {
public:
    // A configuration longer than this without its end is taken as it is (and refused).
    static constexpr qsizetype kMaxMessage = 16 * 1024;

    void append(QByteArrayView data);

    // The next complete request, or nothing until more bytes arrive.
    std::optional<ClientRequest> next();

    void clear();
    qsizetype pending() const { return m_buffer.size() - m_pos; }

private:
    std::optional<qsizetype> configurationEnd();
    std::optional<qsizetype> lineEnd();
    bool messageStartsAt(qsizetype pos) const;
    void dropGarbage();
    ClientRequest take(RequestKind kind, qsizetype length);
    void restartScan();

    QByteArray m_buffer;
    qsizetype m_pos = 0;  // first byte not read yet

    // How far an unfinished request has been scanned, relative to m_pos (0: not begun).
    qsizetype m_scanned = 0;
    qsizetype m_tailKey = -1;  // where the keys of an unfinished configuration and their ";" are
    qsizetype m_tailEnd = -1;
    qsizetype m_pathKey = -1;
    qsizetype m_pathEnd = -1;
};

}  // namespace protocol

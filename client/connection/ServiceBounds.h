// What the client takes from a service, whatever the service sends. An honest service stays within
// figures that follow from the tail the client asked for: a plain transfer of a tail of N bytes (the
// file's last N + 1 bytes) is at most 6 (N + 1) + 1 bytes encoded (every byte a line end, sent as a
// 6-byte marker, and one more marker for an unfinished last line) and 2 (N + 1) + 1 bytes decoded (CR
// LF line ends); its chunks are 5000 bytes but the last; a negotiated transfer covers at most N + 1
// bytes of the file. Anything beyond that is a broken or hostile service: the connection ends with a
// ServiceFault instead of growing without limit. Both receive paths (plain chunks, negotiated data
// messages) and hvtail's printing check here. No clock (the connection keeps the time limit); loop thread.
#pragma once

#include "protocol/TransferMessages.h"

#include <QString>

#include <algorithm>

#include <deque>
#include <optional>

// Why the client gave up on a service.
struct ServiceFault {
    enum class Kind {
        TransferTooLarge,   // more than the asked tail can be (figure: the tail)
        ChunkTooLong,       // a plain chunk over 5000 bytes
        ChunkAfterLast,     // a chunk after a shorter one, which was the last of its transfer
        DataTooLong,        // a data message longer than what is left of its transfer (figure: that)
        Unframable,         // bytes that start no message
        EndlessGreeting,    // a greeting without its end within the greeting's limit
        Unreadable,         // a negotiated message that cannot be read
        UnexpectedTransfer, // a transfer header nobody asked for, or one that does not fit the copy
        DataOutOfPlace,     // data outside a transfer or not where its bytes belong
        EndOutOfPlace,      // a transfer end that is not where the transfer's bytes ended
        Stalled,            // no progress while an answer or a transfer was due (figure: seconds)
        NotReading,         // the service does not take what the client sends
    };
    Kind kind = Kind::Unframable;
    qint64 figure = 0;

    // For the window's event pane and status line.
    QString text() const;
    // For hvtail's standard error.
    QString englishText() const;
};

class ServiceBounds {
public:
    // The service takes tail lengths up to this; a configuration that is no number may get any tail.
    static constexpr qint64 kLargestTail = 2147483647;
    // The client's own unsent bytes above which the service counts as not reading (it answers each
    // message of the service with a few bytes, so honest traffic never comes near).
    static constexpr qint64 kMostUnsent = 1024 * 1024;
    // Configurations kept awaiting their answers; more are merged into the last (a service that
    // provokes them without answering cannot grow the list).
    static constexpr std::size_t kMostUnanswered = 16;

    static qint64 encodedLimit(qint64 tail) { return 6 * (tail + 1) + 1; }
    // The most lines a window keeps of a tail: one per kBytesPerLine bytes asked for (and never fewer
    // than kLeastLines). Each line costs memory of its own beside its text (its start, its entry in
    // the index), so a tail made of line ends alone would cost 20 to 40 times its size; beyond this
    // number the oldest lines are dropped as the newest arrive. Access-log lines are far longer.
    static constexpr qint64 kBytesPerLine = 16;
    static constexpr qint64 kLeastLines = 10000;
    static qint64 lineLimit(qint64 tail) { return std::max(kLeastLines, (tail + 1) / kBytesPerLine + 1); }
    static qint64 textLimit(qint64 tail) { return 2 * (tail + 1) + 1; }
    // The tail a configuration's number asks for; kLargestTail when it is no number the service takes.
    static qint64 tailOf(const QString& numbText);

    // A new connection: no configuration sent or accepted on it yet.
    void reset();
    // A configuration asking for `tail` was sent; its answer is due.
    void configurationSent(qint64 tail);
    // The oldest configuration still due was answered.
    void configurationAnswered(bool accepted);
    int answersDue() const { return int(m_unanswered.size()); }
    // The largest tail the service may serve now: the accepted one or one on its way; before any,
    // the last one sent.
    qint64 tail() const;

    // A transfer begins: its bounds are fixed to the tail the service may serve now.
    void beginTransfer();
    qint64 transferTail() const { return m_transferTail; }

    // Plain transfers. A chunk begins with `bytes` of data, or the current one grows by `bytes`.
    std::optional<ServiceFault> chunkBegins(qsizetype bytes);
    std::optional<ServiceFault> chunkGrows(qsizetype bytes);
    // The decoded text of the transfer so far.
    std::optional<ServiceFault> plainText(qint64 decodedBytes) const;

    // Negotiated transfers: the header's range must fit the tail.
    std::optional<ServiceFault> transferHeader(const protocol::TransferHeader& header) const;

private:
    std::deque<qint64> m_unanswered;
    qint64 m_accepted = -1;
    qint64 m_lastSent = 2000;
    qint64 m_transferTail = 2000;
    qint64 m_encoded = 0;        // chunk data of the plain transfer so far
    qsizetype m_chunk = -1;      // data of the chunk being received (-1: none yet)
};

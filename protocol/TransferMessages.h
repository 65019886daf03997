// The messages of a negotiated transfer, as bytes on the wire: the client's fetch and credit requests
// and the service's transfer header, data messages (plain or deflated) and transfer end. Every one
// is a line ended by LF; a data message's body follows its line and has the length the line gives,
// so nothing depends on where reads split, and the body is the log's own bytes, so no line of the log
// can pass for another. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace protocol {

// Client to service.
inline constexpr char kFetchWord[] = "\\get";
inline constexpr char kCreditWord[] = "\\crd";
// Service to client.
inline constexpr char kTransferWord[] = "tail";
inline constexpr char kDataWord[] = "data";
inline constexpr char kDeflatedWord[] = "defl";
inline constexpr char kDoneWord[] = "done";

// Raw log bytes the service puts into one data message at most.
inline constexpr qsizetype kDataBlock = 64 * 1024;
// The largest body (plain or deflated) or raw length a receiver takes; anything larger breaks the stream.
inline constexpr qsizetype kMaxDataBody = 1024 * 1024;
// Longest header line of a negotiated message, LF included.
inline constexpr qsizetype kMaxHeaderLine = 256;
// The most bytes a fetch's checksum covers.
inline constexpr qint64 kMaxSumLength = 4096;
// The identity text of a log file is at most this long and made of [0-9a-z.-].
inline constexpr qsizetype kMaxIdentity = 96;

// "\get\n": the whole tail. "\get <end> <identity>\n": what was appended after byte <end> of the file
// that <identity> names (an earlier transfer's header gives both). With `follow`,
// "\get <end> <identity> <sumlength> <sum>\n" also names the bytes the copy holds before <end>: the
// zlib crc32 (hexadecimal) of its last <sumlength> bytes (at most kMaxSumLength, never more than <end>).
struct FetchRequest {
    bool since = false;
    qint64 end = 0;
    QByteArray identity;
    qint64 sumLength = -1;  // -1: no checksum
    quint32 sum = 0;

    bool operator==(const FetchRequest&) const = default;
};
QByteArray fetchMessage(const FetchRequest& request);
std::optional<FetchRequest> parseFetch(QByteArrayView line);

// "\crd <bytes>\n": the client grants that many more bytes of message bodies.
QByteArray creditMessage(qint64 bytes);
std::optional<qint64> parseCredit(QByteArrayView line);

// "tail <whole|added> <first> <from> <end> <identity>\n": a transfer of the bytes [from, end) of the
// log begins. After it the receiver's copy is the bytes [first, end): for "whole", first == from and
// the copy is replaced; for "added", the bytes are appended to the copy of [.., from) and the copy's
// front is cut at `first` (which, on the follow stream, may lie past `from`: the copy then keeps only
// the newest bytes, while a reader that prints the stream prints them all).
struct TransferHeader {
    bool added = false;
    qint64 first = 0;
    qint64 from = 0;
    qint64 end = 0;
    QByteArray identity;

    bool operator==(const TransferHeader&) const = default;
};
QByteArray transferMessage(const TransferHeader& header);
std::optional<TransferHeader> parseTransfer(QByteArrayView line);

// "data <offset> <length>\n" + the log's bytes [offset, offset + length).
QByteArray dataMessage(qint64 offset, QByteArrayView raw);
// "defl <offset> <length> <packed>\n" + <packed> bytes of zlib data that inflate to those bytes.
QByteArray deflatedMessage(qint64 offset, qsizetype length, QByteArrayView packed);
// "done <end>\n": the transfer is complete; <end> is the offset after its last byte (below the
// header's end when the file shrank while it was read).
QByteArray doneMessage(qint64 end);

bool isIdentity(QByteArrayView text);
// The checksum a fetch names: zlib crc32 of `bytes`.
quint32 checksum(QByteArrayView bytes);
// Decimal digits only, no sign, at most 18 of them.
std::optional<qint64> parseCount(QByteArrayView text);

}  // namespace protocol

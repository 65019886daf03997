// The client's copy of the log's tail as negotiated transfers build it: the file's bytes [first, end)
// as text with CR LF line ends, exactly the text a full fetch of the same tail gives (the same cut
// first line, an unfinished last line ended like the others). A "whole" transfer replaces the copy; an
// "added" one appends to it, completes the line the copy ended inside, and cuts the copy's front where
// the new tail starts. Without a kept text (hvtail) it tracks only where the copy ends, which file it is
// and the state of the last line, and hands each piece of text out as it arrives, its lines ended by LF
// alone (what a terminal or a file takes). Loop thread.
#pragma once

#include "client/log/GrowingLogText.h"
#include "client/log/LogSnapshot.h"
#include "client/log/LogTail.h"
#include "protocol/LineEnds.h"
#include "protocol/TransferMessages.h"

#include <QByteArray>

#include <vector>

// How a completed transfer's log relates to the one before it.
struct LogChange {
    // True: the new text is the previous text without its first droppedBytes and its last
    // previous.text().size() - droppedBytes - keptBytes bytes (the CR LF that ended an unfinished last
    // line), followed by what was appended. False: a whole new tail (the other fields are 0).
    bool added = false;
    qsizetype droppedBytes = 0;
    qsizetype keptBytes = 0;
    // The first line of the new log that the previous one did not hold as it is now: the line that was
    // completed, or the first new line.
    qsizetype firstChangedLine = 0;
};

class TailCopy {
public:
    explicit TailCopy(bool keepText = true)
        : m_keepText(keepText), m_lineEnds(keepText ? LineEnds::Ending::CrLf : LineEnds::Ending::Lf)
    {
    }

    // The fetch to ask for next: what was appended since the copy's end, when there is a complete copy
    // and the service grants such fetches; the whole tail otherwise. With `follow`, the fetch names
    // the copy's last raw bytes by their checksum.
    protocol::FetchRequest nextFetch(bool sinceGranted, bool follow = false) const;

    // Keeps at most `lines` lines of text (ServiceBounds::lineLimit): the oldest go as new ones come.
    // 0: no limit. Only with a kept text.
    void setLineLimit(qint64 lines) { m_lineLimit = lines; }
    // Why the kept text left its file on disk for memory since the last call (GrowingLogText::takeFault).
    QString takeStorageFault() { return m_text.takeFault(); }
    // Lines the limit dropped during the last transfer.
    qint64 droppedLines() const { return m_droppedLines; }

    // A transfer begins. False when an "added" transfer does not continue this copy (another end, or
    // no complete copy): the service broke the protocol.
    bool begin(const protocol::TransferHeader& header);
    // The next bytes of the transfer; the text they add is appended to `*piece` when given (CR LF line
    // ends with a kept text, LF without). False when they do not follow the bytes before or go past the transfer's end.
    bool add(qint64 offset, QByteArrayView raw, QByteArray* piece = nullptr);
    // The transfer ended at `end`. False when that is not where its bytes ended.
    bool finish(qint64 end);

    // After finish(), with a kept text: the new log and how it relates to the previous one.
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }
    const LogChange& change() const { return m_change; }
    // After finish(), with a kept text: the copy counted as the file holds it. Exact for any line
    // ends, as the copy knows where in the file it begins and each line end's raw size.
    const LogTailSummary& summary() const { return m_summary; }
    bool inTransfer() const { return m_inTransfer; }
    // The header of the transfer in progress (or the last one).
    const protocol::TransferHeader& header() const { return m_header; }
    // File bytes the transfer in progress still has to bring (0 outside a transfer).
    qint64 remaining() const { return m_inTransfer ? m_header.end - m_end : 0; }
    // The transfer in progress appends to the copy.
    bool transferAdds() const { return m_inTransfer && m_header.added; }

    // Forget the copy (a new configuration, a broken transfer): the next fetch is whole.
    void reset();

private:
    void cutFront(qint64 first);
    void dropOldestLines(std::size_t count);
    void summarize();

    bool m_keepText;
    bool m_valid = false;       // a complete copy is held
    bool m_inTransfer = false;
    protocol::TransferHeader m_header;
    qint64 m_first = 0;         // file offset of the copy's first byte
    qint64 m_headerFirst = 0;   // where the service's copy begins (before the line limit)
    bool m_frontWhole = false;  // the line limit cut the copy: its first line is whole
    qint64 m_lineLimit = 0;
    qint64 m_droppedLines = 0;
    qint64 m_end = 0;           // file offset after its last byte (during a transfer: received so far)
    QByteArray m_identity;
    QByteArray m_rawTail;       // the last raw bytes before m_end (at most kMaxSumLength)
    LineEnds m_lineEnds;
    // [m_first, m_end) with CR LF line ends; snapshots view it in place, so an appended log costs
    // no copy of the text.
    GrowingLogText m_text;
    QByteArray m_piece;         // the text of one data message, before it joins m_text
    bool m_syntheticEnd = false;  // m_text ends with a CR LF added to an unfinished last line
    std::vector<quint8> m_endSizes;  // raw bytes of each line end in m_text, in order
    LogSnapshotPtr m_snapshot;
    LogChange m_change;
    LogTailSummary m_summary;
};

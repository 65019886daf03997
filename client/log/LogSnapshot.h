// One received log, as every view reads it: the decoded text (markers turned into CR LF) and where each
// of its lines starts. Built once per completed transfer and never changed after; views share it through
// a shared pointer, so the raw view, the table and the diagram hold no copies of their own.
#pragma once

#include "client/log/LineStarts.h"
#include "client/log/TextBlock.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

class LogSnapshot
{
public:
    // Decodes `received` (the joined parameters of a transfer's chunks) in place: every line-break
    // marker becomes CR LF in one pass, with no second copy of the text.
    static std::shared_ptr<const LogSnapshot> fromReceived(QByteArray received);
    // A text that is already decoded (CR LF line ends), such as a log file read from disk.
    static std::shared_ptr<const LogSnapshot> fromText(QByteArray text);
    static std::shared_ptr<const LogSnapshot> empty();
    // A text that stays in `owner`'s bytes (a growing copy's block, see GrowingLogText): not copied.
    // With `previous`, the text is previous's text without its first `droppedBytes` bytes, keeping
    // the `keptBytes` after them, then new bytes: the kept lines' starts are taken over and only the
    // new bytes are read.
    // `lines`, when known, is how many lines the text has (room is made for them at once).
    static std::shared_ptr<const LogSnapshot> fromShared(std::shared_ptr<const TextBlock> owner, QByteArrayView text,
                                                         const LogSnapshot* previous = nullptr,
                                                         qsizetype droppedBytes = 0, qsizetype keptBytes = 0,
                                                         qsizetype lines = 0);

    const QByteArray& text() const { return m_text; }
    // Lines are split at every CR LF, as the table and the diagram count them: a text that ends with
    // CR LF has an empty last line, and an empty text is one empty line. Never zero.
    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    // The line without its CR LF; a view into text(). 0 <= index < lineCount().
    QByteArrayView line(qsizetype index) const;
    // Byte offset of the line's first byte in text().
    qsizetype lineStart(qsizetype index) const { return m_lineStarts[index]; }
    // Bytes the line starts take.
    std::size_t lineMemoryBytes() const { return m_lineStarts.memoryBytes(); }
    // The line that holds byte `offset` of text() (the last line for an offset at or past the end).
    qsizetype lineAt(qsizetype offset) const;

    // A pass over the lines of a text kept on disk gives back the pages it has read every
    // megabyte, so reading a large log costs the window no more resident memory than that: call
    // reached(offset) as the pass goes; the pages up to the last offset go when it ends.
    class PagesBehind {
    public:
        explicit PagesBehind(const LogSnapshot& log, qsizetype from = 0) : m_log(log), m_from(from), m_at(from) {}
        PagesBehind(const PagesBehind&) = delete;
        PagesBehind& operator=(const PagesBehind&) = delete;
        ~PagesBehind() { m_log.dropPages(m_from, m_at); }
        void reached(qsizetype offset)
        {
            m_at = offset;
            if (m_at - m_from >= kStep) {
                m_log.dropPages(m_from, m_at);
                m_from = m_at;
            }
        }

    private:
        static constexpr qsizetype kStep = 1024 * 1024;
        const LogSnapshot& m_log;
        qsizetype m_from;
        qsizetype m_at;
    };
    // Lets go of the resident pages of text bytes [from, to) when the text is kept on disk.
    void dropPages(qsizetype from, qsizetype to) const;

    // Replaces every marker by CR LF in place and shrinks the array; exposed for its tests.
    static void decodeMarkers(QByteArray& text);

private:
    explicit LogSnapshot(QByteArray text);
    LogSnapshot(std::shared_ptr<const TextBlock> owner, QByteArrayView text, const LogSnapshot* previous,
                qsizetype droppedBytes, qsizetype keptBytes, qsizetype lines);
    // Adds the starts of the lines that begin after an LF at or past `from`.
    void findLineStarts(qsizetype from);

    std::shared_ptr<const TextBlock> m_owner;   // holds the bytes of a shared text
    QByteArray m_text;
    LineStarts m_lineStarts;
};

using LogSnapshotPtr = std::shared_ptr<const LogSnapshot>;

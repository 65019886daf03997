// Cuts the byte stream from the log service into its messages, which carry no delimiters: a read may
// hold part of a message or several. Bytes in, messages out; no socket, no clock. Owned by the
// client connection; usable alone (tests, fuzzing). Loop thread (or any single thread).
//
// How the stream is read:
// - "cfgk", "cfg!", "log.", "disc", "lupd" are their four bytes (compared in lower case).
// - A greeting ("helo ...") runs through its closing "Ready"; one that has none within kMaxGreeting
//   bytes breaks the stream.
// - A chunk is "logd", one separator byte and at most 5000 bytes. It is whole at 5000 bytes. A shorter
//   one is the last of its transfer and ends with the line-break marker (or is empty; a marker may
//   begin in the chunk before, which is why the last bytes of the transfer's text are kept); the service
//   sends nothing before the client's acknowledgement except, in older versions, a change notice.
//   So a shorter chunk ends at a marker (or at once) when a message follows there, and it is given out
//   when a read ends right after a marker. Should more chunk bytes follow after all (the read only
//   paused there), they come out as ChunkMore frames of the same chunk, never as a new message.
// - Bytes that start no message break the stream (after a chunk of 5000 bytes: a chunk that was
//   longer). A broken stream gives out one frame saying why, and nothing after it.
#pragma once

#include "protocol/WireText.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class ServiceMessageFramer {
public:
    static constexpr qsizetype kMaxGreeting = protocol::kMaxGreeting;

    // A message from the service, by its word, or more bytes of the chunk given out last.
    enum class Kind {
        Greeting,        // "helo ...Ready"; param: the text after "helo "
        ConfigAccepted,  // "cfgk"
        ConfigRefused,   // "cfg!"
        LogData,         // a chunk; param: its data (the bytes after "logd" and its separator)
        LogEnd,          // "log."
        Disconnect,      // "disc"
        LogUpdated,      // "lupd"
        ChunkMore,       // further data of the chunk given out last; no new message
        // The stream is broken; nothing follows:
        Unframable,      // bytes that start no message
        ChunkTooLong,    // a chunk went on past its 5000 bytes
        EndlessGreeting  // a greeting without "Ready" within kMaxGreeting bytes
    };

    // Views into the framer's buffer: valid until the next append() or clear().
    struct Frame {
        Kind kind = Kind::Greeting;
        QByteArrayView bytes;  // the message as received (ChunkMore: the further data)
        QByteArrayView param;  // its parameter; ChunkMore: the further data
    };

    // One read of the socket. Call next() until it gives nothing before appending again: the end of
    // the bytes appended so far counts as the end of a read.
    void append(QByteArrayView data);
    // The same, taking the read over when nothing of an earlier one is kept (no copy).
    void append(QByteArray&& data);

    // The next frame, or nothing until more bytes arrive.
    std::optional<Frame> next();

    // A whole message handed over alone (a stream that delimits its messages itself): its kind by
    // its word and its parameter, as next() would give it; nothing for bytes that start no message.
    // The views point into `message`.
    static std::optional<Frame> wholeMessage(QByteArrayView message);

    // Forgets everything (the connection ended).
    void clear();

    bool broken() const { return m_broken; }

    qsizetype pending() const { return m_buffer.size() - m_pos; }

private:
    enum class Decision { Yes, No, NeedMore, AtEnd };

    void dropGivenOut();
    enum class Word { None, Partial, Greeting, Chunk, Short };

    Word wordAt(qsizetype pos, Kind* kind = nullptr) const;
    Decision messageFollowsAt(qsizetype pos) const;
    qsizetype findMarker(qsizetype from, qsizetype to) const;
    qsizetype carriedMarkerEnd(bool& inside) const;
    std::optional<Frame> chunkStep();
    std::optional<Frame> finishChunk(qsizetype end);
    std::optional<Frame> pauseChunk(qsizetype at, bool afterMarkerAtEnd);
    Frame take(Kind kind, qsizetype from, qsizetype to);
    Frame breakStream(Kind why);

    QByteArray m_buffer;
    qsizetype m_pos = 0;  // first byte not given out

    // The chunk being read.
    bool m_inChunk = false;
    bool m_chunkGiven = false;  // its LogData frame went out (whole or not)
    bool m_needSeparator = false;  // only "logd" has arrived so far
    qsizetype m_chunkStart = 0;  // index of "logd"
    qsizetype m_paramStart = 0;  // index of its first data byte
    qsizetype m_candidate = -1;  // a possible end not yet decided (-1: none)
    qsizetype m_searchFrom = 0;  // where the search for the next marker goes on
    bool m_carryPending = false;  // the chunk's first bytes may end a marker the last chunk began

    bool m_afterWholeChunk = false;  // the last thing given out was a chunk of 5000 bytes
    bool m_broken = false;

    // The last bytes of the transfer's text so far (chunk data given out since the last "log.").
    QByteArray m_textTail;
};

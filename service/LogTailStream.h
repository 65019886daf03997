// Streams the tail of a log file as encoded text in chunks: the file's length is fixed when the
// stream opens, the file stays open, and each chunk is read and encoded only when it is asked for,
// so memory does not grow with the tail length. Owned by LogService; loop thread (any single thread).
#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>

#include <memory>

class LogTailStream {
public:
    // Bytes read from the file at a time: large enough that system calls are few, small enough that
    // memory stays flat.
    static constexpr qsizetype kBlockSize = 256 * 1024;

    LogTailStream();
    ~LogTailStream();
    LogTailStream(const LogTailStream&) = delete;
    LogTailStream& operator=(const LogTailStream&) = delete;

    // Fixes the snapshot of the regular file open on `file`: its current length L and the tail of its
    // last `tailLength` + 1 bytes (the whole file when tailLength >= L). False when it is not a regular
    // file. The stream keeps the descriptor until the last chunk or close().
    bool open(UniqueFd file, qint64 tailLength);

    // The same for a file named by a trusted path (tools, tests); the service opens through PathPolicy.
    bool open(const QByteArray& path, qint64 tailLength);

    // The next chunk of the encoded tail: kChunkSize bytes while more follow, and a last chunk of fewer
    // (possibly none) bytes. The encoded text of length E gives floor(E / kChunkSize) + 1 chunks.
    QByteArray nextChunk();

    // True once the last (short) chunk has been handed out.
    bool atEnd() const { return m_finished; }

    qint64 snapshotLength() const { return m_end; }

    void close();

private:
    void fill();
    void encode(const char* data, qsizetype size);
    void finishInput();

    UniqueFd m_fd;
    qint64 m_pos = 0;        // next file offset to read
    qint64 m_end = 0;        // the file's length at open
    bool m_inputDone = false;
    bool m_finished = false;
    bool m_pendingCr = false;   // a CR ended the last block (and its line); an LF right after it is skipped
    bool m_atLineStart = true;  // nothing of the current line has been seen yet
    QByteArray m_out;           // encoded bytes not yet handed out, from m_outPos on
    qsizetype m_outPos = 0;
    std::unique_ptr<char[]> m_block;
};

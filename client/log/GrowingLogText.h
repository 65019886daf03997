// The text of a log copy that grows at its end and loses bytes at its front, handed to snapshots
// without copying it: a snapshot views the bytes where they are and shares their block, and bytes a
// snapshot has seen are never written again. An append that finds no room (or that would write over
// bytes a snapshot saw, after chop) moves the text to a new block with room to grow; old snapshots
// keep the old block. The blocks are temporary files on disk (TextBlock), so a large log costs the
// window little memory; when the disk cannot take more (full, or a size limit) the text goes on in
// memory, nothing lost, and fault() says why. Main thread only.
#pragma once

#include "client/log/TextBlock.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

class GrowingLogText
{
public:
    // The folder for the text's files (empty: TextBlock::defaultFolder()); memory only when `inFiles` is false.
    void setStorage(const QString& folder, bool inFiles = true);

    // Forgets the text (the next append starts a new block of at least `room` bytes).
    void clear(qsizetype room = 0);
    void append(QByteArrayView bytes);
    // Drops bytes at the front or the end.
    void removeFront(qsizetype count);
    void chop(qsizetype count);

    qsizetype size() const { return m_end - m_begin; }
    bool isEmpty() const { return m_end == m_begin; }
    const char* data() const { return m_block ? m_block->data() + m_begin : ""; }
    QByteArrayView view() const { return QByteArrayView(data(), size()); }
    bool endsWith(QByteArrayView tail) const { return view().endsWith(tail); }
    // The text is held in a file on disk (rather than memory).
    bool inFile() const { return m_block && m_block->inFile(); }

    // The text as it is now, for a snapshot: `*owner` keeps its bytes alive and unchanged.
    QByteArrayView share(std::shared_ptr<const TextBlock>* owner);

    // Why the text went to memory since the last call (a full disk ...); empty when it did not.
    QString takeFault();

private:
    void moveToNewBlock(qsizetype more);
    std::shared_ptr<TextBlock> newBlock(qsizetype capacity);
    // Writes at the end of the block; moves the text to memory when the file cannot take them.
    void write(qsizetype offset, QByteArrayView bytes);

    std::shared_ptr<TextBlock> m_block;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    qsizetype m_seenEnd = 0;   // bytes of the block before this offset have been shared
    qsizetype m_room = 0;      // the block to make at the first append
    QString m_folder;
    bool m_inFiles = true;
    bool m_diskFailed = false;  // a write failed: memory until clear()
    QString m_fault;
};

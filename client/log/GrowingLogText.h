// The text of a log copy that grows at its end and loses bytes at its front, handed to snapshots
// without copying it: a snapshot views the bytes where they are and shares their block, and bytes a
// snapshot has seen are never written again. An append that finds no room (or that would write over
// bytes a snapshot saw, after chop) moves the text to a new block with room to grow; old snapshots
// keep the old block. Main thread only.
#pragma once

#include <QByteArrayView>

#include <memory>

class GrowingLogText
{
public:
    // Forgets the text (the next append starts a new block of at least `room` bytes).
    void clear(qsizetype room = 0);
    void append(QByteArrayView bytes);
    // Drops bytes at the front or the end.
    void removeFront(qsizetype count);
    void chop(qsizetype count);

    qsizetype size() const { return m_end - m_begin; }
    bool isEmpty() const { return m_end == m_begin; }
    const char* data() const { return m_block ? m_block.get() + m_begin : ""; }
    QByteArrayView view() const { return QByteArrayView(data(), size()); }
    bool endsWith(QByteArrayView tail) const { return view().endsWith(tail); }

    // The text as it is now, for a snapshot: `*owner` keeps its bytes alive and unchanged.
    QByteArrayView share(std::shared_ptr<const char[]>* owner);

private:
    void moveToNewBlock(qsizetype more);

    std::shared_ptr<char[]> m_block;
    qsizetype m_capacity = 0;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    qsizetype m_seenEnd = 0;   // bytes of the block before this offset have been shared
    qsizetype m_room = 0;      // the block to make at the first append
};

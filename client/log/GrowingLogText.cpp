#include "client/log/GrowingLogText.h"

#include <algorithm>

namespace {

constexpr qsizetype kLeastBlock = 64 * 1024;
constexpr qsizetype kCompactAt = 1024 * 1024;

}  // namespace

void GrowingLogText::setStorage(const QString& folder, bool inFiles)
{
    m_folder = folder;
    m_inFiles = inFiles;
}

void GrowingLogText::clear(qsizetype room)
{
    m_block.reset();
    m_begin = m_end = m_seenEnd = 0;
    m_room = std::max<qsizetype>(room, 0);
    m_diskFailed = false;  // the disk may have room again
}

QString GrowingLogText::takeFault()
{
    return std::exchange(m_fault, QString());
}

std::shared_ptr<TextBlock> GrowingLogText::newBlock(qsizetype capacity)
{
    // Small texts stay in memory: a file costs more than it saves for them.
    if (!m_inFiles || m_diskFailed || capacity <= kLeastBlock)
        return TextBlock::inMemory(capacity);
    QString fault;
    std::shared_ptr<TextBlock> block = TextBlock::create(capacity, m_folder, &fault);
    if (!block->inFile()) {
        m_diskFailed = true;
        m_fault = fault;
    }
    return block;
}

void GrowingLogText::moveToNewBlock(qsizetype more)
{
    // A quarter more than the text needs: a log that keeps growing moves once per quarter of its
    // size, and the memory stays near the text's own.
    const qsizetype needed = size() + more;
    const qsizetype capacity = std::max({needed + needed / 4, m_room, kLeastBlock});
    std::shared_ptr<TextBlock> old = std::exchange(m_block, newBlock(capacity));
    const QByteArrayView text = old ? QByteArrayView(old->data() + m_begin, size()) : QByteArrayView();
    m_end = size();
    m_begin = 0;
    m_seenEnd = 0;
    m_room = 0;
    if (!text.isEmpty()) {
        // The old block stays alive until the text is written again.
        m_end = 0;
        write(0, text);
        if (old)
            old->dropPages(0, old->capacity());
    }
}

void GrowingLogText::write(qsizetype offset, QByteArrayView bytes)
{
    QString fault;
    if (m_block->write(offset, bytes, &fault)) {
        m_end = offset + bytes.size();
        return;
    }
    // The file is full: the text written so far and these bytes go on in memory.
    m_diskFailed = true;
    m_fault = fault;
    const qsizetype kept = offset - m_begin;
    std::shared_ptr<TextBlock> memory = TextBlock::inMemory(std::max(m_block->capacity() - m_begin, kLeastBlock));
    memory->write(0, QByteArrayView(m_block->data() + m_begin, kept));
    memory->write(kept, bytes);
    m_block = std::move(memory);
    m_begin = 0;
    m_seenEnd = 0;
    m_end = kept + bytes.size();
}

void GrowingLogText::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // Bytes a snapshot still views are never written; a block nobody else holds is free to reuse.
    const bool shared = m_block.use_count() > 1;
    // Bytes dropped at the front are given back once they outweigh the text: the pages written stay
    // about twice the text however long it goes on growing at the end and losing at the front.
    const bool wasted = m_begin > std::max(size(), kCompactAt);
    if (!m_block || m_end + bytes.size() > m_block->capacity() || (shared && (m_end < m_seenEnd || wasted))) {
        moveToNewBlock(bytes.size());
    } else if (wasted) {
        // The kept text lies after as many bytes as it has: moved to the front, the two never overlap.
        const QByteArrayView text = view();
        m_begin = 0;
        m_seenEnd = 0;
        write(0, text);
    }
    write(m_end, bytes);
}

void GrowingLogText::removeFront(qsizetype count)
{
    m_begin += std::clamp<qsizetype>(count, 0, size());
}

void GrowingLogText::chop(qsizetype count)
{
    m_end -= std::clamp<qsizetype>(count, 0, size());
}

QByteArrayView GrowingLogText::share(std::shared_ptr<const TextBlock>* owner)
{
    *owner = m_block;
    m_seenEnd = std::max(m_seenEnd, m_end);
    return view();
}

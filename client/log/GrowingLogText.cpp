#include "client/log/GrowingLogText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype kLeastBlock = 64 * 1024;
constexpr qsizetype kCompactAt = 1024 * 1024;

}  // namespace

void GrowingLogText::clear(qsizetype room)
{
    m_block.reset();
    m_capacity = m_begin = m_end = m_seenEnd = 0;
    m_room = std::max<qsizetype>(room, 0);
}

void GrowingLogText::moveToNewBlock(qsizetype more)
{
    // A quarter more than the text needs: a log that keeps growing moves once per quarter of its
    // size, and the memory stays near the text's own.
    const qsizetype needed = size() + more;
    const qsizetype capacity = std::max({needed + needed / 4, m_room, kLeastBlock});
    std::shared_ptr<char[]> block(new char[std::size_t(capacity)]);
    if (size() > 0)
        std::memcpy(block.get(), data(), std::size_t(size()));
    m_end = size();
    m_begin = 0;
    m_seenEnd = 0;
    m_block = std::move(block);
    m_capacity = capacity;
    m_room = 0;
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
    if (!m_block || m_end + bytes.size() > m_capacity || (shared && (m_end < m_seenEnd || wasted))) {
        moveToNewBlock(bytes.size());
    } else if (wasted) {
        std::memmove(m_block.get(), data(), std::size_t(size()));
        m_end = size();
        m_begin = 0;
        m_seenEnd = 0;
    }
    std::memcpy(m_block.get() + m_end, bytes.data(), std::size_t(bytes.size()));
    m_end += bytes.size();
}

void GrowingLogText::removeFront(qsizetype count)
{
    m_begin += std::clamp<qsizetype>(count, 0, size());
}

void GrowingLogText::chop(qsizetype count)
{
    m_end -= std::clamp<qsizetype>(count, 0, size());
}

QByteArrayView GrowingLogText::share(std::shared_ptr<const char[]>* owner)
{
    *owner = m_block;
    m_seenEnd = std::max(m_seenEnd, m_end);
    return view();
}

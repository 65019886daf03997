/*
 * Looks hosts up by linear probing: slotOf() walks from the slot the hash picks until it meets the
 * host or an empty slot, and find() and erase() both rest on it. The walk ends only because
 * insert() grows the table in time to leave empty slots. place() assumes such a slot exists and
 * does not look for duplicates.
 */
#include "client/log/HostIds.h"

#include <QHash>

#include <utility>

size_t HostIds::hashOf(QByteArrayView host)
{
    return qHash(host, size_t(0));
}

qsizetype HostIds::slotOf(QByteArrayView host, size_t hash) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.id < 0)
            return -1;
        if (slot.hash == hash && slot.host == host)
            return qsizetype(i);
    }
}

qint32 HostIds::find(QByteArrayView host) const
{
    const qsizetype slot = slotOf(host, hashOf(host));
    return slot < 0 ? -1 : m_slots[size_t(slot)].id;
}

void HostIds::place(Slot slot)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = slot.hash & mask;
    while (m_slots[i].id >= 0)
        i = (i + 1) & mask;
    m_slots[i] = std::move(slot);
}

void HostIds::insert(const QByteArray& host, qint32 id)
{
    // Counts the new entry too: with 64 slots the 49th host (196 > 192) doubles the table.
    if (size_t(m_count + 1) * 4 > m_slots.size() * 3) {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<size_t>(64, m_slots.size() * 2)));
        for (Slot& slot : old)
            if (slot.id >= 0)
                place(std::move(slot));
    }
    place(Slot{host, hashOf(host), id});
    ++m_count;
}

void HostIds::erase(QByteArrayView host)
{
    const qsizetype found = slotOf(host, hashOf(host));
    if (found < 0)
        return;
    // Empties the slot and moves back the entries after it that their search would no longer reach.
    const size_t mask = m_slots.size() - 1;
    size_t hole = size_t(found);
    for (size_t j = (hole + 1) & mask; m_slots[j].id >= 0; j = (j + 1) & mask) {
        const size_t home = m_slots[j].hash & mask;
        // Moves an entry only if its home is not past the hole, wrap included: of 64 slots, home
        // 62, hole 63 and j 1 give 3 >= 2.
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            m_slots[hole] = std::move(m_slots[j]);
            hole = j;
        }
    }
    m_slots[hole] = Slot{};
    --m_count;
}

void HostIds::clear()
{
    m_slots = {};
    m_count = 0;
}

// The visitor id of each host in the log: an open-addressing table whose slots hold the host (shared
// with the visitor's own copy), its hash and the id, so a lookup mostly reads one slot and compares
// one host. Every line of a log is looked up here once. Pure.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class HostIds
{
public:
    // The id of `host`, -1 when it has none.
    qint32 find(QByteArrayView host) const;
    // Gives `host` (not held yet) the id.
    void insert(const QByteArray& host, qint32 id);
    void erase(QByteArrayView host);
    void clear();
    qsizetype size() const { return m_count; }

private:
    struct Slot {
        QByteArray host;
        size_t hash = 0;
        qint32 id = -1;   // -1: empty
    };
    static size_t hashOf(QByteArrayView host);
    // The slot holding `host`, or -1.
    qsizetype slotOf(QByteArrayView host, size_t hash) const;
    void place(Slot slot);

    std::vector<Slot> m_slots;   // a power of two, at most three quarters used
    qsizetype m_count = 0;
};

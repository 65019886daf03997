// A block of log text written once, front to back, and read in place: the bytes go to an unlinked
// temporary file on disk (write) and are read through a read-only mapping of it (data), so a large
// log lives in the page cache instead of the window's heap. Pages a pass has read leave the
// process's resident memory with dropPages (the kernel keeps them cached, or reads them again).
// Where no file can be made the block is plain memory; write() then never fails.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

class TextBlock
{
public:
    // A block of `capacity` bytes: a file in `folder` (empty: defaultFolder()), or memory when no
    // file can be made there (`*fault`, when given, then says why).
    static std::shared_ptr<TextBlock> create(qsizetype capacity, const QString& folder = QString(),
                                             QString* fault = nullptr);
    static std::shared_ptr<TextBlock> inMemory(qsizetype capacity);
    // The first folder on a disk among $TMPDIR, /var/tmp and the system's temporary folder (a
    // memory-backed one, such as a tmpfs /tmp, would hold the text in memory all the same).
    static QString defaultFolder();

    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;
    ~TextBlock();

    const char* data() const { return m_data; }
    qsizetype capacity() const { return m_capacity; }
    bool inFile() const { return m_fd >= 0; }
    // Writes bytes at `offset` (within the capacity; each byte once). False when the file could not
    // take them all (a full disk, a file size limit): `*fault` says why, and the bytes from `offset`
    // on must not be read.
    bool write(qsizetype offset, QByteArrayView bytes, QString* fault = nullptr);
    // The folder of the file (empty in memory).
    const QString& folder() const { return m_folder; }
    // Lets go of the resident pages wholly inside [from, to) of a file's block (nothing in memory).
    void dropPages(qsizetype from, qsizetype to) const;

private:
    TextBlock() = default;

    char* m_data = nullptr;
    qsizetype m_capacity = 0;
    int m_fd = -1;
    qsizetype m_mapped = 0;   // length of the mapping (0: m_data is memory from new[])
    QString m_folder;         // where the file is, for messages
};

// A read-only memory map of one file that follows the file on disk: each refresh() checks the file's
// identity, size and modification time and maps it anew when any changed. Main thread only.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <sys/types.h>

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The file's bytes as they are now; empty when the file is missing, empty or not a regular file.
    // The span stays valid until the next refresh() or the end of this object.
    std::span<const std::uint8_t> refresh(const QByteArray& localPath);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        bool operator==(const Identity& o) const;
    };

    void unmap();

    QByteArray m_path;
    Identity m_identity;
    bool m_valid = false;
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

// A read-only memory map of one file that follows the file on disk: refresh() checks the file's
// identity, size and modification time (at most once per recheck interval, that is a few
// milliseconds) and maps it anew when any changed. Main thread only.
#pragma once

#include <QByteArray>

#include <chrono>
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

    // A file system call costs microseconds on some machines, far more than a lookup; checking at most
    // once a millisecond keeps lookups fast while a replaced file is still seen at once for a person.
    static constexpr std::chrono::microseconds kDefaultRecheckInterval{1000};

    // The clock of the recheck interval: the coarse monotonic clock (a few nanoseconds to read; it
    // moves in steps of a few milliseconds, which only lengthens the interval to one step).
    static std::chrono::nanoseconds now();

    // The file's bytes as they are now (as of the last check, at most one interval ago); empty when the
    // file is missing, empty or not a regular file. The span stays valid until the next refresh() or
    // the end of this object. Reading it directly can fault when the file is cut shorter in place;
    // read() cannot.
    std::span<const std::uint8_t> refresh(const QByteArray& localPath);

    // Copies n bytes from offset of the file as it is now into out; false when the file is missing or
    // too short. A file cut shorter in place (cp over it) after it was mapped gives false, not a crash:
    // the copy runs under a SIGBUS guard, and the next call looks at the file again.
    bool read(const QByteArray& localPath, std::size_t offset, void* out, std::size_t n);

    // 0 checks on every call.
    void setRecheckInterval(std::chrono::microseconds interval) { m_recheckInterval = interval; }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        bool operator==(const Identity& o) const;
    };

    void unmap();
    std::span<const std::uint8_t> check(const QByteArray& localPath);

    QByteArray m_path;         // the path last asked for
    QByteArray m_mappedPath;   // the path of the current map
    Identity m_identity;
    bool m_valid = false;
    bool m_checked = false;   // m_path was looked at, at m_lastCheck
    std::chrono::nanoseconds m_lastCheck{0};
    std::chrono::microseconds m_recheckInterval = kDefaultRecheckInterval;
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

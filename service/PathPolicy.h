// Decides which log files clients may read, and opens them. Each allowed folder is opened once, when
// the policy is made from the settings (AllowedRoot), and kept open. A received path is first judged
// by its names alone, without touching the file system: made absolute-only, "." dropped and ".."
// taken back lexically (never above "/"), it must name something below an allowed folder (the
// folder's name compared without case, as messages arrive lower-cased). Only then is anything looked
// at, and only below that folder's kept descriptor: the file is opened beneath it without following
// any link (openat2, or a walk one name at a time), and where the exact name is missing, each name is
// matched without case among that folder's entries. A link anywhere below the allowed folder is
// refused, the allowed folder or its parent swapped for a link is never followed, and a path outside
// the allowed folders costs no system call at all. One thread at a time.
#pragma once

#include "base/UniqueFd.h"
#include "service/AllowedRoot.h"
#include "service/LogFileState.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

class PathPolicy {
public:
    explicit PathPolicy(const QStringList& allow = {});

    // Where a received path lies, judged by its names: an allowed entry and the names below it, as
    // received. Kept by a session in place of the path, so it is never judged twice.
    struct Location {
        std::size_t root = 0;
        QList<QByteArray> names;
        bool operator==(const Location&) const = default;
    };
    // Nothing for a path outside the allowed folders, a relative one, one with a NUL byte, one of
    // PATH_MAX bytes or more, or one whose ".." climbs above "/". No system call.
    std::optional<Location> locate(const QByteArray& received) const;

    // The regular file at `where`, and its path with the names as found (capitals included), which
    // says which folder to watch. No descriptor (and an empty path) when it is missing, not a regular
    // file, or reached through a link. `forReading` false opens by name only (for its state).
    struct Opened {
        UniqueFd fd;
        QByteArray path;
    };
    Opened open(const Location& where, bool forReading) const;

    // For a received path: locate, then open.
    // The canonical path of the regular file that `received` names, when it lies inside an allowed
    // folder; nothing otherwise (missing, outside, directory, FIFO, device, link, relative path).
    std::optional<QByteArray> resolve(const QByteArray& received) const;
    // That file open for reading; an invalid descriptor otherwise. Never blocks (a FIFO or device is
    // refused at once).
    UniqueFd openLog(const QByteArray& received) const;
    UniqueFd openLog(const Location& where) const { return open(where, true).fd; }
    // Identity, length and time of that file; nothing when openLog would refuse it.
    std::optional<LogFileState> stateOf(const QByteArray& received) const;
    std::optional<LogFileState> stateOf(const Location& where) const;

    // Text before the last "/" ("/" for a file in the root directory).
    static QByteArray directoryPart(const QByteArray& path);

private:
    std::vector<AllowedRoot> m_roots;
};

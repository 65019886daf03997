// Decides which log files clients may read, and opens them. Each allowed folder is opened once, when
// the policy is made from the settings (AllowedRoot), and kept open. A received path is resolved
// (case-insensitively where the exact name is missing, symbolic links and ".." followed) and accepted
// only when it is a regular file inside one of the allowed folders as they were opened. The file is
// then opened from that folder's kept descriptor one name at a time without following any link, and
// judged by what was opened: a folder swapped for a link after the check, the allowed folder or its
// parent swapped for a link at any time, are never followed. One thread at a time.
#pragma once

#include "base/UniqueFd.h"
#include "service/AllowedRoot.h"
#include "service/LogFileState.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

class PathPolicy {
public:
    explicit PathPolicy(const QStringList& allow = {});

    // The canonical path of the regular file that `received` names, when it lies inside an allowed
    // folder; nothing otherwise (missing, outside, directory, FIFO, device, relative path). A check of
    // names only, which says which folder to watch: reading goes through openLog.
    std::optional<QByteArray> resolve(const QByteArray& received) const;

    // The regular file that `received` names, open for reading, when it lies inside an allowed
    // folder; an invalid descriptor otherwise. Never blocks (a FIFO or device is refused at once).
    UniqueFd openLog(const QByteArray& received) const;

    // Identity, length and time of that file; nothing when openLog would refuse it.
    std::optional<LogFileState> stateOf(const QByteArray& received) const;

    // Text before the last "/" ("/" for a file in the root directory).
    static QByteArray directoryPart(const QByteArray& path);

private:
    UniqueFd openBeneath(const QByteArray& received, bool forReading) const;
    static std::optional<QByteArray> matchWithoutCase(const QByteArray& path);

    std::vector<AllowedRoot> m_roots;
};

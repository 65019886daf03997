// One `allow` entry held open: the folder (for a single file, the file's folder and its name), opened
// when the settings are read and kept, so every later check and open starts from what was opened then.
// A link at the entry is followed once, at that moment (the operator configured it); nothing done to
// the path afterwards (the folder or a parent swapped for a link) changes which folder is read.
// Used by PathPolicy; one thread at a time.
#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QList>

#include <optional>

class AllowedRoot {
public:
    // Opens `entry` (an absolute path) and writes a journal line when it is a link or cannot be opened.
    explicit AllowedRoot(const QByteArray& entry);

    // The canonical path of what was opened: the folder, or the single file. Empty while not open.
    const QByteArray& path() const { return m_path; }
    // For a single file, its name in the folder; empty for a folder.
    const QByteArray& fileName() const { return m_fileName; }

    // The names below this entry of a path given as its names (none "." or ".."), by comparing names
    // only: the path is the entry as opened or as configured followed by at least one name (for a
    // single file, the path is the file and the result its name). `exactCase` false compares ASCII
    // letters without case. Touches the file system only to look for an entry that is not open (its
    // own path, without links), never for the names given.
    std::optional<QList<QByteArray>> namesBelow(const QList<QByteArray>& names, bool exactCase) const;

    // The folder's descriptor (opened again first when it was deleted and made anew); -1 while the
    // entry is not open. Owned by this object.
    int folder() const;

private:
    void open(bool firstTime) const;
    void reopenIfGone() const;

    QByteArray m_entry;                // as configured
    QByteArray m_configured;           // the same, cleaned ("//", "/./" and "x/.." removed)
    mutable QByteArray m_path;         // canonical, as opened
    mutable QByteArray m_fileName;     // not empty: the entry is a single file in m_folder
    mutable UniqueFd m_folder;         // O_PATH descriptor of the folder
    mutable bool m_warnedMissing = false;
};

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

    // Where `canonical` lies below this entry: the folder's descriptor and the names to walk from it
    // (for a single file, just its name). Nothing when `canonical` is not inside, or the entry is not
    // open. The descriptor stays owned by this object.
    struct Beneath {
        int folder = -1;
        QList<QByteArray> names;
    };
    std::optional<Beneath> locate(const QByteArray& canonical) const;

private:
    void open(bool firstTime) const;
    void reopenIfGone() const;

    QByteArray m_entry;                // as configured
    mutable QByteArray m_path;         // canonical, as opened
    mutable QByteArray m_fileName;     // not empty: the entry is a single file in m_folder
    mutable UniqueFd m_folder;         // O_PATH descriptor of the folder
    mutable bool m_warnedMissing = false;
};

// The one walk the service opens paths with: name by name below an open folder, refusing a symbolic
// link anywhere on the way, the last name included, so a link swapped in after a check can never lead
// out of an allowed folder. Loop thread (any thread: no state).
#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QList>

// What the last name must be and how it is opened.
enum class OpenAs {
    Folder,       // a folder, by name only (O_PATH)
    AnyName,      // anything but a link, by name only
    Regular,      // a regular file, by name only
    ReadRegular,  // a regular file, for reading (never waiting: O_NONBLOCK)
};

// Opens `names` (none of them "." or ".."; empty ones are skipped) below the folder open on `root`.
// Nothing when a name is missing, is a link, or the last one is not what `as` asks for, or when no
// name is given.
UniqueFd openWithoutLinks(int root, const QList<QByteArray>& names, OpenAs as);

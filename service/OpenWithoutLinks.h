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
// name is given; errno then says why (ENOENT: a name is missing).
UniqueFd openWithoutLinks(int root, const QList<QByteArray>& names, OpenAs as);

// The same in one call where the system can (openat2 confined beneath `root`, no links), else by the
// walk above; the same answers either way.
UniqueFd openBeneath(int root, const QList<QByteArray>& names, OpenAs as);

// Whether openBeneath may use openat2 (tests run both ways; a system without it turns it off by itself).
void setOpenat2Allowed(bool allowed);

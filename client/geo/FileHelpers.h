// Small path helpers of the geolocation code: whether a regular file exists, and a folder path with
// its trailing '/'. Any thread.
#pragma once

#include <QString>

namespace geo {

// A regular file (or a link to one) exists at the trimmed path; false for "", folders and devices.
bool FileExists(const QString& path);

// The path with one '/' at its end, so a file name can be appended.
QString AddBackslash(const QString& path);

} // namespace geo

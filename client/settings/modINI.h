// Reading and writing single keys of INI files (settings and profiles). A missing file is reported
// through a replaceable notice: a message box in the client, a recorder in tests. Main thread only.
#pragma once

#include <QString>

#include <functional>

namespace modINI {

// Shown when IniRead finds no file: title "File Not Found", text "<file> not found.".
using NoticeFunction = std::function<void(const QString& title, const QString& text)>;

// Replaces the notice; returns the one it replaces. An empty function restores the default, which
// writes the text to standard error.
NoticeFunction setFileNotFoundNotice(NoticeFunction notice);

inline constexpr int kMaxValueLength = 254;

// The value of `key` in `section`: without surrounding blanks, at most 254 bytes (never a cut
// UTF-8 character); "" when the key, the section or the file is missing. Names compare without
// regard to case. Lines starting with ';' or '#' are comments.
QString IniRead(const QString& file, const QString& section, const QString& key);

// Sets `key` = `value` in `section`, creating the file, the section or the key as needed and
// keeping every other line. Returns false when the file could not be written (callers may ignore it).
// Line breaks in the value become blanks, so a value can never add lines of its own.
bool IniWrite(const QString& file, const QString& section, const QString& key, const QString& value);

} // namespace modINI

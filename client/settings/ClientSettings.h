// The client's settings file (section "settings" of hvclient.ini): where it lives, its defaults, and
// SS / GS to store and read one option. Main thread only.
#pragma once

#include <QString>

#include <array>
#include <utility>

// Option keys and the value each has when the file does not set it.
inline constexpr std::array<std::pair<const char*, const char*>, 5> kSettingDefaults{{
    {"startupmaximize", "0"},
    {"viewconnectionpanel", "1"},
    {"viewleftpanel", "1"},
    {"rowcolors", "1"},
    {"colorusers", "0"},
}};

namespace ClientSettings {

// hvclient.ini beside the program when one lies there (portable use), else
// ~/.config/hvclient/hvclient.ini (the per-user configuration folder).
QString defaultFilePath();

// The file SS and GS use; defaultFilePath() until set (tests and portable set-ups point it elsewhere).
QString filePath();
void setFilePath(const QString& path);

// Creates the settings file with the defaults when it does not exist, so that a first start reads
// defaults instead of reporting a missing file. Returns false when it could not be created.
bool ensureFileExists();

} // namespace ClientSettings

// Stores one option ("1" or "0") in the settings file.
void SS(const QString& sSetting, const QString& sValue);

// One option from the settings file, or sDefault when it is missing or empty.
QString GS(const QString& sSetting, const QString& sDefault);

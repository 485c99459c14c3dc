#pragma once

#include <QString>

namespace kivra {

// The user's settings: named text values in sections below the application name, kept in
// $XDG_CONFIG_HOME/Quandor/<app>.ini (~/.config when unset). A section name's backslashes name
// nested sections; section and value names compare case-insensitively. A blank value counts as
// missing. Nothing here ever reports an error: a failed read gives the default, a failed write
// leaves the store as it was.

// The value, or the default when the value, its section or the store is missing or blank.
// Started in debug mode, every read is traced and written back (with its default).
QString GetSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value);
// Default true: true unless the value is exactly "Nein"; default false: true only for exactly "Ja".
bool GetSettingBool(const QString& app, const QString& section, const QString& key, bool defaultValue);
// Writes "Ja" or "Nein".
void SaveSettingBool(const QString& app, const QString& section, const QString& key, bool value);
// Removes the one value; the section is created (empty) when missing.
void DeleteSetting(const QString& app, const QString& section, const QString& key);

// The file that holds the settings of an application, built afresh on every call so a change
// of XDG_CONFIG_HOME takes effect at once.
QString settingsFilePath(const QString& app);

} // namespace kivra

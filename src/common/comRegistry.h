#pragma once

#include <QString>
#include <QStringList>

namespace kivra {

// The user's settings: named text values in sections below the application name, kept in
// $XDG_CONFIG_HOME/Quandor/<app>.ini (~/.config when unset). A section name's backslashes name
// nested sections; section and value names compare case-insensitively. A blank value counts as
// missing. A failed read gives the default, a failed write leaves the store as it was; only a
// file that is no text at all is reported, once, and then left untouched. A store rewrites only
// the line it sets: comments and everything else in the file stay as the user wrote them.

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

// While one lives, stores change the settings in memory only (reads see them at once); the last
// one to end writes the file, once. A start that stores many defaults rewrites a large file once
// instead of once per value.
class SettingsWriteHold {
public:
    SettingsWriteHold();
    ~SettingsWriteHold();
    SettingsWriteHold(const SettingsWriteHold&) = delete;
    SettingsWriteHold& operator=(const SettingsWriteHold&) = delete;
};

// The program's last store: changes still waiting because another program held a settings file's
// lock get one more, longer wait on it. The values that still cannot be written are named in a box
// and in the log, and returned ("<section>\<name> = <value>"); waitMs for tests.
QStringList writeSettingsAtEnd();
QStringList writeSettingsAtEnd(quint32 waitMs);

// How often this run has read and parsed a settings file: once per file and change of the file.
int settingsFilesParsed();

// The file that holds the settings of an application, built afresh on every call so a change
// of XDG_CONFIG_HOME takes effect at once.
QString settingsFilePath(const QString& app);

} // namespace kivra

#pragma once

#include <QString>

namespace kivra {

// The two folders the program works with during its whole run.
// The start folder: the delivered files and the family-tree pages; without trailing "/".
extern QString baseFolder;
// The data folder: the main database and what is made from it; always ending with "/".
extern QString dataFolder;
// dataFolder followed by "kivra.mdb".
extern QString mainDBPath;

// The start folder: the program folder, or the folder a trustworthy "Startordner.txt" there
// names. Writes "Installation" and makes the start folder the current folder, so the plain
// names "Server.txt", "Kartei.txt" and the delivered files resolve there.
QString getStartFolder();

// The data folder ending with "/", or "" when the user cancelled the folder dialog or no folder
// could be found. Without a default the user chooses; with save the choice is kept as DBPath.
QString getDataFolder(bool save, const QString& defaultFolder);

// The folder of a registry value of section "Global" (a template folder), asking for it when it
// does not exist or when ask is set.
QString getFolderSetting(const QString& defaultSubfolder, const QString& key, bool ask);

// Replaces every folder placeholder ("%BASEDIR%", "[Programmordner]", "[Kartei]",
// "[Briefordner]" ...) by its folder and makes the folder of the resulting path when it is
// missing. A path made absolute by the expansion uses "/" throughout.
QString expandPlaceholders(const QString& text);
// The same expansion, making no folder: for a path that is only checked (a backup set's source
// must exist, not come into being by being looked at).
QString expandPlaceholdersWithoutCreating(const QString& text);

// The path in placeholder form: the first placeholder whose folder contains the path (the
// preferred one tried first) replaces that leading folder; otherwise the path unchanged.
QString toFolderPlaceholder(const QString& path, const QString& preferred);

} // namespace kivra

#pragma once

#include <QString>

namespace kivra {

// The small selection dialogs, each created, shown modal and released in one call.

// The chosen folder, or "" when cancelled. The start folder may hold placeholders and is made
// when missing; the caption replaces "Ordner wählen..." when given; the proposed subfolder is
// the name "Ordner erstellen" offers. The current folder is the same afterwards.
QString comSelectDirectory(const QString& startFolder, const QString& caption = QString(),
                           const QString& newSubfolder = QString());
// 1 or 2 for the option confirmed, 0 when cancelled; preselected 1 or 2 (0: the first).
int comSelectOption(const QString& option1, const QString& option2, const QString& title,
                    int preselected = 0);
// 1 to 3 for the option confirmed, 0 when cancelled.
int comSelectOption3(const QString& option1, const QString& option2, const QString& option3,
                     const QString& title, int preselected = 0);
// The entered text (numeric: its number written as text), or "" when cancelled.
QString comSelectValue(const QString& startValue, const QString& label, const QString& title, bool numeric);

} // namespace kivra

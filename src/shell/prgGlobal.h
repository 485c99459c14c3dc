#pragma once

#include <QString>

namespace kivra {

// Sets the frame's window items for the window that reported itself (its form name, for the
// person sheet with "#" and its tab) or "kivMain" when a window unloads, then the edit items.
void updateMainMenus(const QString& formName);
// Enables the edit items and the two toolbar buttons by the members the named window offers.
void updateEditMenus(const QString& formName);

} // namespace kivra

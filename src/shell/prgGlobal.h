#pragma once

#include "common/comFormMembers.h"
#include "common/comSystemError.h"
#include "common/comText.h"
#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class QMouseEvent;
class QObject;
class QTableView;
class QWidget;

namespace kivra {

// ---------------------------------------------------------------------------------------------
// Commands of the edit menu on the active window (cut, copy and paste are kivMain's)
// ---------------------------------------------------------------------------------------------

void doPrintOfActiveForm();
void doReportsOfActiveForm();
void doFilterOfActiveForm();
void doMarkOfActiveForm();
void doExportOfActiveForm();

// The marking dialog's choice: 1 mark all records, 2 remove all marks, 0 cancelled.
int askMarkSelection();

// What the report command hands to the report run for a window: its category and a table
// with the one row (key type, key as decimal text). False, with nothing filled, when the window
// answers no key or key 0.
bool reportArgumentsOfForm(QWidget* form, QString& category, QList<TemplateVariable>& variables);
// The rows the print command prints of a grid: its marked rows from two marked rows on, else
// none, which prints every row.
std::optional<QList<dao::Bookmark>> printSelectionOfGrid(QTableView* grid);

// ---------------------------------------------------------------------------------------------
// Menu state, popup and the question before closing
// ---------------------------------------------------------------------------------------------

// Sets the frame's window items for the window that reported itself (its form name, for the
// person sheet with "#" and its tab), then the edit items. A window that unloads passes
// "kivMain" and itself as unloading: whether windows are open is decided from the windows left
// once it is gone.
void updateMainMenus(const QString& formName, const QWidget* unloading = nullptr);
// Why Datei › Datensicherung is greyed while other windows are open: its tip, and the status
// bar's word while the Datei menu is open.
QString backupWaitsForClosedWindows();
// Enables the edit items and the two toolbar buttons by the members that the first loaded
// window of that name offers.
void updateEditMenus(const QString& formName);

// For the mouse-down events of windows, their grids and tab controls: with button 2 (the right
// one) the edit menu of kivMain pops up at the mouse, its items probed for the form (a control
// stands for the loaded window that holds it). shift, x and y are not used.
void showEditPopup(QWidget* form, int button, int shift = 0, double x = 0, double y = 0);
// The same for a Qt mouse event.
void showEditPopup(QWidget* form, const QMouseEvent* event);

// The question of a window with changes not yet stored (its cmdApply enabled) before it closes.
// True keeps the window open. The unload mode is not used.
bool askDiscardChanges(QWidget* form, int unloadMode = 0);

} // namespace kivra

// The frame's menu state, the edit popup and the question before a window with changes closes.

#include "shell/prgGlobal.h"

#include "common/comForms.h"
#include "common/comMessage.h"
#include "shell/kivMain.h"

#include <QAction>
#include <QCursor>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

namespace kivra {

namespace {

void setEnabled(QAction* item, bool enabled) {
    if (item) item->setEnabled(enabled);
}

// Whether a child window of the frame other than the start menu is open. The window that
// unloads does not count: it is on its way out, and the others decide.
bool childWindowsOpen(kivMain* main, const QWidget* unloading) {
    for (QMdiSubWindow* sub : main->clientArea()->subWindowList()) {
        QWidget* form = sub->widget();
        if (!form || form == unloading || sub == unloading) continue;
        const QString name = formName(form);
        if (name == QLatin1String("kivMain") || name == QLatin1String("kivStartMenue") ||
            name == QLatin1String("comTDBGridImages"))
            continue;
        return true;
    }
    return false;
}

} // namespace

QString backupWaitsForClosedWindows() {
    return QStringLiteral("Datensicherung und Wiederherstellung sind erst möglich, wenn alle Fenster "
                          "geschlossen sind (Datei › Alles schliessen).");
}

void updateMainMenus(const QString& formName, const QWidget* unloading) {
    kivMain* main = mainForm();
    if (!main) return;
    const QString name = formName.section(QLatin1Char('#'), 0, 0);
    const bool open = childWindowsOpen(main, unloading);

    setEnabled(main->menuItem(QStringLiteral("Datei_Schliessen")), open);
    setEnabled(main->menuItem(QStringLiteral("Datei_AllesSchliessen")), open);
    setEnabled(main->menuItem(QStringLiteral("Datei_Sicherung")), !open);
    // A greyed item gives no reason by itself: its tip (and the status bar, while the menu is
    // open) says what the user must do first.
    if (QAction* backup = main->menuItem(QStringLiteral("Datei_Sicherung"))) {
        backup->setToolTip(open ? backupWaitsForClosedWindows() : QString());
        backup->setStatusTip(open ? backupWaitsForClosedWindows() : QString());
    }
    setEnabled(main->menuItem(QStringLiteral("Datei_Reparatur")), false);
    updateEditMenus(name);
    setEnabled(main->menuItem(QStringLiteral("Fenster_Fenster"), 9), open);
    setEnabled(main->menuItem(QStringLiteral("Fenster_Fenster"), 10), open);
    setEnabled(main->toolbarButton(QStringLiteral("tlbVorwärts")), open);
    setEnabled(main->toolbarButton(QStringLiteral("tlbRückwärts")), open);
}

void updateEditMenus(const QString& formName) {
    kivMain* main = mainForm();
    if (!main) return;
    // The first loaded window of the name answers, whichever window is active.
    QWidget* w = FindForm(formName);
    auto item = [main](int index) { return main->menuItem(QStringLiteral("Bearbeiten_Bearbeiten"), index); };

    setEnabled(item(2), callFormMember(w, "doCopy", &comFormCommands::doCopy, true));
    setEnabled(item(1), callFormMember(w, "doCut", &comFormCommands::doCut, true));
    setEnabled(item(3), callFormMember(w, "doPaste", &comFormCommands::doPaste, true));

    const bool reports =
        callFormMember(w, "getReportKeyType", &comFormCommands::getReportKeyType).has_value();
    setEnabled(item(6), reports);
    setEnabled(main->toolbarButton(QStringLiteral("tlbBearbeiten_Berichte")), reports);

    const bool filter = callFormMember(w, "doFilter", &comFormCommands::doFilter, true);
    setEnabled(item(8), filter);
    setEnabled(main->toolbarButton(QStringLiteral("tlbBearbeiten_Filter")), filter);

    const std::optional<comTDBGridSelController*> controller = callFormMember(
        w, "getMarkierenSelectionController", &comFormCommands::getMarkierenSelectionController);
    setEnabled(item(9), controller && *controller);

    const std::optional<QTableView*> grid =
        callFormMember(w, "getExportDBGrid", &comFormCommands::getExportDBGrid);
    const bool hasGrid = grid && *grid;
    setEnabled(item(10), hasGrid);
    setEnabled(item(5), hasGrid);
}

void showEditPopup(QWidget* form, int button, int, double, double) {
    if (button != 2) return;
    // A grid or tab control passes itself; its window is the loaded form that holds it.
    const QList<QWidget*> forms = loadedForms();
    while (form && !forms.contains(form))
        form = form->parentWidget();
    updateEditMenus(formName(form));
    kivMain* main = mainForm();
    if (!main) return;
    if (QMenu* menu = main->menu(QStringLiteral("Bearbeiten"))) menu->popup(QCursor::pos());
}

void showEditPopup(QWidget* form, const QMouseEvent* event) {
    if (!event) return;
    int button = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        button = 1;
        break;
    case Qt::RightButton:
        button = 2;
        break;
    case Qt::MiddleButton:
        button = 4;
        break;
    default:
        break;
    }
    showEditPopup(form, button, 0, event->position().x(), event->position().y());
}

bool askDiscardChanges(QWidget* form, int) {
    QWidget* apply = form ? form->findChild<QWidget*>(QStringLiteral("cmdApply")) : nullptr;
    if (!apply || !apply->isEnabledTo(form)) return false;
    // True unless the user answered No: Yes discards and lets the window close.
    return !askYesNo(
        QStringLiteral("Sie haben Änderungen an den Daten vorgenommen! Wollen Sie diese verwerfen?"), ansNo);
}

} // namespace kivra

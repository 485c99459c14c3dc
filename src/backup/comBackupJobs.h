#pragma once

#include "backup/comBackupRunDialog.h"

#include <functional>

class QKeyEvent;

namespace kivra {

// The keys of the backup lists' grids: the search first, then Insert and Delete; any other key
// is traced. True when the key was taken.
bool backupGridKeyDown(comTDBGridSelController* sel, QKeyEvent* event, const std::function<void()>& insert,
                       const std::function<void()>& remove);
// A mouse press on a backup list's grid: the grid takes the focus, then the search sees it.
bool backupGridMouseDown(KivGridView* grid, comTDBGridSelController* sel, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers, const QPoint& at);
// The trace of a key a backup list's grid did not take.
void traceBackupGridKey(const QKeyEvent* event);

// "Datensicherung starten...": the backup jobs by name, to start a run (initjob 0) or to pick the
// job of the automatic backup (initjob the job to preselect). While a run is under way nothing
// but its bar is live.
class comBackupJobs : public comBackupRunDialog {
    Q_OBJECT
public:
    explicit comBackupJobs(QWidget* parent = nullptr);

    // In: 0 to start runs, a job key to pick with that job preselected. Out: the picked key, 0
    // after "Abbrechen"; the close box leaves it as it was.
    qint32 initjob = 0;

    QPushButton* cmdNeu;
    QPushButton* cmdAendern;
    QPushButton* cmdLoeschen;

private:
    void load() override;
    void gridKeyNotTaken(QKeyEvent* event) override { traceBackupGridKey(event); }
    void refreshList();
    void updateButtons();
    void neu();
    void aendern();
    void loeschen();
    void ok();
    void cancel();
};

} // namespace kivra

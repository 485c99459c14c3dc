/*
 * Lists the backup jobs so that one can be edited, run or picked for the automatic backup, and
 * supplies the key and mouse handling that the set list of a job's dialog uses too. initjob
 * selects the use: above 0 the dialog picks a job and hands its key back through the same field,
 * otherwise OK starts a run. A run closes the database the rows come from, so the list is dropped
 * as it begins and queried again afterwards. Until then the button actions return without doing
 * anything.
 */
#include "backup/comBackupJobs.h"

#include "backup/comBackup.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "platform/grid/RecordsetTableModel.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>

namespace kivra {

bool backupGridKeyDown(comTDBGridSelController* sel, QKeyEvent* event, const std::function<void()>& insert,
                       const std::function<void()>& remove) {
    if (listGridKeyDown(sel, event, insert, remove)) return true;
    traceBackupGridKey(event);
    return false;
}

void traceBackupGridKey(const QKeyEvent* event) {
    // The number as the trace always showed it, with the blank of its sign.
    writeTrace(QStringLiteral("Taste ' ") + QString::number(vbKeyCode(event->key())) + QLatin1Char('\''));
}

bool backupGridMouseDown(KivGridView* grid, comTDBGridSelController* sel, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers, const QPoint& at) {
    return listGridMouseDown(grid, sel, button, modifiers, at);
}

comBackupJobs::comBackupJobs(QWidget* parent)
    : comBackupRunDialog(parent, QStringLiteral("comBackupJobs"),
                         QStringLiteral("Datensicherung starten...")) {
    KivGridColumn name;
    name.caption = QStringLiteral("Datensicherungsauftrag");
    name.dataField = QStringLiteral("NAME");
    name.width = 3600;
    KivGridColumn date;
    date.caption = QStringLiteral("zuletzt am");
    date.dataField = QStringLiteral("DATUM");
    date.width = 2000;
    makeColumnList({name, date}, 6000);
    setKeyColumn(QStringLiteral("JOBKEY"));
    setSettingsSection(QStringLiteral("BackupJobs"), QStringLiteral("Liste"));
    setKeyActions([this] { neu(); }, [this] { loeschen(); });
    focusOnPress();

    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neueingabe"), [this] { neu(); });
    cmdAendern = makeButton("cmdAendern", QStringLiteral("&Ändern"), [this] { aendern(); });
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), [this] { loeschen(); });
    cmdOK = makeButton("cmdOK", QStringLiteral("Starten der Datensicherung"), [this] { ok(); });
    cmdOK->setToolTip(QStringLiteral("Hier wird die Datensicherung gestartet"));
    cmdOK->setDefault(true);
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), [this] { cancel(); });
    layOutBelow(nullptr, {cmdNeu, cmdAendern, cmdLoeschen}, {cmdOK, cmdCancel}, pbBackup);

    // A double click does what OK does: it asks before starting a run, but takes the job at once
    // when one is being picked.
    connect(dbgListe, &QTableView::doubleClicked, this, &comBackupJobs::ok);
    connect(rows(), &QAbstractItemModel::modelReset, this, &comBackupJobs::updateButtons);
}

void comBackupJobs::load() {
    refreshList();
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &comBackupJobs::updateButtons);
    // Picking starts nothing, so the title and button are reworded, the tooltip about starting is
    // cleared and the job chosen so far is marked.
    if (initjob > 0) {
        setWindowTitle(QStringLiteral("Automatische Datensicherung wählen..."));
        cmdOK->setText(QStringLiteral("Automatische Sicherung wählen"));
        cmdOK->setToolTip(QString());
        openOnKey(initjob);
    }
    updateButtons();
}

void comBackupJobs::refreshList() {
    reopen(QStringLiteral("SELECT * FROM BACKUPJOBS ORDER BY NAME"), dao::dbReadOnly,
           QStringLiteral("comBackupJobs.refreshList"));
    updateButtons();
}

void comBackupJobs::updateButtons() {
    const bool any = rows()->rowCount() > 0;
    cmdAendern->setEnabled(any);
    cmdLoeschen->setEnabled(any);
    // Only this button looks at isRunning here; the handlers of the other three check it
    // themselves.
    cmdOK->setEnabled(any && !isRunning());
}

// Key 0 opens the dialog for a new job. The first row is marked afterwards whether or not a job
// was added, so the mark need not be on the new one.
void comBackupJobs::neu() {
    if (isRunning()) return;
    comBackupEditJob(0);
    refreshList();
    if (rows()->rowCount() > 0) setCurrentRow(0);
}

void comBackupJobs::aendern() {
    if (isRunning()) return;
    const qint32 key = currentKey();
    if (key <= 0) return;
    comBackupEditJob(key);
    refreshList();
    // The list is sorted by name, so a renamed job may have moved to another row; it is found
    // again by its key, not its row number.
    findKey(key);
}

void comBackupJobs::loeschen() {
    if (isRunning()) return;
    const qint32 key = currentKey();
    if (key > 0 && comBackupDeleteJob(key)) {
        refreshList();
        if (rows()->rowCount() > 0) setCurrentRow(0);
    }
}

void comBackupJobs::ok() {
    // isRunning covers a run of this dialog, comBackupIsRunning a backup or restore begun anywhere
    // in the program, as only one may run at a time.
    if (isRunning() || comBackupIsRunning()) return;
    const qint32 key = currentKey();
    if (key <= 0) return;
    if (initjob > 0) {
        // comBackupSelectJob reads the picked key from here once the dialog has closed.
        initjob = key;
        accept();
        return;
    }
    // Read before the run, as the rows it comes from are dropped when the run begins.
    const QString name = CStrErrorless(currentValue(QStringLiteral("NAME")));
    if (!askYesNo(
            msgText(QStringLiteral("Soll der Datensicherungsauftrag '$0' nun durchgeführt werden?"), {name}),
            6))
        return;

    // Running: only the bar is live; the run gives the message loop turns, and a second start,
    // a close or a click on the list must not reach the rows of the database it closes.
    runWithBar({cmdNeu, cmdAendern, cmdLoeschen}, [&](const BackupProgress& progress) {
        // The rows belong to the database the run closes: dropped now, not closed after it.
        dropRows();
        comBackupRunJob(key, name, pbBackup, progress);
    });
    // The rows were dropped for the run, so the list has to be filled again from the database.
    refreshList();
}

void comBackupJobs::cancel() {
    if (isRunning()) return;
    // The 0 tells "Abbrechen" apart from the close box, which leaves initjob alone. Naming QDialog
    // in the call below bypasses any override of reject.
    initjob = 0;
    QDialog::reject();
}

// Called with 5, it returns 8 if job 8 was picked, 5 after the close box and 0 after "Abbrechen".
// Called with 0 it returns 0, since ok then starts runs and never sets initjob.
qint32 comBackupSelectJob(qint32 initjob) {
    comBackupJobs jobs(mainWindow());
    jobs.initjob = initjob;
    execModal(&jobs);
    return jobs.initjob;
}

} // namespace kivra

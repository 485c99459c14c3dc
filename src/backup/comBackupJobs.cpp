#include "backup/comBackupJobs.h"

#include "backup/comBackup.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "platform/grid/RecordsetTableModel.h"

#include <QCloseEvent>
#include <QCoreApplication>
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
    : comRecordListDialog(parent, QStringLiteral("comBackupJobs"),
                          QStringLiteral("Datensicherung starten..."), 1300) {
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
    pbBackup = new QProgressBar(this);
    pbBackup->setObjectName(QStringLiteral("pbBackup"));
    pbBackup->setTextVisible(false);
    pbBackup->hide();
    layOutBelow(nullptr, {cmdNeu, cmdAendern, cmdLoeschen}, {cmdOK, cmdCancel}, pbBackup);

    connect(dbgListe, &QTableView::doubleClicked, this, &comBackupJobs::ok);
    connect(rows(), &QAbstractItemModel::modelReset, this, &comBackupJobs::updateButtons);
}

void comBackupJobs::load() {
    refreshList();
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &comBackupJobs::updateButtons);
    if (initjob > 0) {
        setWindowTitle(QStringLiteral("Automatische Datensicherung wählen..."));
        cmdOK->setText(QStringLiteral("Automatische Sicherung wählen"));
        cmdOK->setToolTip(QString());
        findKey(initjob);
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
    cmdOK->setEnabled(any && !m_running);
}

void comBackupJobs::progress(int setNumber, int percent) {
    txtJobNr = setNumber;
    txtStatus = percent;
    QCoreApplication::processEvents();
    // A value outside the bar's range leaves it where it is.
    pbBackup->setValue((txtJobNr - 1) * 100 + txtStatus);
}

void comBackupJobs::neu() {
    if (m_running) return;
    comBackupEditJob(0);
    refreshList();
    if (rows()->rowCount() > 0) setCurrentRow(0);
}

void comBackupJobs::aendern() {
    if (m_running) return;
    const qint32 key = currentKey();
    if (key <= 0) return;
    comBackupEditJob(key);
    refreshList();
    findKey(key);
}

void comBackupJobs::loeschen() {
    if (m_running) return;
    const qint32 key = currentKey();
    if (key > 0 && comBackupDeleteJob(key)) {
        refreshList();
        if (rows()->rowCount() > 0) setCurrentRow(0);
    }
}

void comBackupJobs::ok() {
    if (m_running || comBackupIsRunning()) return;
    const qint32 key = currentKey();
    if (key <= 0) return;
    if (initjob > 0) {
        initjob = key;
        accept();
        return;
    }
    const QString name = CStrErrorless(currentValue(QStringLiteral("NAME")));
    if (!askYesNo(
            msgText(QStringLiteral("Soll der Datensicherungsauftrag '$0' nun durchgeführt werden?"), {name}),
            6))
        return;

    // Running: only the bar is live; the run gives the message loop turns, and a second start,
    // a close or a click on the list must not reach the rows of the database it closes.
    m_running = true;
    pbBackup->show();
    for (QWidget* w : {static_cast<QWidget*>(cmdNeu), static_cast<QWidget*>(cmdAendern),
                       static_cast<QWidget*>(cmdLoeschen)})
        w->hide();
    cmdOK->setEnabled(false);
    cmdCancel->setEnabled(false);
    dbgListe->setEnabled(false);
    // The rows belong to the database the run closes: dropped now, not closed after it.
    dropRows();

    comBackupRunJob(key, name, pbBackup, [this](int set, int percent) { progress(set, percent); });

    pbBackup->hide();
    for (QWidget* w : {static_cast<QWidget*>(cmdNeu), static_cast<QWidget*>(cmdAendern),
                       static_cast<QWidget*>(cmdLoeschen)})
        w->show();
    cmdCancel->setEnabled(true);
    dbgListe->setEnabled(true);
    m_running = false;
    refreshList();
}

void comBackupJobs::cancel() {
    if (m_running) return;
    initjob = 0;
    QDialog::reject();
}

void comBackupJobs::reject() {
    // The close box: in pick mode the preselected job stays the answer.
    if (m_running) return;
    QDialog::reject();
}

void comBackupJobs::closeEvent(QCloseEvent* event) {
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

qint32 comBackupSelectJob(qint32 initjob) {
    comBackupJobs jobs(mainWindow());
    jobs.initjob = initjob;
    execModal(&jobs);
    return jobs.initjob;
}

} // namespace kivra

/*
 * Runs the dialog that edits one backup job: its name, held by an edit session on the BACKUPJOBS
 * row, and the list of its backup sets, a read-only snapshot of BACKUP. The job key has to be
 * handed in before the dialog is shown, because loading fills the list and opens the job row by
 * it. m_jkey ties the two halves together: both queries filter by it, and storing a new job
 * replaces its 0 with the key received. The set buttons act on the marked row's key, while OK
 * closes the dialog only once the name is stored.
 */
#include "backup/comBackupJobDetails.h"

#include "backup/comBackup.h"
#include "backup/comBackupJobs.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

comBackupJobDetails::comBackupJobDetails(QWidget* parent)
    : comPropertyDialog(parent, QStringLiteral("comBackupJobDetails"), QStringLiteral("Load")) {
    setWindowTitle(QStringLiteral("Details zum Datensicherungsauftrag"));
    // A job row that cannot be taken into edit is only logged: the window stays open for its sets,
    // and storing the name says so when it fails.
    edit().editWithoutProbe();

    fldNAME = new QLineEdit(this);
    fldNAME->setObjectName(QStringLiteral("fldNAME"));
    m_rows = new RecordsetTableModel(this);
    dbgBackup = new KivGridView(this);
    dbgBackup->setObjectName(QStringLiteral("dbgBackup"));
    dbgBackup->setTwipsPerPixel(gridTwipsPerPixel());
    dbgBackup->setRows(m_rows);
    // No captions are given because the horizontal header is hidden below.
    for (const char* field : {"NAME", "QUELLE", "ZIEL"}) {
        KivGridColumn column;
        column.dataField = QString::fromLatin1(field);
        column.width = 2000;
        dbgBackup->addColumn(column);
    }
    dbgBackup->verticalHeader()->hide();
    dbgBackup->horizontalHeader()->hide();
    dbgBackup->horizontalHeader()->setStretchLastSection(true);
    dbgBackup->setMinimumSize(designPixels(6600), designPixels(2400));
    // The handler reads m_sel when a key arrives, not now: the controller does not exist until the
    // first refreshList.
    dbgBackup->setKeyDownHandler([this](QKeyEvent* event) {
        return backupGridKeyDown(
            m_sel, event, [this] { neu(); }, [this] { loeschen(); });
    });
    dbgBackup->setMouseDownHandler(
        [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& at) {
            return backupGridMouseDown(dbgBackup, m_sel, button, modifiers, at);
        });
    // Without this the grid's focus changes would never reach eventFilter and the default button
    // would not switch.
    dbgBackup->installEventFilter(this);

    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neueingabe"), 1200, [this] { neu(); });
    // "Ändern" is the default until the focus first leaves the set list (see eventFilter).
    cmdAendern = makeButton(
        "cmdAendern", QStringLiteral("&Ändern"), 1200, [this] { aendern(); }, Role::Default);
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), 1200, [this] { loeschen(); });
    cmdOK = makeButton("cmdOK", QStringLiteral("OK"), 1200, [this] { ok(); });
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), 1200, {}, Role::Cancel);

    auto* layout = new QVBoxLayout(this);
    // The dialog is held at the layout's size hint, so the user cannot resize it and the grid's
    // minimum size largely decides how big it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* nameRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Name:"), this);
    label->setBuddy(fldNAME);
    nameRow->addWidget(label);
    nameRow->addWidget(fldNAME, 1);
    layout->addLayout(nameRow);
    auto* frame = new QGroupBox(QStringLiteral("Datensicherungssätze"), this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(dbgBackup);
    auto* setButtons = new QHBoxLayout;
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        setButtons->addWidget(b);
    setButtons->addStretch();
    frameLayout->addLayout(setButtons);
    layout->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(dbgBackup, &QTableView::doubleClicked, this, &comBackupJobDetails::aendern);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &comBackupJobDetails::updateButtons);
    // A Qt view gets a new selection model when its model is set, so this has to follow setRows
    // above; a connection made earlier would stay on the old one.
    connect(dbgBackup->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &comBackupJobDetails::updateButtons);
}

// Takes the list apart from the outside in: the view lets go of the model, the model of the
// recordset, and only then is the recordset closed, so nothing on screen can still ask it for
// rows. m_sel is null when the dialog was never loaded.
comBackupJobDetails::~comBackupJobDetails() {
    dbgBackup->setRows(nullptr);
    m_rows->setRecordset(nullptr);
    // The session drops a pending change of the name.
    dao::closeQuietly(m_sets);
    if (m_sel) m_sel->destructor();
}

// Must run before the dialog is shown, as formLoad reads the key; 0 stands for a new job.
void comBackupJobDetails::constructor(qint32 l_jkey) {
    m_jkey = l_jkey;
}

void comBackupJobDetails::formLoad() {
    {
        comBusyCursor busy;
        refreshList();
    }
    openJob();
    if (edit().isOpen() && !edit().isNew()) {
        // A name that cannot be read leaves the field empty, and saveJob then insists on one being
        // entered.
        try {
            fldNAME->setText(CStrErrorless(edit().recordset()->value(QStringLiteral("NAME"))));
        } catch (...) {
            writeLog(errorLogLine(QStringLiteral("comBackupJobDetails.Load"), currentFailure()));
        }
    }
    updateButtons();
}

// For a new job m_jkey is 0, and the session is to end up on an added row rather than an existing
// one. saveJob calls this a second time when the first attempt left no editable row.
void comBackupJobDetails::openJob() {
    // A job that is gone meanwhile is entered anew.
    edit().openForEditOrAdd(
        globalDatabase, QStringLiteral("SELECT * FROM BACKUPJOBS WHERE [JOBKEY]=") + QString::number(m_jkey),
        QStringLiteral("JOBKEY"));
}

bool comBackupJobDetails::event(QEvent* event) {
    // This happens on each activation, so the list also gets the focus back after a box or a set's
    // dialog closes. A job not stored yet is left out, since its name has to be typed first.
    if (event->type() == QEvent::WindowActivate && m_jkey > 0) dbgBackup->setFocus();
    return comPropertyDialog::event(event);
}

bool comBackupJobDetails::eventFilter(QObject* watched, QEvent* event) {
    // "Ändern" is the default button while the set list has the focus, OK otherwise.
    if (watched == dbgBackup && event->type() == QEvent::FocusIn) {
        cmdOK->setDefault(false);
        cmdAendern->setDefault(true);
    } else if (watched == dbgBackup && event->type() == QEvent::FocusOut) {
        cmdAendern->setDefault(false);
        cmdOK->setDefault(true);
    }
    return comPropertyDialog::eventFilter(watched, event);
}

// Detaches the old snapshot from the model before closing it, then opens a new one. The marked row
// is not restored here; callers that need it set it afterwards.
void comBackupJobDetails::refreshList() {
    m_rows->setRecordset(nullptr);
    if (m_sets) {
        dao::closeQuietly(m_sets);
        m_sets.reset();
    }
    try {
        // A missing database takes the same way as a failing query: it is logged and the list
        // stays empty.
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        m_sets = globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM BACKUP WHERE JOBKEY=") +
                                                   QString::number(m_jkey),
                                               dao::dbOpenSnapshot, dao::dbReadOnly);
        m_rows->setRecordset(m_sets);
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comBackupJobDetails.refreshList"), currentFailure()));
    }
    // The controller is made once, on the first call; later calls only tell it that the rows were
    // exchanged, even if the query failed.
    if (!m_sel)
        m_sel = new comTDBGridSelController(dbgBackup, m_rows, nullptr, this);
    else
        m_sel->recordsetChanged();
    updateButtons();
}

// The key passed in is ignored; only the row number counts, and it is read before refreshList
// replaces the rows. If row 2 of three was marked and one set is gone, the count is 2, so position
// 2 is out of range and row 1 is marked. With nothing marked before, the last row is taken; an
// empty list gets no mark.
void comBackupJobDetails::updateSatz(qint32) {
    int position = currentRow();
    refreshList();
    const int count = m_rows->rowCount();
    if (position == -1 || position >= count) {
        position = count;
        if (position == 0) return;
        --position;
    }
    setCurrentRow(position);
}

int comBackupJobDetails::currentRow() const {
    const QModelIndex current = dbgBackup->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void comBackupJobDetails::setCurrentRow(int row) {
    dbgBackup->setCurrentIndex(dbgBackup->model()->index(row, 0));
}

// Returns 0 for "no set": no row marked, a row beyond the list, or a stored key that is not
// usable. Callers must test for it before using the key.
qint32 comBackupJobDetails::currentSetKey() const {
    const int row = currentRow();
    if (row < 0 || row >= m_rows->rowCount()) return 0;
    // A key another tool stored as 2.5 names no set here, least of all set 2.
    return keyFromStored(m_rows->value(row, m_rows->fieldIndex(QStringLiteral("BAKKEY")))).value_or(0);
}

// Goes by whether there are rows, not by whether one is marked, so aendern and loeschen still have
// to cope with a missing mark.
void comBackupJobDetails::updateButtons() {
    const bool rows = m_rows->rowCount() > 0;
    cmdAendern->setEnabled(rows);
    cmdLoeschen->setEnabled(rows);
}

// True means the name is stored and the row is in edit again. On false the user has been told or
// the failure lies with the session's store, and the caller must keep the dialog open.
bool comBackupJobDetails::saveJob() {
    if (IsEmptyOrNull(fldNAME->text())) {
        showMessage(QStringLiteral("Geben Sie bitte den Namen des Datensicherungsauftrags ein!"),
                    msgCritical);
        fldNAME->setFocus();
        return false;
    }
    // A row that could not be taken into edit (another program held the write lock) is tried
    // again now: the lock may be gone, and otherwise the dialog could never store.
    if (!edit().isEditable()) openJob();
    // Taken before the store, so it describes the row as it went in.
    const bool wasNew = edit().isNew();
    // A row that cannot be stored (locked, a name longer than its column) keeps the dialog open.
    const std::optional<qint32> key = edit().store(QStringLiteral("saveJob"), [this](dao::Recordset& rs) {
        rs.setValue(QStringLiteral("NAME"), fldNAME->text());
    });
    if (!key) return false;
    // From here on the list query and new sets use the real key: a job stored as 17 turns m_jkey
    // from 0 into 17.
    if (wasNew) m_jkey = *key;
    try {
        // The job stays in edit: a set added next belongs to it, and OK stores its name again.
        edit().editStoredRow();
        return true;
    } catch (...) {
        // The name is already stored at this point and m_jkey already set; false only says that
        // the row could not be taken into edit again.
        writeLog(errorLogLine(QStringLiteral("comBackupJobDetails.saveJob"), currentFailure()));
        comRecordEditSession::showSaveError();
        return false;
    }
}

void comBackupJobDetails::neu() {
    // The test below is on the key, not on saveJob's result: a job that was stored but not taken
    // back into edit has a key, and a set can belong to it.
    if (m_jkey == 0) {
        saveJob();
        if (m_jkey <= 0) return;
    }
    // Set key 0 asks for a new set. Neither this method nor aendern requeries the list; updateSatz
    // does that.
    comBackupEditSet(m_jkey, 0);
}

void comBackupJobDetails::aendern() {
    const qint32 key = currentSetKey();
    if (key == 0) {
        QApplication::beep();
        return;
    }
    comBackupEditSet(m_jkey, key);
}

void comBackupJobDetails::loeschen() {
    const qint32 key = currentSetKey();
    // When nothing was deleted, the list and its mark stay untouched.
    if (key > 0 && comBackupDeleteSet(key)) {
        refreshList();
        if (m_rows->rowCount() > 0) setCurrentRow(0);
    }
}

void comBackupJobDetails::ok() {
    if (saveJob()) accept();
}

// The key goes in before execModal, since loading depends on it. No result is returned, so a
// caller showing jobs has to requery its list.
void comBackupEditJob(qint32 jobKey) {
    comBackupJobDetails details(mainWindow());
    details.constructor(jobKey);
    execModal(&details);
}

} // namespace kivra

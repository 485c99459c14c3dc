#include "backup/comBackupJobs.h"

#include "backup/comBackup.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "common/comSystemError.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "shell_ui/comFormResizeController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(designPixels(1300), designPixels(375));
    b->setAutoDefault(false);
    return b;
}

} // namespace

bool backupGridKeyDown(comTDBGridSelController* sel, QKeyEvent* event, const std::function<void()>& insert,
                       const std::function<void()>& remove) {
    if (sel && sel->handleKeyDown(event)) return true;
    const int code = vbKeyCode(event->key());
    if (code == 45) {
        insert();
        return true;
    }
    if (code == 46) {
        remove();
        return true;
    }
    // The number as the trace always showed it, with the blank of its sign.
    writeTrace(QStringLiteral("Taste ' ") + QString::number(code) + QLatin1Char('\''));
    return false;
}

bool backupGridMouseDown(KivGridView* grid, comTDBGridSelController* sel, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers, const QPoint& at) {
    grid->setFocus();
    int vbButton = 0;
    if (button == Qt::LeftButton) vbButton = 1;
    if (button == Qt::RightButton) vbButton = 2;
    if (button == Qt::MiddleButton) vbButton = 4;
    return sel && sel->handleMouseDown(vbButton, vbShiftState(modifiers), at.x(), at.y());
}

comBackupJobs::comBackupJobs(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comBackupJobs"));
    setWindowTitle(QStringLiteral("Datensicherung starten..."));
    setFormTag(this, QStringLiteral("Farbe:1"));
    registerForm(this);

    m_rows = new RecordsetTableModel(this);
    dbgListe = new KivGridView(this);
    dbgListe->setObjectName(QStringLiteral("dbgListe"));
    dbgListe->setTwipsPerPixel(currentTwipsPerPixel());
    dbgListe->setRows(m_rows);
    KivGridColumn name;
    name.caption = QStringLiteral("Datensicherungsauftrag");
    name.dataField = QStringLiteral("NAME");
    name.width = 3600;
    dbgListe->addColumn(name);
    KivGridColumn date;
    date.caption = QStringLiteral("zuletzt am");
    date.dataField = QStringLiteral("DATUM");
    date.width = 2000;
    dbgListe->addColumn(date);
    dbgListe->verticalHeader()->hide();
    dbgListe->horizontalHeader()->setStretchLastSection(true);
    // A click on a heading neither sorts nor selects the column.
    dbgListe->horizontalHeader()->setSectionsClickable(false);
    dbgListe->setMinimumSize(designPixels(6000), designPixels(3600));
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) {
        return backupGridKeyDown(
            m_sel, event, [this] { neu(); }, [this] { loeschen(); });
    });
    dbgListe->setMouseDownHandler(
        [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& at) {
            return backupGridMouseDown(dbgListe, m_sel, button, modifiers, at);
        });

    cmdNeu = makeButton(this, "cmdNeu", QStringLiteral("&Neueingabe"));
    cmdAendern = makeButton(this, "cmdAendern", QStringLiteral("&Ändern"));
    cmdLoeschen = makeButton(this, "cmdLoeschen", QStringLiteral("&Löschen"));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("Starten der Datensicherung"));
    cmdOK->setToolTip(QStringLiteral("Hier wird die Datensicherung gestartet"));
    cmdOK->setDefault(true);
    cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Abbrechen"));
    pbBackup = new QProgressBar(this);
    pbBackup->setObjectName(QStringLiteral("pbBackup"));
    pbBackup->setTextVisible(false);
    pbBackup->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(dbgListe);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        buttons->addWidget(b);
    buttons->addWidget(pbBackup, 1);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdNeu, &QPushButton::clicked, this, &comBackupJobs::neu);
    connect(cmdAendern, &QPushButton::clicked, this, &comBackupJobs::aendern);
    connect(cmdLoeschen, &QPushButton::clicked, this, &comBackupJobs::loeschen);
    connect(cmdOK, &QPushButton::clicked, this, &comBackupJobs::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &comBackupJobs::cancel);
    connect(dbgListe, &QTableView::doubleClicked, this, &comBackupJobs::ok);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &comBackupJobs::updateButtons);
}

comBackupJobs::~comBackupJobs() {
    dbgListe->setRows(nullptr);
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        try {
            m_rs->Close();
        } catch (...) {
            // A recordset of a database closed meanwhile has nothing left to release.
        }
    }
    if (m_layout) m_layout->saveColumnSize(QStringLiteral("Liste"));
    if (m_sel) m_sel->destructor();
}

void comBackupJobs::setVisible(bool visible) {
    // Loaded when first shown: the caller sets initjob before.
    m_firstShow.run(visible, [this] { formLoad(); });
    QDialog::setVisible(visible);
}

void comBackupJobs::formLoad() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, QStringLiteral("BackupJobs"));
    m_layout->loadColumnSize(QStringLiteral("Liste"));
    refreshList();
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &comBackupJobs::updateButtons);
    if (initjob > 0) {
        setWindowTitle(QStringLiteral("Automatische Datensicherung wählen..."));
        cmdOK->setText(QStringLiteral("Automatische Sicherung wählen"));
        cmdOK->setToolTip(QString());
        findJob(initjob);
    }
    comSetLocals(this, true);
    updateButtons();
}

void comBackupJobs::refreshList() {
    int position = m_rs ? currentRow() : 0;
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        try {
            m_rs->Close();
        } catch (...) {
            // A recordset that will not close is dropped all the same.
        }
        m_rs.reset();
    }
    try {
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        m_rs = globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM BACKUPJOBS ORDER BY NAME"),
                                             dao::dbOpenSnapshot, dao::dbReadOnly);
        m_rows->setRecordset(m_rs);
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comBackupJobs.refreshList"), currentFailure()));
    }
    const int count = m_rows->rowCount();
    if (position == -1 || position >= count) position = count - 1;
    if (position >= 0) setCurrentRow(position);
    if (!m_sel)
        m_sel = new comTDBGridSelController(dbgListe, m_rows, nullptr, this);
    else
        m_sel->recordsetChanged();
    updateButtons();
}

bool comBackupJobs::findJob(qint32 key) {
    const int field = m_rows->fieldIndex(QStringLiteral("JOBKEY"));
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (CLngErrorless(m_rows->value(row, field)) == key) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

int comBackupJobs::currentRow() const {
    const QModelIndex current = dbgListe->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void comBackupJobs::setCurrentRow(int row) {
    dbgListe->setCurrentIndex(dbgListe->model()->index(row, 0));
}

qint32 comBackupJobs::currentKey() const {
    const int row = currentRow();
    if (row < 0 || row >= m_rows->rowCount()) return 0;
    return CLngErrorless(m_rows->value(row, m_rows->fieldIndex(QStringLiteral("JOBKEY"))));
}

QString comBackupJobs::currentName() const {
    const int row = currentRow();
    if (row < 0 || row >= m_rows->rowCount()) return QString();
    return CStrErrorless(m_rows->value(row, m_rows->fieldIndex(QStringLiteral("NAME"))));
}

void comBackupJobs::updateButtons() {
    const bool rows = m_rows->rowCount() > 0;
    cmdAendern->setEnabled(rows);
    cmdLoeschen->setEnabled(rows);
    cmdOK->setEnabled(rows && !m_running);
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
    if (m_rows->rowCount() > 0) setCurrentRow(0);
}

void comBackupJobs::aendern() {
    if (m_running) return;
    const qint32 key = currentKey();
    if (key <= 0) return;
    comBackupEditJob(key);
    refreshList();
    findJob(key);
}

void comBackupJobs::loeschen() {
    if (m_running) return;
    const qint32 key = currentKey();
    if (key > 0 && comBackupDeleteJob(key)) {
        refreshList();
        if (m_rows->rowCount() > 0) setCurrentRow(0);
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
    const QString name = currentName();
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
    m_rows->setRecordset(nullptr);
    m_rs.reset();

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

void comBackupJobs::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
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

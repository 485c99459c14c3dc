#include "backup/comBackupRestoreListe.h"

#include "backup/comBackup.h"
#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comFolderTrust.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "platform/grid/ArrayTableModel.h"
#include "printing/comDruckvorschau.h"
#include "shell_ui/comSelectDialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

namespace kivra {

namespace {

// The list shows at most this many files and one more, as it always did.
constexpr int kMostFiles = 1000;

// The time a backup run began, from its set file's name ("Backup20261213_110751.bak"); invalid for
// a name of another form.
QDateTime restoreSetTime(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^Backup(\\d{8}_\\d{6})\\.bak$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(name);
    if (!match.hasMatch()) return QDateTime();
    return QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
}

} // namespace

comBackupRestoreListe::comBackupRestoreListe(QWidget* parent)
    : comBackupRunDialog(parent, QStringLiteral("comBackupRestoreListe"),
                         QStringLiteral("Daten-Wiederherstellung starten...")) {
    const QStringList captions = {QStringLiteral("Datum"), QStringLiteral("Datensicherung"),
                                  QStringLiteral("Backup-Datei"), QStringLiteral("Anz.")};
    m_array = new ArrayTableModel(captions, this);
    // "Datum" holds the time of day as well.
    const double widths[] = {2300, 2200, 3100, 600};
    QList<KivGridColumn> columns;
    for (int i = 0; i < captions.size(); ++i) {
        KivGridColumn column;
        column.caption = captions[i];
        column.dataField = captions[i];
        column.width = widths[i];
        if (i == 3) column.alignment = Qt::AlignRight;
        columns.append(column);
    }
    makeColumnList(columns, 7400, m_array);
    // The restore list wears the plain dialog colours, not the list colours of the other lists.
    setFormTag(this, QString());
    setSettingsSection(QStringLiteral("RestoreListe"), QStringLiteral("Liste"));
    // The files are no records: nothing to search, nothing to make.
    setKeyActions(nullptr, [this] { loeschen(); });
    focusOnPress();

    cmdSelectOrdner =
        makeButton("cmdSelectOrdner", QStringLiteral("Backup-Ordner..."), [this] { selectOrdner(); });
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), [this] { loeschen(); });
    cmdDetails = makeButton("cmdDetails", QStringLiteral("&Details"), [this] { details(); });
    cmdOK = makeButton("cmdOK", QStringLiteral("Starten der Wiederherstellung"), [this] { ok(); });
    cmdOK->setToolTip(QStringLiteral("Hier wird die Daten-Wiederherstellung gestartet"));
    cmdOK->setDefault(true);
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), [this] { cancel(); });
    layOutBelow(nullptr, {cmdSelectOrdner, cmdLoeschen, cmdDetails}, {cmdOK, cmdCancel}, pbBackup);

    connect(dbgListe, &QTableView::doubleClicked, this, [this] {
        if (getRowCount() > 0) ok();
    });
    connect(m_array, &QAbstractItemModel::modelReset, this, &comBackupRestoreListe::updateButtons);
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &comBackupRestoreListe::updateButtons);
}

void comBackupRestoreListe::load() {
    m_canceled = false;
    // Only looked at: a list opened to look makes no folder.
    m_folder = comBackupRestoreFolder();
    fillRestoreList();
}

bool comBackupRestoreListe::event(QEvent* event) {
    // The box about an empty list leaves and returns the activation; that return is no new one.
    if (event->type() == QEvent::WindowDeactivate && m_ownBox) m_leftForOwnBox = true;
    if (event->type() == QEvent::WindowActivate) {
        if (m_leftForOwnBox) {
            m_leftForOwnBox = false;
        } else if (getRowCount() == 0 && !m_ownBox && !isRunning()) {
            m_ownBox = true;
            tellNoRestoreSets();
            m_ownBox = false;
        }
    }
    return QDialog::event(event);
}

void comBackupRestoreListe::fillRestoreList() {
    QStringList names;
    QString local;
    // The sets of a folder others may change are theirs to write: listed only with the user's trust.
    QString refusal;
    if (localPath(m_folder, local) && !comFolderTrust(local, &refusal)) {
        showMessage(refusal, msgExclamation);
    } else if (!local.isEmpty()) {
        const QDir dir(local);
        names = dir.entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    // The newest set first, and pre-selected: a start right away restores the latest state. A
    // file not named by its run's time follows the named ones.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QDateTime ta = restoreSetTime(a);
        const QDateTime tb = restoreSetTime(b);
        if (ta.isValid() != tb.isValid()) return ta.isValid();
        return ta > tb;
    });
    // Only the user's own files count, before the bound: another account's files in a shared
    // folder would otherwise take the rows (and the first, pre-selected one).
    std::vector<std::vector<Variant>> rows;
    for (const QString& name : names) {
        if (rows.size() > size_t(kMostFiles)) break;
        const RestoreSet set = readRestoreSet(local + QLatin1Char('/') + name, false);
        if (!set.readable) continue;
        // The set file holds the day only; its name holds the time the run began.
        const QDateTime made = restoreSetTime(name);
        const QString date = made.isValid() ? dateToText(dateFromQDateTime(made)) : set.date;
        rows.push_back({date, set.job, name, QString::number(set.stepLines)});
    }
    m_array->setRows(std::move(rows));
    if (getRowCount() > 0) dbgListe->setCurrentIndex(m_array->index(0, 0));
    updateButtons();
}

void comBackupRestoreListe::tellNoRestoreSets() {
    // "This folder" names the folder: the list may have been filled from a chosen one.
    showMessage(QStringLiteral("In diesem Ordner existieren keine Wiederherstellungssätze!") +
                    QStringLiteral("\r\n\r\n") +
                    QString(m_folder).replace(QLatin1Char('\\'), QLatin1Char('/')),
                msgInformation);
}

int comBackupRestoreListe::getRowCount() const {
    return m_array->rowCount();
}

QString comBackupRestoreListe::getBackupDatei() const {
    return m_folder + QLatin1Char('/') + m_file;
}

int comBackupRestoreListe::currentRow() {
    const QModelIndex current = dbgListe->currentIndex();
    if (!current.isValid()) {
        dbgListe->setCurrentIndex(QModelIndex());
        return 0;
    }
    const int count = getRowCount();
    if (current.row() + 1 > count) {
        if (count > 0) dbgListe->setCurrentIndex(m_array->index(count - 1, 0));
        return count;
    }
    return current.row() + 1;
}

QString comBackupRestoreListe::cell(int row, int column) const {
    return CStrErrorless(m_array->value(row - 1, column));
}

void comBackupRestoreListe::updateButtons() {
    const bool rows = getRowCount() > 0;
    cmdDetails->setEnabled(rows);
    cmdLoeschen->setEnabled(rows);
    cmdOK->setEnabled(rows && !isRunning());
}

void comBackupRestoreListe::selectOrdner() {
    if (isRunning() || IsEmptyOrNull(m_folder)) return;
    // The chooser leaves and returns the activation like the box does: the list is not read yet
    // then, so the return says nothing; the box comes once the chosen folder was read.
    m_ownBox = true;
    const QString chosen = comSelectDirectory(m_folder, QStringLiteral("Backup-Ordner wählen"));
    m_ownBox = false;
    if (chosen.isEmpty()) return;
    m_folder = chosen;
    while (m_folder.size() > 1 &&
           (m_folder.endsWith(QLatin1Char('/')) || m_folder.endsWith(QLatin1Char('\\'))))
        m_folder.chop(1);
    // The list opens here the next time: the sets the user looked for are there.
    comBackupRememberRestoreFolder(m_folder);
    fillRestoreList();
    if (getRowCount() == 0) {
        m_ownBox = true;
        tellNoRestoreSets();
        m_ownBox = false;
    }
}

void comBackupRestoreListe::details() {
    const int row = currentRow();
    if (row == 0) return;
    const QString name = cell(row, 2);
    if (name.isEmpty()) {
        QApplication::beep();
        return;
    }
    const QString path = m_folder + QLatin1Char('/') + name;
    if (!FileExists(path)) return;
    comDruckvorschau preview(mainWindow());
    preview.filename = path;
    preview.setCloseWithoutConfirm(true);
    execModal(&preview);
}

void comBackupRestoreListe::loeschen() {
    if (isRunning()) return;
    const int row = currentRow();
    if (row == 0) return;
    const QString name = cell(row, 2);
    if (name.isEmpty()) {
        QApplication::beep();
        return;
    }
    if (!askYesNo(
            msgText(QStringLiteral("Soll der Wiederherstellungssatz '$0' wirklich gelöscht werden?"), {name}),
            7))
        return;
    // Only the restore-set file; its archives stay.
    FileDelete(m_folder + QLatin1Char('/') + name, false);
    fillRestoreList();
}

void comBackupRestoreListe::ok() {
    if (isRunning() || comBackupIsRunning()) return;
    const int row = currentRow();
    if (row == 0) return;
    m_file = cell(row, 2);
    // The question names the set's time: two sets of one job differ by nothing else.
    if (!askYesNo(
            msgText(QStringLiteral("Soll die Daten-Wiederherstellung '$0' vom $1 nun durchgeführt werden?"),
                    {cell(row, 1), cell(row, 0)}),
            6))
        return;

    // Running: only the bar is live; a second start or a close must not cut into the restore.
    runWithBar({cmdSelectOrdner, cmdLoeschen, cmdDetails}, [this](const BackupProgress& progress) {
        comBackupRestore(getBackupDatei(), pbBackup, progress);
    });
    updateButtons();
}

void comBackupRestoreListe::cancel() {
    if (isRunning()) return;
    m_file.clear();
    m_canceled = true;
    QDialog::reject();
}

void comBackupRestoreListe::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        if (!isRunning()) fillRestoreList();
        return;
    }
    comRecordListDialog::keyPressEvent(event);
}

void comBackupShowRestoreList() {
    comBackupRestoreListe list(mainWindow());
    execModal(&list);
}

} // namespace kivra

/*
 * Lets the user pick, create or delete a folder in a tree rooted at one volume at a time. Nearly
 * every route ends in openFolder, which switches the volume if needed, remembers the opened folder
 * and makes it the current row. The opened folder (m_opened) and the tree's current row may
 * differ; selectedFolder reconciles them and is what OK, creating and deleting act on. Because the
 * model loads and drops rows on its own, the signal handlers keep the current path and the scroll
 * position steady. The start values have to be set through constructor before formLoad uses them.
 */
#include "shell_ui/comSelectDirectoryDialog.h"

#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comForms.h"
#include "common/comFunctions.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSystemError.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cerrno>
#include <unistd.h>

namespace kivra {

namespace {

// Gives paths one form, so that they can be compared as text: a\b\..\c with the current folder
// /home becomes /home/a/c.
QString cleanFolder(const QString& folder) {
    QString f = folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir::current().absoluteFilePath(f));
}

// True when the folder lies in (or is) the volume.
bool isBelow(const QString& folder, const QString& volume) {
    // The root needs its own case: appending a slash would give "//", which no cleaned path starts
    // with. For other volumes that slash keeps /data2 from counting as part of /data.
    if (volume == QLatin1String("/")) return folder.startsWith(QLatin1Char('/'));
    return folder == volume || folder.startsWith(volume + QLatin1Char('/'));
}

} // namespace

comSelectDirectoryDialog::comSelectDirectoryDialog(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comSelectDirectoryDialog"), QStringLiteral("Farbe:1"),
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Ordner wählen..."));

    selectDrv = new QComboBox(this);
    selectDrv->setObjectName(QStringLiteral("selectDrv"));
    selectDrv->setMinimumWidth(designPixels(3615));

    cmdOrdnerNeu = new QToolButton(this);
    cmdOrdnerNeu->setObjectName(QStringLiteral("cmdOrdnerNeu"));
    cmdOrdnerNeu->setMinimumSize(designPixels(315), designPixels(315));
    cmdOrdnerNeu->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    cmdOrdnerNeu->setToolTip(QStringLiteral("Neuen Ordner erstellen."));

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The tree itself cannot rename or delete; folders change only through createFolder and
    // deleteFolder, which ask the user first.
    m_model->setReadOnly(true);
    selectDir = new QTreeView(this);
    selectDir->setObjectName(QStringLiteral("selectDir"));
    selectDir->setMinimumSize(designPixels(3975), designPixels(3015));
    // Connected before the view takes the model, so a vanishing current row is noticed before
    // the selection moves the current entry to its parent.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Walks from the current row up through its ancestors, since removing a parent
                // takes the current row along. With /a/b/c current, the removal of b's row is
                // found on the second step.
                for (QModelIndex i = selectDir->currentIndex(); i.isValid(); i = i.parent())
                    if (i.parent() == parent && i.row() >= first && i.row() <= last) m_currentLost = true;
            });
    // A row that vanished may come back, for instance when its parent is read again; the path kept
    // in m_currentPath then finds it.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_currentLost) return;
        const QModelIndex index = m_model->index(m_currentPath);
        if (!index.isValid()) return;
        // Cleared before the row is set, so that the currentChanged handler records paths again.
        m_currentLost = false;
        selectDir->setCurrentIndex(index);
    });
    selectDir->setModel(m_model);
    // The model reads folders in the background, and rows arriving above the target push it out of
    // sight. So the view centres again whenever the target or a folder above it has been loaded.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (m_scrollTarget.isEmpty() || !isBelow(m_scrollTarget, QDir::cleanPath(loaded))) return;
        const QModelIndex index = m_model->index(m_scrollTarget);
        if (index.isValid()) selectDir->scrollTo(index, QAbstractItemView::PositionAtCenter);
    });
    connect(selectDir->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // While the row is lost, the view moves to a substitute row; storing that would
                // overwrite the path the user had.
                if (!m_currentLost)
                    m_currentPath =
                        current.isValid() ? QDir::cleanPath(m_model->filePath(current)) : QString();
            });
    for (int column = 1; column < m_model->columnCount(); ++column)
        selectDir->hideColumn(column);
    selectDir->header()->hide();
    // Double-clicking is connected to openSelected, which expands the row; the built-in toggle
    // would work against it.
    selectDir->setExpandsOnDoubleClick(false);
    // Keys arrive at the tree, mouse events at its viewport, so the filter has to sit on both.
    selectDir->installEventFilter(this);
    selectDir->viewport()->installEventFilter(this);
    // The volume box changes the tree only on a choice from its list: browsing it with the arrow
    // keys, a letter or the wheel would switch the tree at once, and OK would take that volume's
    // root for the folder the user had.
    selectDrv->installEventFilter(this);

    // The folder is read at the moment of OK and kept in m_chosen, so the answer no longer depends
    // on the tree.
    makeOkCancel(cmdOK, cmdCancel, 1005, [this] {
        m_chosen = selectedFolder();
        m_canceled = false;
        accept();
    });

    // The texts decide the sizes beyond the design's; the window keeps the layout's size.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* top = new QHBoxLayout;
    top->addWidget(selectDrv, 1);
    top->addWidget(cmdOrdnerNeu);
    layout->addLayout(top);
    layout->addWidget(selectDir);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    Bearbeiten = new QMenu(QStringLiteral("&Bearbeiten"), this);
    Bearbeiten->setObjectName(QStringLiteral("Bearbeiten"));
    Ordner_oeffnen = Bearbeiten->addAction(QStringLiteral("Ordner öffnen"));
    Ordner_oeffnen->setObjectName(QStringLiteral("Ordner_oeffnen"));
    Ordner_erstellen = Bearbeiten->addAction(QStringLiteral("Ordner erstellen"));
    Ordner_erstellen->setObjectName(QStringLiteral("Ordner_erstellen"));
    Ordner_loeschen = Bearbeiten->addAction(QStringLiteral("Ordner löschen"));
    Ordner_loeschen->setObjectName(QStringLiteral("Ordner_loeschen"));
    Bearbeiten->setDefaultAction(Ordner_oeffnen);

    connect(Ordner_oeffnen, &QAction::triggered, this, &comSelectDirectoryDialog::openSelected);
    connect(Ordner_erstellen, &QAction::triggered, this, &comSelectDirectoryDialog::createFolder);
    connect(Ordner_loeschen, &QAction::triggered, this, &comSelectDirectoryDialog::deleteFolder);
    connect(cmdOrdnerNeu, &QToolButton::clicked, this, &comSelectDirectoryDialog::createFolder);
    connect(selectDir, &QTreeView::doubleClicked, this, &comSelectDirectoryDialog::openSelected);
    // activated comes only from a user's choice; the setCurrentIndex in selectDriveOf does not
    // trigger driveChanged, so openFolder cannot call itself through the box.
    connect(selectDrv, &QComboBox::activated, this, &comSelectDirectoryDialog::driveChanged);

    fillDrives();
}

// Decides where to start and which name createFolder offers. With /data and Export: if
// /data/Export exists, the dialog starts there and offers the general name; otherwise it starts in
// /data and offers Export.
void comSelectDirectoryDialog::constructor(const QString& l_path, const QString& l_newsubdir) {
    m_start = l_path;
    const QString subfolder = MakeValidFileName(l_newsubdir);
    const QString newFolder = msgText(QStringLiteral("Neuer Ordner"));
    if (IsEmptyOrNull(subfolder)) {
        m_proposal = newFolder;
    } else if (PathExists(l_path + QLatin1Char('/') + subfolder)) {
        m_start = l_path + QLatin1Char('/') + subfolder;
        m_proposal = newFolder;
    } else {
        m_proposal = subfolder;
    }
}

void comSelectDirectoryDialog::formLoad() {
    // Any way of closing other than OK counts as cancelling, since only the OK handler clears
    // this.
    m_canceled = true;
    m_chosen.clear();
    // A start folder that cannot be opened leaves the lists on the current folder.
    const QString current = QDir::currentPath();
    if (IsEmptyOrNull(m_start) || !openFolder(m_start)) openFolder(current);
    // The folders are what the user came for: the keys move through the tree from the start.
    selectDir->setFocus(Qt::OtherFocusReason);
}

void comSelectDirectoryDialog::fillDrives() {
    QStringList volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady()) volumes.append(QDir::cleanPath(volume.rootPath()));
    // The home folder is offered like a volume, though it is usually just a folder on one;
    // removeDuplicates covers a home that is itself a mount point.
    volumes.append(QDir::cleanPath(QDir::homePath()));
    volumes.removeDuplicates();
    volumes.sort();
    selectDrv->clear();
    selectDrv->addItems(volumes);
}

// Volumes nest, so the longest match wins: with /, /home and /home/user in the box,
// /home/user/docs belongs to /home/user and /srv to /.
QString comSelectDirectoryDialog::driveOf(const QString& folder) const {
    QString best;
    for (int i = 0; i < selectDrv->count(); ++i) {
        const QString volume = selectDrv->itemText(i);
        if (isBelow(folder, volume) && volume.size() > best.size()) best = volume;
    }
    return best.isEmpty() ? QStringLiteral("/") : best;
}

void comSelectDirectoryDialog::selectDriveOf(const QString& folder) {
    const QString drive = driveOf(folder);
    int index = selectDrv->findText(drive);
    // driveOf can answer "/" without it being in the box; it is then added, so the box can show
    // it.
    if (index < 0) {
        selectDrv->addItem(drive);
        index = selectDrv->count() - 1;
    }
    selectDrv->setCurrentIndex(index);
}

// Returns false before anything has changed if the folder does not exist, so callers can keep the
// present state or try another folder.
bool comSelectDirectoryDialog::openFolder(const QString& folder) {
    const QString path = cleanFolder(folder);
    if (!QFileInfo(path).isDir()) return false;
    const QString drive = driveOf(path);
    // The tree gets a new root only when the volume changes; within one volume the expanded
    // branches stay as they are.
    if (drive != m_drive) {
        m_drive = drive;
        m_model->setRootPath(drive);
        selectDir->setRootIndex(m_model->index(drive));
    }
    selectDriveOf(path);
    m_opened = path;
    // Reset before the current row is set below; otherwise the currentChanged handler would ignore
    // the new row.
    m_currentLost = false;
    // The volume's own folder is the root of the view and has no row to select. The current index
    // is cleared then, and selectedFolder falls back to m_opened.
    const QModelIndex index = path == drive ? QModelIndex() : m_model->index(path);
    if (index.isValid()) {
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            selectDir->expand(parent);
        selectDir->expand(index);
        selectDir->setCurrentIndex(index);
        selectDir->scrollTo(index, QAbstractItemView::PositionAtCenter);
        // Kept for directoryLoaded, as the scrolling just done may be undone by rows still to
        // come.
        m_scrollTarget = path;
    } else {
        m_scrollTarget.clear();
        selectDir->setCurrentIndex(QModelIndex());
    }
    return true;
}

// A lost row's remembered path comes first, then the current row, then the opened folder if no row
// is current.
QString comSelectDirectoryDialog::selectedFolder() const {
    if (m_currentLost && !m_currentPath.isEmpty()) return m_currentPath;
    const QModelIndex index = selectDir->currentIndex();
    return index.isValid() ? QDir::cleanPath(m_model->filePath(index)) : m_opened;
}

void comSelectDirectoryDialog::driveChanged(int index) {
    const QString drive = selectDrv->itemText(index);
    if (drive == m_drive) return;
    const QStorageInfo volume(drive);
    if (!QFileInfo(drive).isDir() || !volume.isReady()) {
        showMessage(runtimeErrorText(68), msgCritical);
        // The box already shows the refused volume; this sets it back to the one the tree still
        // displays.
        selectDriveOf(m_opened);
        return;
    }
    if (!openFolder(drive)) selectDriveOf(m_opened);
}

void comSelectDirectoryDialog::openSelected() {
    openFolder(selectedFolder());
}

void comSelectDirectoryDialog::createFolder() {
    QString parent = selectedFolder();
    // Only a root path already ends in a slash; the check avoids "//name" there.
    if (!parent.endsWith(QLatin1Char('/'))) parent += QLatin1Char('/');
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("inputNeuerOrdner"));
    input.setWindowTitle(QStringLiteral("Neuen Ordner erstellen"));
    input.setLabelText(
        msgText(QStringLiteral("Aktueller Ordner '$0'. "), {parent}) + QStringLiteral("\n\n") +
        QStringLiteral("Bitte geben Sie den Namen des neuen Ordners als Unterordner des aktuellen "
                       "Ordners ein."));
    input.setTextValue(m_proposal);
    if (execModal(&input) != QDialog::Accepted) return;
    const QString answer = input.textValue();
    if (IsEmptyOrNull(answer)) return;

    const QString target = parent + answer;
    // The folder is looked up as well, so success means that it is really there.
    const bool made = MakePath(target) && QFileInfo(target).isDir();
    // Opens the parent in either case, so after a failure the tree stands on the folder where the
    // attempt was made.
    openSelected();
    if (!made) {
        // Making a folder fails as a path or file access error, whatever the system's reason.
        showMessage(QStringLiteral("Fehler beim Erstellen des neuen Ordners."), msgCritical);
        return;
    }
    openFolder(target);
    // A proposal is good for one folder; once used, the general name is offered next.
    if (answer == m_proposal) m_proposal = msgText(QStringLiteral("Neuer Ordner"));
}

// Deletes the selected folder after a question, but never the opened one, because the tree returns
// to that at the end.
void comSelectDirectoryDialog::deleteFolder() {
    const QString folder = selectedFolder();
    if (folder == m_opened) {
        showMessage(QStringLiteral("Der gerade aktuelle Ordner kann nicht gelöscht werden!"), msgInformation);
        return;
    }
    if (!askYesNo(msgText(QStringLiteral("Den Ordner '$0' wirklich löschen?"), {folder}))) return;
    // Only an empty folder can be removed.
    if (::rmdir(QFile::encodeName(folder).constData()) != 0) {
        // errno is read straight after rmdir, before another call can overwrite it.
        const RuntimeError error = runtimeErrorFromErrno(errno);
        if (error.number == 75)
            showMessage(
                QStringLiteral("Fehler beim Löschen des Ordners. Möglicherweise enthält der Ordner bereits "
                               "Dateien oder andere Ordner."),
                msgCritical);
        else
            showMessage(error.description, msgCritical);
        return;
    }
    openFolder(m_opened);
}

bool comSelectDirectoryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == selectDir && event->type() == QEvent::KeyRelease) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Space:
            openSelected();
            return true;
        case Qt::Key_Insert:
            createFolder();
            return true;
        case Qt::Key_Delete:
            deleteFolder();
            return true;
        default:
            break;
        }
    }
    // Swallowed, so turning the wheel over the box leaves the volume alone.
    if (watched == selectDrv && event->type() == QEvent::Wheel) return true;
    if (watched == selectDrv && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys of the number pad carry an extra modifier; without removing it, a digit typed there
        // would not count as unmodified.
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        bool browsing = false;
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Alt+Down and Alt+Up open and close the list as they always do.
            browsing = !(held & Qt::AltModifier);
            break;
        default:
            // A plain letter would jump to a matching entry. Tab, Enter and Escape carry no
            // printable text and pass through to their usual handling.
            browsing = held == Qt::NoModifier && !key->text().isEmpty() && key->text().at(0).isPrint();
            break;
        }
        if (browsing) {
            // The list opens on the volume shown; a choice there (Enter, a click) switches.
            selectDrv->showPopup();
            return true;
        }
    }
    // The menu opens on release, when the press has already made the row under the pointer
    // current, so its actions apply to that row.
    if (watched == selectDir->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            Bearbeiten->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return comDialogForm::eventFilter(watched, event);
}

} // namespace kivra

/*
 * Edits one backup set, a row of the table BACKUP, in a modal dialog. constructor() must hand over
 * the keys before formLoad() runs, for the set key picks the row that is opened and bound to the
 * controls. The folder chooser, a double click on an empty path box and a drop end in takePath(),
 * which writes the path in placeholder form. ok() checks the input and stores it, and the job key
 * goes only into a new row. The zip box rules the box for copying all files, both while loading
 * and on the user's click.
 */
#include "backup/comBackupSatz.h"

#include "backup/comBackup.h"
#include "binding/comFormDAORSBindController.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comFormMembers.h"
#include "common/comFunctions.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "database/comPrimaryKey.h"
#include "platform/controls/CheckBox.h"
#include "platform/dao/Recordset.h"
#include "shell_ui/comSelectDialogs.h"

#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace kivra {

namespace {

// Serves twice: as the message when the user clears the zip box, and as the opening of the
// question when ok() is about to store a set without compressing.
const QString kZipWarning = QStringLiteral(
    "Bitte beachten: eine automatische Daten-Wiederherstellung ist NUR mit einer zip-Datei möglich, also "
    "wenn die Dateien beim Sichern komprimiert werden!");

// The one path of a drop that carries exactly one, else "".
QString droppedPath(const QMimeData* data) {
    // Text, a web address or a drop of two files all end as an empty path, which the callers read
    // as "not taken".
    if (!data || !data->hasUrls()) return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return QString();
    return urls.first().toLocalFile();
}

} // namespace

// Builds the controls without any data; formLoad() binds them to the row later.
comBackupSatz::comBackupSatz(QWidget* parent)
    : comPropertyDialog(parent, QStringLiteral("comBackupSatz"), QStringLiteral("Load")) {
    setWindowTitle(QStringLiteral("Datensicherungssatz"));
    setPlainBackground();

    auto named = [this](QLineEdit* edit, const QString& name) {
        edit->setObjectName(name);
        return edit;
    };
    fldNAME = named(new QLineEdit(this), QStringLiteral("fldNAME"));
    fldPFAD[1] = named(new QLineEdit(this), QStringLiteral("fldPFAD(1)"));
    fldDATEIEN = named(new QLineEdit(this), QStringLiteral("fldDATEIEN"));
    fldPFAD[2] = named(new QLineEdit(this), QStringLiteral("fldPFAD(2)"));
    chkZIP = new CheckBox(QStringLiteral("Dateien komprimieren (zip)"), this);
    chkZIP->setObjectName(QStringLiteral("chkZIP"));
    chkALLES = new CheckBox(QStringLiteral("immer ALLE Dateien sichern"), this);
    chkALLES->setObjectName(QStringLiteral("chkALLES"));
    chkALLES->setToolTip(QStringLiteral("Ansonsten werden nur die geänderten Dateien gesichert."));
    chkFOLDER = new CheckBox(QStringLiteral("alle Unterordner mit sichern"), this);
    chkFOLDER->setObjectName(QStringLiteral("chkFOLDER"));
    const QString tips[3] = {QString(), QStringLiteral("Quell-Ordner wählen"),
                             QStringLiteral("Ziel-Ordner wählen")};
    // Index 0 of both arrays stays null, so the path boxes are counted from 1 to 2 throughout. The
    // index is captured by value, so each button opens the chooser for its own box.
    for (int i = 1; i <= 2; ++i) {
        cmdSelectOrdner[i] = new QToolButton(this);
        cmdSelectOrdner[i]->setObjectName(QStringLiteral("cmdSelectOrdner(%1)").arg(i));
        cmdSelectOrdner[i]->setText(QStringLiteral("..."));
        cmdSelectOrdner[i]->setToolTip(tips[i]);
        connect(cmdSelectOrdner[i], &QToolButton::clicked, this, [this, i] { selectFolder(i); });
        fldPFAD[i]->setAcceptDrops(true);
        // The filter sees double clicks and drops before the line edit does, which would insert a
        // dropped path as plain text.
        fldPFAD[i]->installEventFilter(this);
    }
    // Buttons of the platform's own height, as the set dialog always had.
    makeOkCancel(
        cmdOK, cmdCancel, 0, [this] { ok(); }, 0);

    auto* grid = new QGridLayout(this);
    // The layout holds the dialog at its size hint, so the user cannot resize it; the minimum
    // width of fldNAME sets how wide it gets.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    int row = 0;
    // Works on the shared row counter, which the check boxes advance too: name, source and files
    // take rows 0 to 2, the boxes 3 to 5, the target 6 and the buttons 7.
    auto addRow = [&](const QString& caption, QLineEdit* edit, QToolButton* button) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        if (button) grid->addWidget(button, row, 2);
        ++row;
    };
    addRow(QStringLiteral("Name:"), fldNAME, nullptr);
    addRow(QStringLiteral("Quelle:"), fldPFAD[1], cmdSelectOrdner[1]);
    addRow(QStringLiteral("Dateien:"), fldDATEIEN, nullptr);
    for (QWidget* w :
         {static_cast<QWidget*>(chkZIP), static_cast<QWidget*>(chkALLES), static_cast<QWidget*>(chkFOLDER)})
        grid->addWidget(w, row++, 1);
    addRow(QStringLiteral("Ziel:"), fldPFAD[2], cmdSelectOrdner[2]);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, row, 0, 1, 3);
    fldNAME->setMinimumWidth(designPixels(5000));
    // Tab walks the form as it reads, each "..." right after its folder.
    const QList<QWidget*> order = {fldNAME,   fldPFAD[1], cmdSelectOrdner[1], fldDATEIEN, chkZIP,   chkALLES,
                                   chkFOLDER, fldPFAD[2], cmdSelectOrdner[2], cmdOK,      cmdCancel};
    // Each call links one neighbouring pair, so the chain is right only when the pairs are set
    // from first to last.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The signal also fires when formLoad() fills the box, not only on a click; zipChanged() tells
    // the two apart by m_loading.
    connect(chkZIP, &QCheckBox::stateChanged, this, &comBackupSatz::zipChanged);
}

comBackupSatz::~comBackupSatz() = default;

// Only keeps the keys. l_skey 0 stands for a new set, and l_jkey is used only when such a set is
// stored.
void comBackupSatz::constructor(qint32 l_skey, qint32 l_jkey) {
    m_skey = l_skey;
    m_jkey = l_jkey;
}

void comBackupSatz::formLoad() {
    m_loading = true;
    // A set that is gone meanwhile is entered anew.
    edit().openForEditOrAdd(globalDatabase,
                            QStringLiteral("SELECT * FROM BACKUP WHERE [BAKKEY]=") + QString::number(m_skey),
                            QStringLiteral("BAKKEY"));
    if (edit().isOpen()) {
        try {
            const dao::RecordsetPtr& rs = edit().recordset();
            comFormDAORSBindController& ctl = edit().binder();
            // Asked before the binding, for zipChanged() may already run while the controls are
            // being filled and goes by it.
            m_hasAll = RecordsetHasField(rs, QStringLiteral("ALLES"));
            ctl.addTextBox(fldNAME, rs, QStringLiteral("NAME"));
            ctl.addTextBox(fldPFAD[1], rs, QStringLiteral("QUELLE"));
            ctl.addTextBox(fldDATEIEN, rs, QStringLiteral("DATEIEN"));
            ctl.addCheckBox(chkZIP, rs, QStringLiteral("ZIP"));
            // An older table without the column: every set copies all files.
            if (m_hasAll) ctl.addCheckBox(chkALLES, rs, QStringLiteral("ALLES"));
            ctl.addCheckBox(chkFOLDER, rs, QStringLiteral("ORDNER"));
            ctl.addTextBox(fldPFAD[2], rs, QStringLiteral("ZIEL"));
            ctl.addingFinished();
            if (!m_hasAll) {
                chkALLES->setChecked(true);
                chkALLES->setEnabled(false);
            }
            // A new set has no stored values to show.
            if (!edit().isNew()) {
                edit().loadControls();
                // Loading can put a stored "no" into chkALLES after zipChanged() ticked it, so the
                // zip rule is laid on once more when all values are in.
                if (chkZIP->checkState() == Qt::Checked) {
                    chkALLES->setChecked(true);
                    chkALLES->setEnabled(false);
                }
            }
        } catch (...) {
            // The failure ends here, so the lines below still run. Without them m_loading would
            // stay set and the zip warning would no longer appear.
            writeLog(errorLogLine(QStringLiteral("comBackupSatz.Load"), currentFailure()));
        }
    }
    if (!edit().isEditable()) {
        cmdOK->setEnabled(false);
        setWindowTitle(edit().caption(windowTitle()));
    }
    m_loading = false;
}

// Zip ticked means all files, fixed. Zip cleared frees the choice and starts it at "no", or keeps
// it fixed at "yes" when the table has no column ALLES. An earlier choice is not remembered: with
// ALLES ticked, switching zip on and off again leaves it cleared.
void comBackupSatz::zipChanged() {
    if (chkZIP->checkState() == Qt::Checked) {
        chkALLES->setChecked(true);
        chkALLES->setEnabled(false);
        return;
    }
    if (m_hasAll) {
        chkALLES->setChecked(false);
        chkALLES->setEnabled(true);
    } else {
        chkALLES->setChecked(true);
        chkALLES->setEnabled(false);
    }
    // Loading a stored set only shows it; the warning is for the user's own change.
    if (!m_loading) showMessage(kZipWarning, msgExclamation);
}

// The chooser starts where the box points: an empty box starts in the data folder, and "Sicherung"
// starts in the folder of that name below it.
void comBackupSatz::selectFolder(int index) {
    const QString dataFolder = GetFolder(mainDBPath);
    const QString text = fldPFAD[index]->text();
    QString start;
    if (IsEmptyOrNull(text)) {
        start = dataFolder + QLatin1Char('/');
    } else {
        // Expanded before the check for a root: a text that begins with a placeholder shows no
        // root of its own and would be taken for a path below the data folder.
        start = expandPlaceholders(text);
        // A path without its root counts from the data folder.
        if (!isFullPath(start)) start = dataFolder + QLatin1Char('/') + start;
    }
    // The button's tooltip doubles as the caption, so the chooser for box 1 reads "Quell-Ordner
    // wählen...".
    const QString chosen =
        comSelectDirectory(start, cmdSelectOrdner[index]->toolTip() + QStringLiteral("..."), QString());
    if (chosen.isEmpty()) return;
    takePath(index, chosen);
}

bool comBackupSatz::dropOn(int index, const QMimeData* data) {
    const QString path = droppedPath(data);
    if (path.isEmpty()) return false;
    takePath(index, path);
    return true;
}

// The name is offered only from the source and only while it is empty, so a name the user typed is
// kept. It gets the path as chosen, while the path box gets the placeholder form.
void comBackupSatz::takePath(int index, const QString& path) {
    fldPFAD[index]->setText(toFolderPlaceholder(path, QStringLiteral("[Kartei]")));
    if (index == 1 && IsEmptyOrNull(fldNAME->text())) fldNAME->setText(path);
}

// Returning true keeps an event from the line edit. A double click on a filled box is passed on
// and selects a word there as usual.
bool comBackupSatz::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 1; i <= 2; ++i) {
        if (watched != fldPFAD[i]) continue;
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            if (fldPFAD[i]->text().isEmpty()) {
                selectFolder(i);
                return true;
            }
            break;
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Only a drop of exactly one path is taken; any other drop changes nothing.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (droppedPath(drag->mimeData()).isEmpty())
                drag->ignore();
            else
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop that is not taken is still held back here, or the line edit would insert its
            // text.
            if (dropOn(i, drop->mimeData())) drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return comPropertyDialog::eventFilter(watched, event);
}

void comBackupSatz::ok() {
    // The files box may stay empty; only name, source and target are required.
    if (IsEmptyOrNull(fldNAME->text()) || IsEmptyOrNull(fldPFAD[1]->text()) ||
        IsEmptyOrNull(fldPFAD[2]->text())) {
        showMessage(QStringLiteral(
                        "Geben Sie bitte den Datensicherungssatz vollständig ein!\r\n(Name, Quelle, Ziel)"),
                    msgCritical);
        return;
    }
    if (chkZIP->checkState() == Qt::Unchecked &&
        !askYesNo(kZipWarning +
                      QStringLiteral(" \r\nSoll dieser Datensicherungssatz trotzdem OHNE Komprimieren "
                                     "der Daten angelegt werden?"),
                  7))
        return;
    if (!edit().isEditable()) return;
    // A set that cannot be stored keeps the dialog open with its input.
    const std::optional<qint32> key = edit().store(QStringLiteral("cmdOK"), [this](dao::Recordset& rs) {
        // Only a new row gets the job key; a stored set stays with the job it has.
        if (edit().isNew()) rs.setValue(QStringLiteral("JOBKEY"), Variant::fromLong(m_jkey));
    });
    if (!key) return;
    // From here setKey() gives the stored row's key, for a new set as well.
    m_skey = *key;
    accept();
}

// The inner block destroys the dialog before the notice goes out. The notice is sent after a
// cancelled edit too.
void comBackupEditSet(qint32 jobKey, qint32 setKey) {
    {
        comBackupSatz set(mainWindow());
        set.constructor(setKey, jobKey);
        execModal(&set);
    }
    notifyUpdateSatz(setKey);
}

} // namespace kivra

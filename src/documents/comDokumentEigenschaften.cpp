/*
 * Runs a dialog with two modes: it gathers files for new document rows, or edits one stored row.
 * New files come from a file dialog, the scanner, a template or a drop, and go through addFile(),
 * which keeps path and origin on the list item. OK runs storeNew(), which places the files and
 * inserts their rows, or in edit mode storeEdit(), which writes the fields through the edit
 * loadRow() opened. constructor() has to run before load(), which reads the values it keeps. A
 * close by the user passes confirmDiscard(); closeByCode() marks an ending already decided.
 */
#include "documents/comDokumentEigenschaften.h"

#include "binding/comDAORSBindDTPicker.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comFunctions.h"
#include "common/comHooks.h"
#include "common/comKeyRules.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comSystemError.h"
#include "database/comPrimaryKey.h"
#include "documents/comDokument.h"
#include "documents/comScannen.h"
#include "documents/prgDokumentDialoge.h"
#include "platform/controls/ControlProperties.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comClock.h"
#include "refdata/comReferenzdaten.h"
#include "shell_ui/comSystemInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kivra {

namespace {

const QString kForm = QStringLiteral("comDokumentEigenschaften");
const QString kApp = QStringLiteral("Kivra");
const QString kGlobal = QStringLiteral("Global");

// The type list's entries and the codes stored for them, by position.
const char* const kTypeEntries[] = {"", "Word", "RTF", "Excel", "E-Mail", "Bericht", "Bild", "PDF"};
// Both tables must keep the same length and order, because a position in the combo box is used
// directly as an index here. Position 5 shows "Bericht" and stores "HTML"; position 0 is the blank
// entry with a blank code.
const char* const kTypeCodes[] = {"", "DOC", "RTF", "XLS", "EML", "HTML", "BILD", "PDF"};
constexpr int kTypeBild = 6;

// The type a made document's file has by its ending; 0 (none) for an ending no type names, such
// as the office's own text documents.
int typeOfFile(const QString& path) {
    // Only the part after the last dot counts, in lower case: "Brief.neu.DOCX" gives "docx" and so
    // type 1.
    const QString ending = QFileInfo(path).suffix().toLower();
    const struct {
        const char* endings;
        int type;
    } types[] = {{"doc docx", 1}, {"rtf", 2}, {"xls xlsx", 3}, {"htm html", 5}, {"pdf", 7}};
    // The endings are split at the blanks and compared whole, so "do" does not match "doc docx".
    for (const auto& t : types)
        if (QString::fromLatin1(t.endings).split(QLatin1Char(' ')).contains(ending)) return t.type;
    return 0;
}

// The characters a file-name prefix refuses: they would break the name or lead out of the folder.
const QString kRefusedInPrefix = QStringLiteral(".,\\/?*#<>;\"");

// Each list item carries its full path under the first role and its origin under the second. The
// visible text is just the file name, so code that needs the file must read the role and not the
// text.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kOriginRole = Qt::UserRole + 1;

// A sheet with a coloured corner: blue chosen, green scanned, orange made from a template.
QIcon originIcon(const QColor& corner) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 0.5, 11, 15));
    p.setPen(QColor(160, 160, 160));
    for (int y = 4; y <= 12; y += 3)
        p.drawLine(5, y, 11, y);
    p.setPen(Qt::NoPen);
    p.setBrush(corner);
    p.drawEllipse(QRectF(8, 8, 8, 8));
    return QIcon(pixmap);
}

// The template fillers sit below the report library: the table's one setter is repeated here.
void setVariantVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value) {
    const qsizetype i = findVariableIgnoringCase(variables, name);
    // An existing variable is changed in place and keeps its position; only an unknown name adds a
    // row. The table therefore gets no second row for a name through this function.
    if (i >= 0)
        variables[i].value = value;
    else
        variables.append(TemplateVariable{name, value});
}

QString documentName(const QString& path) {
    // Backslashes are turned into slashes first, so "C:\Briefe\a.doc" and "/Briefe/a.doc" both
    // give "a.doc".
    return fileNameOfPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    return l;
}

} // namespace

comDokumentEigenschaften::comDokumentEigenschaften(QWidget* parent)
    : comPropertyDialog(parent, kForm, QStringLiteral("Form_Load"), QString(),
                        dialogFlags | Qt::MSWindowsFixedSizeDialogHint) {
    // A failure to open or store the edited row is logged and told in this dialog's own words.
    edit().raiseFailures();
    setWindowTitle(msgText(QStringLiteral("Neues Dokument...")));
    setAcceptDrops(true);

    // addFile() picks the icon at origin - 1, so this order has to follow the origin codes. An
    // origin outside the list would give an empty icon, since value() returns a default there.
    iglDokument = {originIcon(QColor(40, 100, 210)), originIcon(QColor(40, 160, 70)),
                   originIcon(QColor(230, 130, 20))};

    txtVorgabe = new QLineEdit(this);
    txtVorgabe->setObjectName(QStringLiteral("txtVorgabe"));
    cmdFILENAMESelect =
        makeButton("cmdFILENAMESelect", QStringLiteral("Dateien zuordnen..."), 0, [this] { chooseFile(); });
    cmdFILENAMESelect->setToolTip(
        QStringLiteral("Ein bereits bestehendes Dokument (beliebige Datei) aus einer Liste wählen und "
                       "hier zuordnen."));
    cmdScannen =
        makeButton("cmdScannen", QStringLiteral("Dokumente scannen..."), 0, [this] { scanWithCheck(); });
    cmdScannen->setToolTip(QStringLiteral("Ein neues Dokument einscannen."));
    cmdNewDocument = makeButton("cmdNewDocument", QStringLiteral("Word-Dokument erstellen..."), 0,
                                [this] { newFromTemplate(); });
    cmdNewDocument->setToolTip(QStringLiteral("Ein neues Dokument (Word) nach einer Vorlage erstellen."));
    lvFilename = new QListWidget(this);
    lvFilename->setObjectName(QStringLiteral("lvFilename"));
    lvFilename->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFilename->setMinimumSize(designPixels(5000), designPixels(1500));
    cmdOpenFILENAME = new QToolButton(this);
    cmdOpenFILENAME->setObjectName(QStringLiteral("cmdOpenFILENAME"));
    cmdOpenFILENAME->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    cmdOpenFILENAME->setToolTip(QStringLiteral("Öffnet das gewählte Dokument mit der Standard-Anwendung."));
    cmdDeleteFilename = new QToolButton(this);
    cmdDeleteFilename->setObjectName(QStringLiteral("cmdDeleteFilename"));
    cmdDeleteFilename->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    cmdDeleteFilename->setToolTip(QStringLiteral("Entfernt die aktuell gewählte Datei aus der Liste."));
    chkDokCopy = new QCheckBox(QStringLiteral("in Dokumente-Ordner kopieren"), this);
    chkDokCopy->setObjectName(QStringLiteral("chkDokCopy"));
    chkDokCopy->setToolTip(QStringLiteral("Das Originaldokument in den Dokumente-Ordner kopieren."));
    chkDokDel = new QCheckBox(QStringLiteral("und Original-Dokument löschen"), this);
    chkDokDel->setObjectName(QStringLiteral("chkDokDel"));
    chkDokDel->setToolTip(QStringLiteral("Das Originaldokument löschen (wenn in Dok.Ordner kopiert)."));

    auto* heading = new QLabel(QStringLiteral("Eigenschaften des Dokuments / der Dokumente:"), this);
    heading->setObjectName(QStringLiteral("lblEigenschaften"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    fldDATUM = new DatePicker(this);
    fldDATUM->setObjectName(QStringLiteral("fldDATUM"));
    fldDATUM->setCaption(QStringLiteral("Datum"));
    sayPickerRefusals(fldDATUM, QStringLiteral("DATUM"));
    fldKATEGORIE = new QComboBox(this);
    fldKATEGORIE->setObjectName(QStringLiteral("fldKATEGORIE"));
    setTypedTextCombo(fldKATEGORIE);
    fldTYP = new QComboBox(this);
    fldTYP->setObjectName(QStringLiteral("fldTYP"));
    for (const char* entry : kTypeEntries)
        fldTYP->addItem(QString::fromUtf8(entry));
    // No entry is chosen at first. typeChosen() treats this -1 like the blank entry 0, which lets
    // a scan or a made document propose a type.
    fldTYP->setCurrentIndex(-1);
    fldTYP->setMinimumWidth(designPixels(1500));
    fldVERMERK = new QLineEdit(this);
    fldVERMERK->setObjectName(QStringLiteral("fldVERMERK"));
    fldCOMMENT = new QPlainTextEdit(this);
    fldCOMMENT->setObjectName(QStringLiteral("fldCOMMENT"));
    fldCOMMENT->setTabChangesFocus(true);
    fldCOMMENT->setMinimumHeight(designPixels(1100));
    fldCOMMENT->setMaximumHeight(designPixels(1500));

    cmdZuordnen = makeButton("cmdZuordnen", QStringLiteral("&Zuordnen..."), 1200, [this] { assignOwner(); });
    cmdZuordnen->setToolTip(
        QStringLiteral("Damit kann das Dokument einem anderen Objekt zugeordnet werden."));
    cmdZuordnen->setEnabled(false);
    // One OK button serves both modes; the mode is looked up at the click, because constructor()
    // has not yet run when the button is made.
    makeOkCancel(cmdOK, cmdCancel, 1200, [this] {
        if (editMode())
            storeEdit();
        else
            storeNew();
    });

    auto* layout = new QVBoxLayout(this);
    // The layout fixes the dialog at its own size hint, so the window follows when scaling changes
    // the controls and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* files = new QGridLayout;
    files->addWidget(makeLabel(this, "lblVorgabe", QStringLiteral("Dateiname"), txtVorgabe), 0, 0);
    files->addWidget(txtVorgabe, 0, 1, 1, 2);
    auto* adders = new QHBoxLayout;
    adders->addWidget(cmdFILENAMESelect);
    adders->addWidget(cmdScannen);
    adders->addWidget(cmdNewDocument);
    files->addLayout(adders, 1, 1, 1, 2);
    files->addWidget(makeLabel(this, "lblDateiliste", QStringLiteral("Dateiliste"), lvFilename), 2, 0,
                     Qt::AlignTop);
    files->addWidget(lvFilename, 2, 1);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(cmdOpenFILENAME);
    listButtons->addWidget(cmdDeleteFilename);
    listButtons->addStretch();
    files->addLayout(listButtons, 2, 2);
    auto* ticks = new QHBoxLayout;
    ticks->addWidget(chkDokCopy);
    ticks->addWidget(chkDokDel);
    ticks->addStretch();
    files->addLayout(ticks, 3, 1, 1, 2);
    layout->addLayout(files);
    layout->addWidget(heading);
    auto* props = new QGridLayout;
    props->addWidget(makeLabel(this, "lblDATUM", QStringLiteral("Datum"), fldDATUM), 0, 0);
    props->addWidget(fldDATUM, 0, 1, Qt::AlignLeft);
    lblKATEGORIE = makeLabel(this, "lblKATEGORIE", QStringLiteral("Kategorie"), fldKATEGORIE);
    props->addWidget(lblKATEGORIE, 1, 0);
    props->addWidget(fldKATEGORIE, 1, 1);
    props->addWidget(makeLabel(this, "lblTYP", QStringLiteral("Typ"), fldTYP), 2, 0);
    props->addWidget(fldTYP, 2, 1, Qt::AlignLeft);
    props->addWidget(makeLabel(this, "lblVERMERK", QStringLiteral("Kurznotiz"), fldVERMERK), 3, 0);
    props->addWidget(fldVERMERK, 3, 1);
    props->addWidget(makeLabel(this, "lblCOMMENT", QStringLiteral("Bemerkung"), fldCOMMENT), 4, 0,
                     Qt::AlignTop);
    props->addWidget(fldCOMMENT, 4, 1);
    layout->addLayout(props);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdZuordnen);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdOpenFILENAME, &QToolButton::clicked, this, &comDokumentEigenschaften::openSelected);
    connect(cmdDeleteFilename, &QToolButton::clicked, this, &comDokumentEigenschaften::removeSelected);
    connect(lvFilename, &QListWidget::itemSelectionChanged, this, &comDokumentEigenschaften::updateButtons);
    connect(lvFilename, &QListWidget::itemDoubleClicked, this, [this] {
        if (cmdOpenFILENAME->isEnabled()) openSelected();
    });
    // clicked fires for the user's action and not for setChecked(), so load() has to disable the
    // second box itself. Deleting the original makes sense only with a copy: without the first
    // tick the second is cleared and locked.
    connect(chkDokCopy, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) chkDokDel->setChecked(false);
        chkDokDel->setEnabled(on);
    });

    // The form sees the keys before its controls, except a popup's own (keyBelongsToPopup).
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    scaleNow();
    // The list is still empty here, so this leaves OK disabled until a first entry arrives.
    updateButtons();
}

comDokumentEigenschaften::~comDokumentEigenschaften() = default;

void comDokumentEigenschaften::constructor(qint32 l_dkey, qint32 l_key, const QString& l_keytype,
                                           const QList<TemplateVariable>& l_variables,
                                           const QString& l_initfile, const QString& l_initdir,
                                           const QString& l_dropfile, const QString& l_typ) {
    // The values are just kept here; load() and the commands read them later. The variables are
    // this dialog's own list, which newFromTemplate() goes on to change.
    m_dkey = l_dkey;
    m_key = l_key;
    m_keytype = l_keytype;
    m_variables = l_variables;
    m_initfile = l_initfile;
    m_initdir = l_initdir;
    m_dropfile = l_dropfile;
    m_typ = l_typ;
    const QString folder = callHook(hooks().documentFolder, "documentFolder", QString(), l_key, l_keytype);
    // An empty m_docFolder means that the product names no folder of its own.
    // documentsStartFolder() then falls back on the settings, and placeDokumentFile() on
    // "[Dokumente]".
    m_docFolder = IsEmptyOrNull(Variant(folder)) ? QString() : expandPlaceholders(folder);
}

QString comDokumentEigenschaften::getDokartCode(int position) {
    // Position -1, a combo box without a choice, gives an empty code just as position 0 does.
    // Position 3 gives "XLS".
    if (position < 0 || position >= static_cast<int>(std::size(kTypeCodes))) return QString();
    return QString::fromLatin1(kTypeCodes[position]);
}

int comDokumentEigenschaften::dokartPosition(const QString& code) {
    // The comparison ignores case: "html" becomes "HTML" and gives position 5. A code the table
    // does not hold gives 0, the same position as a blank one.
    const QString upper = code.toUpper();
    if (upper.isEmpty()) return 0;
    for (int i = 1; i < static_cast<int>(std::size(kTypeCodes)); ++i)
        if (upper == QLatin1String(kTypeCodes[i])) return i;
    return 0;
}

// ---- loading ----

void comDokumentEigenschaften::load() {
    // This must come before the category is set below, because it empties the combo box's text.
    loadCategories();
    if (!editMode()) {
        fldDATUM->setDate(currentDate());
        chkDokCopy->setChecked(getPropertyBool(QStringLiteral("DokumentKopieren"), true));
        chkDokDel->setChecked(getPropertyBool(QStringLiteral("DokumentLöschen"), false));
        // The stored setting for deleting may be on while copying is off. Disabling the box is
        // enough here, since storeNew() deletes an original only when copying is ticked too.
        if (!chkDokCopy->isChecked()) chkDokDel->setEnabled(false);
        setWindowTitle(msgText(QStringLiteral("Neues Dokument...")));
        // A dropped file opens the dialog with its entry already in the list. Without one, m_typ
        // is the proposed category text, not a position in the type list.
        if (IsEmptyOrNull(Variant(m_dropfile)))
            fldKATEGORIE->setEditText(m_typ);
        else
            addFile(m_dropfile, originChosen);
    } else {
        // In edit mode the row's file is fixed, so whatever would add, name or copy files is
        // locked.
        for (QWidget* w : std::initializer_list<QWidget*>{txtVorgabe, cmdFILENAMESelect, cmdScannen,
                                                          cmdNewDocument, chkDokCopy, chkDokDel})
            w->setEnabled(false);
        cmdZuordnen->setEnabled(true);
        setWindowTitle(msgText(QStringLiteral("Dokument bearbeiten...")));
        // loadRow() also answers false when no database is open or when the opening fails, and
        // those cases end the same way. The call is queued, so message and close come after load()
        // has returned to the event loop instead of in its middle.
        if (!loadRow()) {
            // The row went since the list showed it: nothing to edit, the dialog ends as cancelled.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    showNotPossible();
                    m_wasChanged = false;
                    closeByCode(QDialog::Rejected);
                },
                Qt::QueuedConnection);
        }
    }
    txtVorgabe->setText(m_initfile);
    // From here on done() may store the two tick boxes. Before this point they do not yet show the
    // user's settings, and an early end would overwrite these with the boxes' initial state.
    m_loaded = true;
    updateButtons();
}

void comDokumentEigenschaften::loadCategories() {
    // Without the global database the combo box simply offers no categories; the user can still
    // type one.
    if (!globalDatabase) return;
    try {
        dao::RecordsetPtr rs = globalDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM VORLAGEN WHERE ART='Dokumenttyp' ORDER BY VORLAGE"),
            dao::dbOpenSnapshot);
        fillComboFromRecordset(rs, fldKATEGORIE, QStringLiteral("VORLAGE"), QString());
        rs->Close();
    } catch (...) {
        // A failed read is logged and not shown, because the list is just a help for typing and
        // the dialog works without it.
        writeLog(errorLogLine(kForm + QStringLiteral(".loadCategories"), currentFailure()));
    }
    // Filling a combo box may leave its first entry current. That would put a category into the
    // document which nobody chose, so choice and text are both reset, after a failed fill as well.
    fldKATEGORIE->setCurrentIndex(-1);
    fldKATEGORIE->setEditText(QString());
}

bool comDokumentEigenschaften::loadRow() {
    if (!mandantDatabase) return false;
    try {
        // A row that went since the list showed it is not probed for its edit: there is none.
        const Variant count =
            DLookUp(QStringLiteral("ANZAHL"),
                    QStringLiteral("SELECT COUNT(*) AS ANZAHL FROM DOKUMENTE WHERE [DKEY]=?"),
                    mandantDatabase, Variant::null(), {Variant::fromLong(m_dkey)});
        if (CLngErrorless(count) == 0) return false;
        // This edit stays open while the dialog is shown. storeEdit() and assignOwner() write
        // through it and do nothing when it is not open.
        edit().openForEdit(mandantDatabase, QStringLiteral("SELECT * FROM DOKUMENTE WHERE [DKEY]=?"),
                           QString(), {Variant::fromLong(m_dkey)});
        const dao::RecordsetPtr& rs = edit().recordset();
        const Variant date = getDBValue(rs, QStringLiteral("DATUM"));
        m_unshownDay = QDate();
        // A value no picker shows (a day beyond the calendar another tool stored) stays as stored
        // while the picker shows today in its stead.
        if (!date.isNull() && !fldDATUM->setDate(dateToQDate(date.toDouble()))) {
            fldDATUM->setDate(currentDate());
            m_unshownDay = fldDATUM->date();
        }
        fldVERMERK->setText(CStrErrorless(getDBValue(rs, QStringLiteral("VERMERK"))));
        fldKATEGORIE->setEditText(CStrErrorless(getDBValue(rs, QStringLiteral("KATEGORIE"))));
        fldCOMMENT->setPlainText(CStrErrorless(getDBValue(rs, QStringLiteral("COMMENT"))));
        fldTYP->setCurrentIndex(dokartPosition(CStrErrorless(getDBValue(rs, QStringLiteral("DOKART")))));
        const QString stored = CStrErrorless(getDBValue(rs, QStringLiteral("FILENAME")));
        // The item's key is the stored text, a folder placeholder included, while the list shows
        // only the name: "[Dokumente]/Brief.doc" appears as "Brief.doc".
        addFile(stored, originChosen, documentName(stored));
        return true;
    } catch (...) {
        writeLog(errorLogLine(kForm + QStringLiteral(".Form_Load"), currentFailure()));
        // The failure may come after the edit was opened. Cancelling it keeps a half-loaded row
        // from being stored later.
        edit().cancel();
        return false;
    }
}

void comDokumentEigenschaften::updateRefDat(const QString&) {
    // The entries are cleared here as well, because loadCategories() returns at once without a
    // global database and would then leave the old ones standing. The argument is not looked at:
    // any change of reference data reloads the list.
    fldKATEGORIE->clear();
    fldKATEGORIE->setEditText(QString());
    loadCategories();
}

// ---- the file list ----

QString comDokumentEigenschaften::entryKey(const QListWidgetItem* item) {
    // No item gives an empty key, which openSelected() takes as nothing to open.
    return item ? item->data(kKeyRole).toString() : QString();
}

int comDokumentEigenschaften::entryOrigin(const QListWidgetItem* item) {
    return item ? item->data(kOriginRole).toInt() : 0;
}

bool comDokumentEigenschaften::listHolds(const QString& path) const {
    // The paths are compared as plain text, case included and without resolving links, so two
    // spellings of one path count as two entries.
    for (int i = 0; i < lvFilename->count(); ++i)
        if (entryKey(lvFilename->item(i)) == path) return true;
    return false;
}

bool comDokumentEigenschaften::addFile(const QString& path, int origin, const QString& name) {
    // The path identifies an entry, so a second one with the same path is refused and false comes
    // back. chooseFile() tells the user about it; drops and scans pass over it.
    if (listHolds(path)) return false;
    auto* item =
        new QListWidgetItem(iglDokument.value(origin - 1), name.isNull() ? documentName(path) : name);
    item->setData(kKeyRole, path);
    item->setData(kOriginRole, origin);
    item->setToolTip(path);
    // The item is made without a parent and belongs to the list from here on. Deleting it later
    // also takes it out of the list, which storeNew() and removeSelected() rely on.
    lvFilename->addItem(item);
    return true;
}

bool comDokumentEigenschaften::typeChosen() const {
    // Both -1 (no choice) and 0 (the blank entry) count as not chosen.
    return fldTYP->currentIndex() > 0;
}

void comDokumentEigenschaften::updateButtons() {
    const bool entries = lvFilename->count() > 0;
    // The current item can lose its selection and still be current, so both are checked before a
    // command may act on it.
    const bool selected = lvFilename->currentItem() && lvFilename->currentItem()->isSelected();
    cmdDeleteFilename->setEnabled(!editMode() && selected);
    cmdOpenFILENAME->setEnabled(editMode() || selected);
    cmdOK->setEnabled(entries);
}

void comDokumentEigenschaften::showStoreError() {
    // This reads the exception being handled, so the method may be called only from inside a catch
    // block, as its callers here do.
    const RuntimeError error = currentFailure();
    writeLog(errorLogLine(kForm, error));
    // The placeholders count the arguments and not their order in the text: $0 is the form, $1 the
    // error number, although the number is named first.
    showMessage(
        msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - "), {kForm, error.number}) +
            QLatin1Char('"') + error.description + QLatin1Char('"'),
        msgCritical);
}

QString comDokumentEigenschaften::documentsStartFolder(const QString& key) const {
    // The product's folder for this owner wins over the setting. The key only tells which setting
    // is asked otherwise, "DokumentOrdner" for choosing and "ScanOrdner" for scanning; both have
    // the same default.
    if (!m_docFolder.isEmpty()) return m_docFolder;
    // A stored folder may carry a placeholder like the default does.
    return expandPlaceholders(GetSetting(kApp, kGlobal, key, QStringLiteral("[Kartei]\\Dokumente")));
}

void comDokumentEigenschaften::chooseFile() {
    try {
        const QString file =
            FileOpen(getFileFilter(QStringLiteral("*.*")), QStringLiteral("Dokument wählen"),
                     documentsStartFolder(QStringLiteral("DokumentOrdner")), QString(), this, true);
        // A blank path means that the user chose nothing. The list is unchanged then, so the
        // buttons need no update.
        if (IsEmptyOrNull(Variant(file))) return;
        if (!addFile(file, originChosen))
            showMessage(msgText(QStringLiteral("Die Datei '$0' ist schon gewählt!"), {documentName(file)}),
                        msgExclamation);
    } catch (...) {
        showStoreError();
    }
    updateButtons();
}

void comDokumentEigenschaften::scanWithCheck() {
    const QString library = QStringLiteral("libsane.so.1");
    // A result of 0 means that the scanner library cannot be used. Asking first lets the user read
    // what to install, instead of the general runtime error that scanDocuments() would show.
    if (comDLLAvailable(library) == 0) {
        const QString support = GetSetting(kApp, QStringLiteral("Internet"), QStringLiteral("SupportEMail"));
        showMessage(
            msgText(QStringLiteral("Die Windows-Systemdatei '$1' für die Komponente '$0' ist nicht "
                                   "vorhanden oder defekt und kann nicht geöffnet werden! "),
                    {QStringLiteral("SANE"), library}) +
                QStringLiteral("\n\nAm besten Sie installieren zumindest die Systemdateien (Morvex) oder "
                               "gleich die komplette Anwendung neu. \nBei Fragen melden Sie sich gerne "
                               "unter E-Mail '") +
                support + QStringLiteral("' oder per Telefon, dann wird das Problem behoben."),
            msgCritical);
        return;
    }
    scanDocuments();
}

void comDokumentEigenschaften::scanDocuments() {
    if (IsEmptyOrNull(Variant(txtVorgabe->text()))) txtVorgabe->setText(m_initfile);
    QString folder = documentsStartFolder(QStringLiteral("ScanOrdner"));
    // The folder is handed over with a closing separator: "/Daten/Scan" becomes "/Daten/Scan/",
    // while a path that already ends in "/" or "\" stays as it is.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');
    QString result;
    try {
        comScannen scanner;
        scanner.strFileName = txtVorgabe->text();
        scanner.strStorePath = folder;
        execModal(&scanner);
        // The result is copied out here because the scanner dialog ends with this block. If
        // something throws before, no path is added.
        result = scanner.strResultList;
    } catch (...) {
        const RuntimeError error = currentFailure();
        showMessage(
            msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $2 in Komponente $0 ($1) aufgetreten:"),
                    {QStringLiteral("SANE"), QStringLiteral("libsane.so.1"), error.number}) +
                QLatin1Char('\n') + error.description,
            msgCritical);
        return;
    }
    bool added = false;
    // The paths come in one text, separated by tabs. addFile() stands before the "||" on purpose:
    // the other way round, the first success would stop the later paths from being added.
    for (const QString& path : result.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
        added = addFile(path, originScanned) || added;
    // Scans are proposed as pictures, but a type the user has already chosen stays.
    if (added && !typeChosen()) fldTYP->setCurrentIndex(kTypeBild);
    updateButtons();
}

void comDokumentEigenschaften::newFromTemplate() {
    // The document is written with the day typed, never with another.
    if (saysPickerRefusal(fldDATUM, QStringLiteral("DATUM"))) return;
    if (IsEmptyOrNull(Variant(txtVorgabe->text()))) txtVorgabe->setText(m_initfile);
    // This is the subfolder of the templates, not of the finished document; the latter goes to
    // m_docFolder or to the stored letters folder.
    if (IsEmptyOrNull(Variant(m_initdir))) m_initdir = QStringLiteral("Briefe");
    // Filling a template can take a while and shows windows of its own. With these buttons off, no
    // second command and no OK can start from them in between.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdFILENAMESelect, cmdScannen, cmdNewDocument,
                                                      cmdDeleteFilename, cmdOpenFILENAME, cmdOK})
        w->setEnabled(false);
    // A second document of the same dialog sets the rows of the first again: the fillers read the
    // first row of a name, so appended rows would never be seen.
    const QString date = fldDATUM->date().toString(QStringLiteral("dd.MM.yyyy"));
    // The values are those in the fields at this moment; later changes in the dialog do not reach
    // the document. DOKUMENTEFILENAME is blank here, because createDokumentFromTemplate() sets it
    // once the user has named the target.
    const std::pair<const char*, QString> rows[] = {
        {"DATUM", date},
        {"DOKUMENTEDOKART", getDokartCode(fldTYP->currentIndex())},
        {"DOKUMENTEKATEGORIE", fldKATEGORIE->currentText()},
        {"DOKUMENTEFILENAME", QString()},
        {"DOKUMENTEDATUM", date},
        {"DOKUMENTECOMMENT", fldCOMMENT->toPlainText()},
        {"DOKUMENTEVERMERK", fldVERMERK->text()},
    };
    for (const auto& [name, value] : rows) {
        // Each variable has its own try, so one that cannot be set does not keep the later ones
        // from being set.
        try {
            setVariantVariable(m_variables, QString::fromLatin1(name), value);
        } catch (...) {
        }
    }
    QString path;
    try {
        path = createDokumentFromTemplate(m_variables, txtVorgabe->text(), m_docFolder, m_initdir, this);
    } catch (...) {
        writeLog(errorLogLine(kForm + QStringLiteral(".cmdNewDocument"), currentFailure()));
    }
    // The path is blank after a cancel, after a failed filling and after an exception, and then
    // nothing is added.
    if (!IsEmptyOrNull(Variant(path))) {
        try {
            addFile(path, originCreated);
            // A made "Brief.pdf" proposes position 7, while "Brief.odt" has no type of its own and
            // gives the blank entry 0.
            if (!typeChosen()) fldTYP->setCurrentIndex(typeOfFile(path));
            // addFile() does not return the item, so it is looked up by its path. This also finds
            // the older entry when the document was made again under a path already in the list.
            for (int i = 0; i < lvFilename->count(); ++i) {
                if (entryKey(lvFilename->item(i)) == path) {
                    lvFilename->setCurrentRow(i);
                    break;
                }
            }
            openDocument(path);
        } catch (...) {
        }
    }
    // These three are available again after a failure too. The other buttons depend on list and
    // selection, so updateButtons() decides about them.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdFILENAMESelect, cmdScannen, cmdNewDocument})
        w->setEnabled(true);
    updateButtons();
}

void comDokumentEigenschaften::openSelected() {
    const QString key = entryKey(lvFilename->currentItem());
    if (!key.isEmpty()) openDocument(key);
}

void comDokumentEigenschaften::removeSelected() {
    QListWidgetItem* item = lvFilename->currentItem();
    if (!item || editMode()) return;
    try {
        const QString path = entryKey(item);
        const int origin = entryOrigin(item);
        // Scanned and made files came into being through this dialog, so removing their entry also
        // deletes the file, after a question. A chosen file belongs to the user: its entry goes
        // and the file stays.
        if (origin == originScanned || origin == originCreated) {
            const QString question =
                origin == originScanned
                    ? QStringLiteral(
                          "Die gerade erst eingescannte Datei '$0' wirklich wieder aus dem Ordner '$1' "
                          "löschen?")
                    : QStringLiteral(
                          "Das gerade erst erstellte Word-Dokument '$0' wirklich wieder aus dem Ordner "
                          "'$1' löschen?");
            if (!askYesNo(msgText(question, {documentName(path), GetFolder(path)}), ansNo)) return;
            // The file goes before its entry. If the deletion throws, the entry is still in the
            // list and the user can try again.
            FileDelete(path, false);
        }
        delete item;
    } catch (...) {
        showStoreError();
    }
    updateButtons();
}

// ---- storing ----

void comDokumentEigenschaften::storeNew() {
    if (saysPickerRefusal(fldDATUM, QStringLiteral("DATUM"))) return;
    // The fields are read once before the loop, so all documents stored by one OK get the same
    // date, category, notes and type.
    const QString prefix = txtVorgabe->text();
    const bool copy = chkDokCopy->isChecked();
    // Originals are deleted only when a copy is made as well.
    const bool move = copy && chkDokDel->isChecked();
    const double date = dateFromQDate(fldDATUM->date());
    const QString category = fldKATEGORIE->currentText();
    const QString note = fldVERMERK->text();
    const QString remark = fldCOMMENT->toPlainText();
    const QString code = getDokartCode(fldTYP->currentIndex());
    // Each stored entry leaves the list at once: after a failure the list holds only what is
    // still to be stored, so a second OK stores nothing twice.
    while (lvFilename->count() > 0) {
        // The first item is taken each time: a stored entry is deleted at the end of the round, so
        // the next one moves up to position 0. Each failure leaves the loop, which otherwise would
        // meet the same entry again without end.
        QListWidgetItem* item = lvFilename->item(0);
        const QString source = entryKey(item);
        QString placed;
        bool copied = false;
        try {
            // Without copying, or when the file already lies under its final name, placed is the
            // source itself and copied stays false. The clean-up below therefore tests copied, or
            // it would delete the user's own file.
            placed = placeDokumentFile(source, prefix, copy, m_docFolder, &copied);
            const QString stored = toFolderPlaceholder(placed, QStringLiteral("[Dokumente]"));
            const qint32 dkey = comPrimaryKeyGetNewValue(QStringLiteral("DKEY"), mandantDatabase,
                                                         QStringLiteral("DOKUMENTE"));
            // No usable key means that no row can be written. The fresh copy is removed, and this
            // entry and those after it stay in the list.
            if (dkey <= 0) {
                if (copied) FileDelete(placed, false);
                showMessage(
                    QStringLiteral("Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht "
                                   "gespeichert!"),
                    msgCritical);
                break;
            }
            // The values are bound by position, so their order must follow the nine columns. The
            // last two, KEYTYPE and KEY, name the record the document belongs to.
            mandantDatabase->Execute(
                QStringLiteral(
                    "INSERT INTO DOKUMENTE (DKEY, DATUM, FILENAME, KATEGORIE, VERMERK, COMMENT, DOKART, "
                    "KEYTYPE, [KEY]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {Variant::fromLong(dkey), Variant::fromDate(date), Variant(stored), Variant(category),
                 Variant(note), Variant(remark), Variant(code), Variant(m_keytype), Variant::fromLong(m_key)},
                dao::dbFailOnError);
        } catch (...) {
            // The copy made for a row that was not stored would lie in the folder unlisted.
            if (copied) FileDelete(placed, false);
            showStoreError();
            break;
        }
        // This remembers rows that are stored even if the dialog is cancelled later. With three
        // entries and a failure at the second, one row exists and two entries remain; a Cancel
        // then still reports a change.
        m_storedSome = true;
        // The original goes only now that its row points at the copy.
        if (move && copied) FileDelete(source, true);
        delete item;
    }
    updateButtons();
    // Entries left over mean that a round failed and its message was shown. The dialog stays open
    // for another OK.
    if (lvFilename->count() > 0) return;
    m_wasChanged = true;
    closeByCode(QDialog::Accepted);
}

void comDokumentEigenschaften::storeEdit() {
    if (!edit().isOpen()) return;
    if (saysPickerRefusal(fldDATUM, QStringLiteral("DATUM"))) return;
    try {
        // A row that could not be stored stays in its edit for the next OK.
        edit().store(QStringLiteral("cmdOK_Click"), [this](dao::Recordset& rs) {
            if (!m_unshownDay.isValid() || fldDATUM->date() != m_unshownDay)
                rs.setValue(QStringLiteral("DATUM"), Variant::fromDate(dateFromQDate(fldDATUM->date())));
            rs.setValue(QStringLiteral("KATEGORIE"), Variant(fldKATEGORIE->currentText()));
            rs.setValue(QStringLiteral("VERMERK"), Variant(fldVERMERK->text()));
            rs.setValue(QStringLiteral("COMMENT"), Variant(fldCOMMENT->toPlainText()));
            rs.setValue(QStringLiteral("DOKART"), Variant(getDokartCode(fldTYP->currentIndex())));
        });
    } catch (...) {
        // The dialog stays open with the user's input, and m_wasChanged is not set.
        showStoreError();
        return;
    }
    m_wasChanged = true;
    closeByCode(QDialog::Accepted);
}

void comDokumentEigenschaften::assignOwner() {
    if (!editMode() || !edit().isOpen()) return;
    // The day is checked before the row moves. storeEdit() would refuse it as well, but only after
    // the new owner was already stored.
    if (saysPickerRefusal(fldDATUM, QStringLiteral("DATUM"))) return;
    qint32 key = 0;
    QString keytype;
    assignDocument(key, keytype);
    // A blank key type or a key of 0 or less means that no record was picked, and the document
    // keeps its owner.
    if (IsEmptyOrNull(Variant(keytype)) || key <= 0) return;
    try {
        // Two stores follow one another: first the owner, then the properties. storeEdit() needs
        // an open edit, so the row just stored is opened again in between.
        edit().store(QStringLiteral("cmdZuordnen_Click"), [&](dao::Recordset& rs) {
            rs.setValue(QStringLiteral("KEY"), Variant::fromLong(key));
            rs.setValue(QStringLiteral("KEYTYPE"), Variant(keytype));
        });
        // The row moved to its owner; its properties are stored next.
        edit().editStoredRow();
    } catch (...) {
        showStoreError();
        return;
    }
    // On success this also closes the dialog, so a finished assignment ends the editing.
    storeEdit();
}

// ---- closing ----

bool comDokumentEigenschaften::confirmDiscard() {
    // In edit mode, or with an empty list, there are no gathered files to lose, so no question is
    // asked.
    if (editMode() || lvFilename->count() == 0) return true;
    QStringList scanned;
    QStringList created;
    int chosen = 0;
    for (int i = 0; i < lvFilename->count(); ++i) {
        const QListWidgetItem* item = lvFilename->item(i);
        switch (entryOrigin(item)) {
        case originScanned:
            scanned << entryKey(item);
            break;
        case originCreated:
            created << entryKey(item);
            break;
        default:
            ++chosen;
        }
    }
    QString words;
    if (chosen > 0) words += QStringLiteral("zugeordneten, ");
    if (!scanned.isEmpty()) words += QStringLiteral("eingescannten, ");
    if (!created.isEmpty()) words += QStringLiteral("über Word erstellten, ");
    // With all three groups the text ends in ", ", which is cut off, and the last comma left
    // becomes " und ": "zugeordneten, eingescannten und über Word erstellten". With one group no
    // comma is left and the word stands alone. The list is not empty here, so there is at least
    // one word.
    words.chop(2);
    const qsizetype last = words.lastIndexOf(QStringLiteral(", "));
    if (last >= 0) words.replace(last, 2, QStringLiteral(" und "));
    if (!askYesNo(
            msgText(QStringLiteral("Damit werden alle $0 Dokumente verworfen und NICHT aus der Dateiliste in "
                                   "die Dokumenteliste übertragen. Möchten Sie dies wirklich?"),
                    {words}),
            ansNo))
        return false;
    // Both questions come first: a Cancel at the second must leave the files of the first.
    const auto ask = [](const QString& text, int count, bool& remove) {
        const int answer =
            showMessage(msgText(text, {count}), msgYesNoCancel | msgQuestion | msgDefaultButton2);
        // Yes deletes and No keeps the files, and both go on with closing. Only Cancel returns
        // false and leaves the dialog open; No is the preset button.
        remove = answer == ansYes;
        return answer != ansCancel;
    };
    bool removeScanned = false;
    bool removeCreated = false;
    if (!scanned.isEmpty() &&
        !ask(QStringLiteral(
                 "Sollen die dazugehörigen $0 eingescannten Dokumente (Bild-Dateien) auch gelöscht werden?"),
             static_cast<int>(scanned.size()), removeScanned))
        return false;
    if (!created.isEmpty() &&
        !ask(QStringLiteral(
                 "Sollen die dazugehörigen $0 über Word erstellten Dokumente auch gelöscht werden?"),
             static_cast<int>(created.size()), removeCreated))
        return false;
    if (removeScanned)
        for (const QString& path : scanned)
            FileDelete(path, false);
    if (removeCreated)
        for (const QString& path : created)
            FileDelete(path, false);
    return true;
}

void comDokumentEigenschaften::closeByCode(int result) {
    // The flag goes up before done(), so a reject() or close event that follows passes without
    // asking the user about discarding again.
    m_closingByCode = true;
    done(result);
}

void comDokumentEigenschaften::reject() {
    if (m_closingByCode) {
        comPropertyDialog::reject();
        return;
    }
    if (!confirmDiscard()) return;
    // A cancelled dialog still counts as changed when an earlier OK stored part of the list, so
    // that the caller can show the new rows.
    m_wasChanged = m_storedSome;
    closeByCode(QDialog::Rejected);
}

void comDokumentEigenschaften::closeEvent(QCloseEvent* event) {
    // A close event that comes after closeByCode(), or for a window not shown, is simply accepted.
    // Otherwise a "no" to the question ignores the event and the window stays.
    if (!m_closingByCode && isVisible()) {
        if (!confirmDiscard()) {
            event->ignore();
            return;
        }
        m_wasChanged = m_wasChanged || m_storedSome;
        closeByCode(QDialog::Rejected);
    }
    event->accept();
}

void comDokumentEigenschaften::done(int result) {
    // The tick boxes are kept as defaults for the next new document, after a cancel too. In edit
    // mode they were never loaded from the settings, so they must not be written back.
    if (m_loaded && !editMode()) {
        setPropertyBool(QStringLiteral("DokumentKopieren"), chkDokCopy->isChecked());
        setPropertyBool(QStringLiteral("DokumentLöschen"), chkDokDel->isChecked());
    }
    // A second done() finds the flag down and does not store the boxes again.
    m_loaded = false;
    comPropertyDialog::done(result);
}

// ---- drops and keys ----

namespace {

// Files are only ever copied in: the program makes its own copy, and a Move would let the drag
// source delete the user's original.
void offerCopyOnly(QDropEvent* event, bool editMode) {
    if (editMode) {
        // Edit mode takes no files: the drag shows no effect, and the drop only beeps.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        return;
    }
    // A source that offers no copy is refused, rather than being answered with an action it did
    // not offer.
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    // The action is set outright, because the source may have proposed a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace

void comDokumentEigenschaften::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    offerCopyOnly(event, editMode());
}

void comDokumentEigenschaften::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    // The answer is given again for each move, so the cursor keeps showing a copy while the drag
    // crosses the window.
    offerCopyOnly(event, editMode());
}

void comDokumentEigenschaften::dropEvent(QDropEvent* event) {
    if (editMode()) {
        QApplication::beep();
        event->ignore();
        return;
    }
    if (!event->mimeData()->hasUrls()) return;
    offerCopyOnly(event, false);
    // offerCopyOnly() ignores the event when the source allows no copy, and then no file is taken.
    if (!event->isAccepted()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Web addresses, folders and paths that lead to no file are passed over one by one, so the
        // usable files of a mixed drop still arrive.
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.isFile()) continue;
        addFile(info.absoluteFilePath(), originChosen);
    }
    updateButtons();
}

bool comDokumentEigenschaften::eventFilter(QObject* watched, QEvent* event) {
    // While the remark has the focus, OK is not the default button, so that Enter can make a new
    // line there.
    if (watched == fldCOMMENT && event->type() == QEvent::FocusIn) cmdOK->setDefault(false);
    if (watched == fldCOMMENT && event->type() == QEvent::FocusOut) cmdOK->setDefault(true);
    // The label gets its double click through this filter, which the constructor installs on each
    // child widget.
    if (watched == lblKATEGORIE && event->type() == QEvent::MouseButtonDblClick) {
        comReferenzdatenEditDokumenttypen();
        return true;
    }
    if (event->type() != QEvent::KeyPress || keyBelongsToPopup(watched))
        return comPropertyDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    int code = 0;
    int shift = 0;
    vbKeyEvent(key, code, shift);
    if (code == 65 && shift == 2) {
        selectAllText(QApplication::focusWidget());
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The picker's inner widgets receive the keys themselves, so its children are tested as well.
    if (widget && (widget == fldDATUM || fldDATUM->isAncestorOf(widget)) && (shift == 0 || shift == 4)) {
        int days = 0;
        // Code 191 sets today, 187 goes one day forward and 189 one day back. The key is swallowed
        // even when the step is refused, so its character does not land in the date.
        if (code == 191 || code == 187 || code == 189) {
            if (code == 191)
                fldDATUM->setDate(currentDate());
            else
                days = code == 187 ? 1 : -1;
            // A step goes from a day the user typed, never from the one shown over a refused typing.
            if (days != 0 && !saysPickerRefusal(fldDATUM, QStringLiteral("DATUM")))
                fldDATUM->setDate(fldDATUM->date().addDays(days));
            return true;
        }
    }
    if (watched == txtVorgabe) {
        // Enter is swallowed in the name field, so it cannot trigger the default button and store
        // the documents while the name is being typed.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
        const QString text = key->text();
        for (const QChar c : text)
            if (kRefusedInPrefix.contains(c)) return true;
    }
    if (watched == lvFilename && key->key() == Qt::Key_Delete) {
        // The key follows the button's state, so it does nothing in edit mode or without a
        // selection, and it is swallowed in either case.
        if (cmdDeleteFilename->isEnabled()) removeSelected();
        return true;
    }
    return comPropertyDialog::eventFilter(watched, event);
}

} // namespace kivra

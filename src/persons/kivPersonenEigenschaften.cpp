/*
 * Shows and stores one person's record on tabbed pages; key 0 stands for a person not yet stored.
 * constructor() takes the key and presets and runs Form_Load, which opens the row, binds the
 * controls to it and then fills them. The binder in m_edit compares and carries the bound values,
 * while m_fields does the same for the user-defined fields. saveData checks the input, stores the
 * row and takes it into edit again, so the sheet can stay open. Closing goes through closeEvent to
 * unloadSheet, which keeps list settings and window measures and releases the data.
 */
#include "persons/kivPersonenEigenschaften.h"

#include "binding/comFormDAORSBindController.h"
#include "binding/comZusatzfelderController.h"
#include "common/comApplication.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comKeyRules.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "common/comSetting.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "grids/comTDBGridLayout.h"
#include "grids/comTDBGridSelController.h"
#include "persons/prgPerson.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/ControlProperties.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/variant/comClock.h"
#include "shell_ui/comDialogForm.h"
#include "shell_ui/comFormResizeController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivra {

namespace {

// The settings section of the window placement. placeInArea reads with it and unloadSheet writes
// with it, so both must use the same text or a stored size is never found again.
const QString section = QStringLiteral("PersonenEigenschaften");

// Takes the bare method name; the class prefix and the parentheses are added here, so "Form_Load"
// is logged as "kivPersonenEigenschaften:Form_Load()".
void trace(const char* step) {
    writeTrace(QStringLiteral("kivPersonenEigenschaften:") + QLatin1String(step) + QStringLiteral("()"));
}

// The two tab pictures: a grey ring for a tab without data, a filled green dot for one with.
QIcon dataIcon(bool filled) {
    // The circle covers 3 to 13 of the 16 pixels, which leaves a transparent margin of 3 on each
    // side. The pen is drawn half outside that circle and still has room.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        painter.setBrush(QColor(0x2e, 0x9d, 0x3a));
        painter.setPen(QColor(0x1d, 0x6b, 0x27));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 1.5));
    }
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(pixmap);
}

// The key is stored as the tab's data and names the page wherever a tab has to be found again.
// Caption and tip are UTF-8 bytes and go through QString::fromUtf8; the & in a caption marks the
// tab's Alt letter.
struct TabInfo {
    const char* key;
    const char* caption;
    const char* tip;
};
// The order is fixed: element i describes tabControl[i], and the tab positions set in Form_Load
// are these indexes plus one. Family and documents must stay last, because a new person's sheet
// cuts tabs off the end and showTabs appends elements 3 and 4 again.
const TabInfo tabInfos[5] = {
    {"pageDaten", "&Eigenschaften", "Eigenschaften dieser Person"},
    {"pageZusatzfelder", "&Zusatzfelder", "Frei definierbare Zusatzfelder"},
    {"pageMemo", "&Memo", "Sonstige Eingaben"},
    {"pageFamilie", "&Familie", "Familie zu dieser Person"},
    {"pageDokumente", "&Dokumente", "Der Person zugeordnete Dokumente"},
};

QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Buttons are made through this helper so that each gets the form kit's Enter rule; one created
// directly would lack it.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    setEnterRule(b);
    return b;
}

QLabel* label(QWidget* parent, const QString& text) {
    return new QLabel(text, parent);
}

} // namespace

// Builds the controls without touching the database. The sheet holds no row until constructor()
// has run.
kivPersonenEigenschaften::kivPersonenEigenschaften(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kivPersonenEigenschaften"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Eigenschaften der Person"));
    buildControls();
}

kivPersonenEigenschaften::~kivPersonenEigenschaften() {
    // Deleted without closing (the program ends): the row and lists are released, nothing is
    // stored and no other window is told.
    releaseData();
}

// The order matters at both ends: the pages must exist before the tabs that show them, and the
// event filter is installed last because findChildren sees just the controls made so far. Controls
// added later, such as the user-defined fields, need the filter installed separately.
void kivPersonenEigenschaften::buildControls() {
    tbsProperties = new QTabBar(this);
    tbsProperties->setObjectName(QStringLiteral("tbsProperties"));
    // The empty picture comes first and the filled one second; updateDataFilled picks them by the
    // numbers 1 and 2.
    tbsProperties->setProperty(
        "imageList", QVariantList{QVariant::fromValue(dataIcon(false)), QVariant::fromValue(dataIcon(true))});
    pages = new QStackedWidget(this);
    tabControl[0] = buildPageDaten();
    tabControl[1] = buildPageZusatzfelder();
    tabControl[2] = new QWidget(this);
    fldMEMO = new QPlainTextEdit(tabControl[2]);
    fldMEMO->setObjectName(QStringLiteral("fldMEMO"));
    fldMEMO->setFrameShape(QFrame::NoFrame);
    auto* memoLayout = new QVBoxLayout(tabControl[2]);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    memoLayout->addWidget(fldMEMO);
    tabControl[3] = buildPageFamilie();
    tabControl[4] = buildPageDokumente();
    for (int i = 0; i < 5; ++i) {
        tabControl[i]->setObjectName(QStringLiteral("tabControl"));
        // All five pages share one object name and differ by this Index. The user-field controller
        // is given that name in Form_Load, so renaming the pages here means changing the call
        // there.
        tabControl[i]->setProperty("Index", i);
        pages->addWidget(tabControl[i]);
        const int tab = tbsProperties->addTab(QString::fromUtf8(tabInfos[i].caption));
        tbsProperties->setTabData(tab, QLatin1String(tabInfos[i].key));
        tbsProperties->setTabToolTip(tab, QString::fromUtf8(tabInfos[i].tip));
    }

    cmdKivra = button(this, "cmdKivra", QStringLiteral("&Stammbaum"));
    cmdOK = button(this, "cmdOK", QStringLiteral("OK"));
    cmdOK->setDefault(true);
    // The sheet is no dialog: the kit keeps OK its default, and OK takes Enter from a field
    // through the sheet's key rule (eventFilter).
    keepDefaultButton(this, cmdOK);
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Abbrechen"));
    cmdApply = button(this, "cmdApply", QStringLiteral("Ü&bernehmen"));
    cmdApply->setEnabled(false);

    picTDBGToolbar = new QWidget(this);
    picTDBGToolbar->setObjectName(QStringLiteral("picTDBGToolbar"));
    auto* toolbarLayout = new QHBoxLayout(picTDBGToolbar);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    toolbarLayout->setSpacing(2);
    const struct {
        int index;
        const char* caption;
        const char* tip;
    } tools[] = {{0, "M", "Markiert alle Datensätze."},
                 {1, "F", "Schaltet die Zeilenfarben aus bzw. wieder ein."},
                 {4, "D", "Druckt die markierten Datensätze."},
                 {6, "O", "Optimiert die Spaltenbreiten."}};
    // The array is indexed by the button's number, and the numbers have gaps: 0, 1, 4 and 6 are
    // filled below. The other elements stay null, so code that walks the array must test each one.
    for (auto& b : cmdTDBGrid1)
        b = nullptr;
    for (const auto& tool : tools) {
        auto* b = button(picTDBGToolbar, "cmdTDBGrid1", QLatin1String(tool.caption));
        b->setProperty("Index", tool.index);
        b->setToolTip(QString::fromUtf8(tool.tip));
        b->setFixedWidth(pixelsFromTwips(375));
        toolbarLayout->addWidget(b);
        cmdTDBGrid1[tool.index] = b;
        // The index is copied into the lambda, because the loop variable is gone by the time the
        // button is clicked.
        connect(b, &QPushButton::clicked, this, [this, i = tool.index] { toolbarButton(i); });
    }
    picTDBGToolbar->hide();
    cmdTDBGridSetup = button(this, "cmdTDBGridSetup", QStringLiteral("..."));
    cmdTDBGridSetup->setToolTip(QStringLiteral("Öffnet den Dialog für Listen-Einstellungen."));
    cmdTDBGridSetup->setFixedWidth(pixelsFromTwips(375));
    cmdTDBGridSetup->hide();

    m_formSizer = new QWidget(this);
    m_formSizer->setObjectName(QStringLiteral("FormSizer"));
    // A hidden measure of the sheet's unscaled size, the same 6000 by 6240 twips that
    // Form_Load_InitLook starts from. At 15 twips to the pixel that is 400 by 416 pixels. The
    // resize controller reads it, so the two pairs of numbers have to change together.
    m_formSizer->setGeometry(0, 0, pixelsFromTwips(6000), pixelsFromTwips(6240));
    m_formSizer->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdKivra);
    buttons->addStretch(1);
    buttons->addWidget(picTDBGToolbar);
    buttons->addWidget(cmdTDBGridSetup);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(tbsProperties);
    layout->addWidget(pages, 1);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    // Connected after the tabs were added: adding the first tab already changes the current index
    // and would run tabSwitch before the sheet is loaded. Form_Load_InitLook calls tabSwitch
    // itself to make up for the missed signal.
    connect(tbsProperties, &QTabBar::currentChanged, this, [this] { tabSwitch(); });
    focusPageOnTabLetter(tbsProperties, [this] { return pages->currentWidget(); });
    // The state of the apply button decides whether anything needs storing, so it is brought up to
    // date first. An unchanged sheet closes at once; a changed one closes after a successful
    // saveData and stays open when a check or the store refuses. m_closing tells closeEvent that
    // the question about discarding changes is not needed.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        updateApplyButton();
        if (!cmdApply->isEnabled() || saveData()) {
            m_closing = true;
            closeSheet();
        }
    });
    connect(cmdApply, &QPushButton::clicked, this, [this] { saveData(); });
    // m_closing stays false here, so closeEvent still asks before changes are dropped.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { closeSheet(); });
    connect(cmdKivra, &QPushButton::clicked, this, [this] { makeFamilyTree(); });
    connect(cmdTDBGridSetup, &QPushButton::clicked, this, [this] { listSettings(); });
    connectRules();

    // Key preview: the sheet sees every key of its controls first, except a popup's own
    // (keyBelongsToPopup).
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

QWidget* kivPersonenEigenschaften::buildPageDaten() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    int row = 0;
    // Puts a caption into column 0 and the controls side by side into column 1, then moves on to
    // the next row. How far a control grows is read from its size policy, so a factor has to be
    // set with stretch() before the control is handed over.
    const auto addRow = [&](const QString& caption, const QList<QWidget*>& controls) {
        grid->addWidget(label(page, caption), row, 0);
        auto* line = new QHBoxLayout;
        for (QWidget* control : controls)
            line->addWidget(control, control->sizePolicy().horizontalStretch());
        grid->addLayout(line, row, 1);
        ++row;
    };
    // Changes a copy of the policy and sets it back, as sizePolicy() returns a value. Returning
    // the widget lets the call stand inside the list passed to addRow.
    const auto stretch = [](QWidget* w, int factor) {
        QSizePolicy policy = w->sizePolicy();
        policy.setHorizontalStretch(factor);
        w->setSizePolicy(policy);
        return w;
    };
    fldSUCHCODE = lineEdit(page, "fldSUCHCODE");
    addRow(QStringLiteral("Suchbegriff"), {fldSUCHCODE});
    fldNAME = lineEdit(page, "fldNAME");
    fldVORNAME = lineEdit(page, "fldVORNAME");
    addRow(QStringLiteral("Name, Vorname"), {stretch(fldNAME, 1), stretch(fldVORNAME, 1)});
    fldZUSATZ = lineEdit(page, "fldZUSATZ");
    addRow(QStringLiteral("Zusatz (z.Hd)"), {fldZUSATZ});
    fldSTRASSE = lineEdit(page, "fldSTRASSE");
    addRow(QStringLiteral("Strasse/Postfach"), {fldSTRASSE});
    fldLAND = lineEdit(page, "fldLAND");
    fldLAND->setFixedWidth(pixelsFromTwips(600));
    fldPLZ = lineEdit(page, "fldPLZ");
    fldPLZ->setFixedWidth(pixelsFromTwips(900));
    fldWOHNORT = lineEdit(page, "fldWOHNORT");
    cmdSeekORT = button(page, "cmdSeekORT", QStringLiteral("..."));
    cmdSeekORT->setToolTip(QStringLiteral("Ort aus dem Ortsverzeichnis wählen"));
    cmdSeekORT->setFixedWidth(pixelsFromTwips(375));
    addRow(QStringLiteral("Land PLZ Ort"),
           {fldLAND, label(page, QStringLiteral("-")), fldPLZ, stretch(fldWOHNORT, 1), cmdSeekORT});
    fldWEBNAME = lineEdit(page, "fldWEBNAME");
    fldGESCHLECHT = new QComboBox(page);
    fldGESCHLECHT->setObjectName(QStringLiteral("fldGESCHLECHT"));
    setComboStyle(fldGESCHLECHT, 2);
    addRow(QStringLiteral("Kurzname"),
           {stretch(fldWEBNAME, 2), label(page, QStringLiteral("Geschlecht")), stretch(fldGESCHLECHT, 1)});
    fldGEBURTSTAG = new DatePicker(page);
    fldGEBURTSTAG->setObjectName(QStringLiteral("fldGEBURTSTAG"));
    fldTODESTAG = new DatePicker(page);
    fldTODESTAG->setObjectName(QStringLiteral("fldTODESTAG"));
    for (DatePicker* picker : {fldGEBURTSTAG, fldTODESTAG})
        picker->setCheckBox(true);
    // A refusal names the field as its label does.
    fldGEBURTSTAG->setCaption(QStringLiteral("Geburtstag"));
    fldTODESTAG->setCaption(QStringLiteral("Todestag"));
    addRow(QStringLiteral("Geburtstag"), {fldGEBURTSTAG, label(page, QStringLiteral("Todestag")), fldTODESTAG,
                                          stretch(new QWidget(page), 1)});
    fldBERUF = new QComboBox(page);
    fldBERUF->setObjectName(QStringLiteral("fldBERUF"));
    setComboStyle(fldBERUF, 0);
    addRow(QStringLiteral("Beruf"), {fldBERUF});
    fldTELEFON = lineEdit(page, "fldTELEFON");
    fldTELEFON2 = lineEdit(page, "fldTELEFON2");
    addRow(QStringLiteral("Telefon-Nr"), {stretch(fldTELEFON, 1), stretch(fldTELEFON2, 1)});
    fldEMAIL = lineEdit(page, "fldEMAIL");
    addRow(QStringLiteral("E-Mail-Adr"), {fldEMAIL});
    fldLINK = lineEdit(page, "fldLINK");
    addRow(QStringLiteral("Web-Adresse"), {fldLINK});
    fldVATER = lineEdit(page, "fldVATER");
    fldMUTTER = lineEdit(page, "fldMUTTER");
    // These two boxes show the parents' names and are not bound to the row. What is stored are the
    // keys in the hidden fldVKEY and fldMKEY; changing a name here alone would store nothing.
    fldVATER->setEnabled(false);
    fldMUTTER->setEnabled(false);
    cmdVKEYOpen = button(page, "cmdVKEYOpen", QStringLiteral("..."));
    cmdMKEYOpen = button(page, "cmdMKEYOpen", QStringLiteral("..."));
    for (QPushButton* b : {cmdVKEYOpen, cmdMKEYOpen})
        b->setFixedWidth(pixelsFromTwips(375));
    addRow(QStringLiteral("Vater / Mutter"),
           {stretch(fldVATER, 1), cmdVKEYOpen, stretch(fldMUTTER, 1), cmdMKEYOpen});
    fldQUELLE = lineEdit(page, "fldQUELLE");
    fldKIVRAUM = new CheckBox(page);
    fldKIVRAUM->setObjectName(QStringLiteral("fldKIVRAUM"));
    fldKIVRAUM->setText(QStringLiteral("Stammbaumseite"));
    addRow(QStringLiteral("Quellenangabe"), {stretch(fldQUELLE, 1), fldKIVRAUM});
    fldNOTIZ = new QComboBox(page);
    fldNOTIZ->setObjectName(QStringLiteral("fldNOTIZ"));
    setComboStyle(fldNOTIZ, 0);
    addRow(QStringLiteral("Kurz-Notiz"), {fldNOTIZ});
    // At this point row is the number of rows added. The empty row after the last one takes the
    // spare height, so the fields stay together at the top.
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* kivPersonenEigenschaften::buildPageZusatzfelder() {
    auto* page = new QWidget(this);
    labNoFields = new QLabel(page);
    labNoFields->setObjectName(QStringLiteral("labNoFields"));
    labNoFields->setWordWrap(true);
    // The hint is placed by hand and is not part of the page's layout, so showing or hiding it
    // moves nothing else.
    labNoFields->setGeometry(pixelsFromTwips(240), pixelsFromTwips(240), pixelsFromTwips(5400),
                             pixelsFromTwips(1200));
    lblKIVRATIEFE = new QLabel(QStringLiteral("Mindestanzahl Generationen"), page);
    lblKIVRATIEFE->setObjectName(QStringLiteral("lblKIVRATIEFE"));
    fldKIVRATIEFE = lineEdit(page, "fldKIVRATIEFE");
    lblKIVRATIEFE->setBuddy(fldKIVRATIEFE);
    auto* changedLabel = new QLabel(QStringLiteral("Letzte Änderung am Datensatz"), page);
    fldCHANGED = lineEdit(page, "fldCHANGED");
    fldCHANGED->setReadOnly(true);
    fldCHANGED->setEnabled(false);
    fldCHANGED->setAlignment(Qt::AlignCenter);
    fldVKEY = lineEdit(page, "fldVKEY");
    fldMKEY = lineEdit(page, "fldMKEY");
    // Never shown, yet bound to VKEY and MKEY: these boxes carry the parents' keys between the row
    // and the sheet. parentKeys reads them, and a new person's given parents are written into
    // them.
    for (QLineEdit* box : {fldVKEY, fldMKEY}) {
        box->setEnabled(false);
        box->hide();
    }
    // Hidden by default; the end of Form_Load shows label and field again under a setting or in
    // debug mode. The field is bound either way, so its value is still loaded.
    lblKIVRATIEFE->hide();
    fldKIVRATIEFE->hide();
    // The user-defined fields take the page from its top; these rows stay at the bottom.
    auto* bottom = new QWidget(page);
    bottom->setObjectName(QStringLiteral("pageZusatzfelderBottom"));
    auto* grid = new QGridLayout(bottom);
    grid->addWidget(lblKIVRATIEFE, 0, 0);
    grid->addWidget(fldKIVRATIEFE, 0, 1);
    grid->addWidget(changedLabel, 1, 0);
    grid->addWidget(fldCHANGED, 1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(bottom);
    return page;
}

// The values must be kept before Form_Load runs, since it chooses between editing and adding by
// the key. Both parents and the sex are presets for a new person; with a key other than 0 they do
// not enter the row.
void kivPersonenEigenschaften::constructor(qint32 k, qint32 nVater, qint32 nMutter, const QString& sSex) {
    key = k;
    m_nVater = nVater;
    m_nMutter = nMutter;
    m_sSex = sSex;
    Form_Load();
}

QList<qint32> kivPersonenEigenschaften::parentKeys() const {
    // The list has two elements, father first. An empty box or a text that is no key gives 0 in
    // its place, so with father 12 and no mother the result is 12, 0.
    return {keyFromText(fldVKEY->text()).value_or(0), keyFromText(fldMKEY->text()).value_or(0)};
}

// ---- loading ----

void kivPersonenEigenschaften::Form_Load() {
    trace("Form_Load");
    // Positions count from 1, as selectedTab returns them. They hold for a new person too,
    // although positions 4 and 5 do not exist until showTabs has run.
    m_memoTab = 3;
    m_familyTab = 4;
    m_documentsTab = 5;
    if (!Form_Load_InitVars()) {
        // With m_loaded false, closeEvent accepts without a question and unloadSheet does nothing,
        // so no settings are written from a sheet that was never filled.
        m_loaded = false;
        // Only a key without a row is "not there"; a database that cannot be read (its journal's
        // name taken by something no file of the user's, say) was said as it is.
        if (!m_loadFailed)
            showMessage(msgText(QStringLiteral("Die Person Nr. $0 ist nicht vorhanden!"), {key}),
                        msgInformation);
        return;
    }
    // The value lists must be open before Form_Load_InitFields hands them to the combo boxes, and
    // the bindings must exist before loadControls can fill anything.
    Form_Load_InitLook();
    Form_Load_InitComboBoxRS();
    Form_Load_InitFields();
    Form_Load_Init_DataGrids();
    try {
        if (key != 0) {
            setFamilieRS();
            setDokumenteRS();
            // A row that would not go into edit leaves the controls empty, a new one its defaults too.
            if (m_edit.isEditable()) m_edit.loadControls();
        } else {
            // Family and documents need a stored person. Removing from the end takes five tabs
            // down to three and keeps the positions of the first three; saveData brings the two
            // back once there is a key.
            while (tbsProperties->count() > 3)
                tbsProperties->removeTab(tbsProperties->count() - 1);
            // The controls first show the empty row (no dates, no sex), then the defaults.
            if (m_edit.isEditable()) {
                m_edit.loadControls();
                m_edit.binder().initFieldsWithDefault(globalDatabase, QStringLiteral("NeuePerson"));
                // Given parents and sex come after the defaults, so they win over a default for
                // the same field. A parent key of 0 or less leaves the default standing.
                if (m_nVater > 0) fldVKEY->setText(QString::number(m_nVater));
                if (m_nMutter > 0) fldMKEY->setText(QString::number(m_nMutter));
                if (!m_sSex.trimmed().isEmpty()) selectComboByText(fldGESCHLECHT, m_sSex, false, 0);
            }
        }
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:Form_Load"), currentFailure()));
    }
    // Run after both branches, because the names are looked up from the keys that loading or the
    // presets have just put into the boxes.
    showParentName(fldVKEY, fldVATER);
    showParentName(fldMKEY, fldMUTTER);

    m_fields = new comZusatzfelderController(this);
    connect(m_fields, &comZusatzfelderController::zusatzfeldChanged, this, [this] { updateApplyButton(); });
    try {
        m_fields->initialize(this, QStringLiteral("tabControl"), 1, 0, 16);
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:Form_Load"), currentFailure()));
    }
    updateZusatzfelderPerson();
    labNoFields->setText(
        QStringLiteral("Es wurden noch keine Zusatzfelder definiert!\n\nIm Menü \"Einstellungen\" "
                       "mit \"Zusatzfelder 'Person'\" können Sie sehr einfach bis zu 16 eigene "
                       "Felder definieren."));
    updateCaption();
    // Comes after the last filling of controls: the user fields report changes to
    // updateApplyButton, which could have enabled the button while they were being set up.
    cmdApply->setEnabled(false);
    if (getPropertyBool(QStringLiteral("Quandor"), false) || debugMode) {
        lblKIVRATIEFE->show();
        fldKIVRATIEFE->show();
    }
    markBerufUnchanged();
    markNotizUnchanged();
    // Lets the first showEvent report the tab and place the focus; later shows leave the focus
    // where the user had it.
    m_firstActivation = true;
    updateDataFilled();
    comSetLocals(this);
}

// Returns false in two different cases that the caller tells apart by m_loadFailed: set, the
// failure has been reported here; not set, the key has no row and Form_Load says so.
bool kivPersonenEigenschaften::Form_Load_InitVars() {
    trace("Form_Load_InitVars");
    // The sheet's commands run under their own failure handling: the session hands failures over.
    m_edit.raiseFailures();
    m_edit.editWithoutProbe();
    const QString statement = QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]=") + QString::number(key);
    try {
        if (key != 0)
            m_edit.openForEdit(mandantDatabase, statement, QStringLiteral("KEY"));
        else
            m_edit.openForAdd(mandantDatabase, statement, QStringLiteral("KEY"), dao::dbOpenDynaset);
    } catch (...) {
        const RuntimeError failure = currentFailure();
        // Three outcomes of a failed opening. No record set means the database could not be read,
        // which is reported. A record set at its end means the person does not exist, so the
        // session is cancelled quietly. With a row present the failure is just logged and loading
        // goes on, without edit.
        if (!m_edit.isOpen()) {
            reportFailure(QStringLiteral("kivPersonenEigenschaften:Form_Load_InitVars"));
            m_loadFailed = true;
            return false;
        }
        if (key != 0 && m_edit.recordset()->isEOF()) {
            m_edit.cancel();
            return false;
        }
        // A row that cannot be taken into edit: the sheet opens all the same, and a store says so.
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:Form_Load"), failure));
    }
    // The sizes of the two columns are read from the table and passed on as the limits for the
    // profession and note boxes, so this must run before Form_Load_InitFields.
    try {
        const dao::RecordsetPtr& rs = m_edit.recordset();
        m_berufMax = rs->Fields(QStringLiteral("BERUF")).Size();
        m_notizMax = rs->Fields(QStringLiteral("NOTIZ")).Size();
    } catch (...) {
        reportFailure(QStringLiteral("kivPersonenEigenschaften:Form_Load_InitVars"));
        m_loadFailed = true;
        return false;
    }
    return true;
}

void kivPersonenEigenschaften::Form_Load_InitLook() {
    trace("Form_Load_InitLook");
    picTDBGToolbar->raise();
    cmdTDBGridSetup->raise();
    // The user's form size grows the sheet as it grows every dialog: its fonts, its FormSizer and
    // its size. The scaled FormSizer is the least size, so a size stored at a smaller form size
    // does not shrink it back.
    resize(pixelsFromTwips(6000), pixelsFromTwips(6240));
    m_resizer = new comFormResizeController(this);
    m_resizer->loadInitialValues(this, m_formSizer, comOptScaleFactor(-1), true);
    setMinimumSize(int(m_resizer->minimumWidth()), int(m_resizer->minimumHeight()));
    // Wide enough for the five tabs side by side, as the sheet of a stored person shows them.
    QTabBar probe;
    // Font and icon size are copied after the resizer has scaled the sheet; taken earlier, the
    // probe would measure the unscaled tabs.
    probe.setFont(tbsProperties->font());
    probe.setIconSize(tbsProperties->iconSize());
    // Each probe tab gets a picture, while the real tabs have none yet at this point. Without it
    // the width would fall short as soon as updateDataFilled sets the pictures.
    for (const TabInfo& info : tabInfos)
        probe.addTab(dataIcon(false), QString::fromUtf8(info.caption));
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int wanted = probe.sizeHint().width() + margins.left() + margins.right();
    if (width() < wanted) resize(wanted, height());
    fitTabs();
    // Brings pages, default button and list buttons into line with the first tab, as no signal has
    // done so yet.
    tabSwitch();
}

// The stored placement is the sub-window's: it is read once the sheet stands in the window area.
void kivPersonenEigenschaften::placeInArea() {
    restoreFormPlacement(this, section, mainWindow());
    fitTabs();
    // Taken after fitTabs, so widening for the tabs counts as part of the placement. unloadSheet
    // hands this rectangle on for comparison, to tell the user's own resizing from the program's.
    m_placed = formWindow(this)->geometry();
}

// The tabs stand side by side, never behind scroll arrows: a stored width or tabs added later
// widen the window (or its sub-window) to them.
void kivPersonenEigenschaften::fitTabs() {
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    // The width still needed: with tabs of 430 pixels, margins of 9 on both sides and a sheet 400
    // wide, 48 are missing. Zero or less means the tabs fit, and the window is never made
    // narrower.
    const int missing = tbsProperties->sizeHint().width() + margins.left() + margins.right() - width();
    if (missing <= 0) return;
    QWidget* frame = formWindow(this);
    // Where the sheet stood as placed, the growth is the tabs', not the user's: it stays out of
    // the stored measures, and the next sheet opens at the size the user gave.
    const bool asPlaced = frame && !m_placed.isNull() && frame->geometry() == m_placed;
    // Inside a sub-window it is the frame that has to grow, as the frame sets the width of the
    // sheet within it. A maximized frame keeps its size.
    if (frame && frame != this && frame->isAncestorOf(this) && !frame->isMaximized())
        frame->resize(frame->width() + missing, frame->height());
    else
        resize(width() + missing, height());
    // Grown to the right, it stays inside the window area: its buttons stay in reach.
    keepFormInsideArea(this);
    if (asPlaced) m_placed = frame->geometry();
}

void kivPersonenEigenschaften::Form_Load_InitComboBoxRS() {
    trace("Form_Load_InitComboBoxRS");
    // Each list is opened under its own failure handling: one that cannot be read becomes null and
    // is logged, and the others are still opened. The lists come from the global database, the
    // person from mandantDatabase.
    const auto open = [](const QString& statement) -> dao::RecordsetPtr {
        try {
            return globalDatabase->OpenRecordset(statement, dao::dbOpenSnapshot);
        } catch (...) {
            writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:Form_Load_InitComboBoxRS"),
                                    currentFailure()));
            return nullptr;
        }
    };
    m_sexRS =
        open(QStringLiteral("SELECT KEY, VALUE FROM COMBOBOXSRC WHERE CATEGORY='Geschlecht' ORDER BY SORT"));
    m_berufRS = open(QStringLiteral("SELECT * FROM VORLAGEN WHERE ART='Beruf' ORDER BY VORLAGE"));
    m_notizRS = open(QStringLiteral("SELECT * FROM VORLAGEN WHERE ART='Notiz-P' ORDER BY VORLAGE"));
}

void kivPersonenEigenschaften::Form_Load_InitFields() {
    trace("Form_Load_InitFields");
    comFormDAORSBindController& bind = m_edit.binder();
    const dao::RecordsetPtr& rs = m_edit.recordset();
    const auto text = [&](QWidget* box, const char* column) {
        bind.addTextBox(box, rs, QLatin1String(column));
    };
    // One try covers all bindings, so a column that fails skips those after it and addingFinished
    // as well. The sheet then opens with the bindings made up to that point, and the log names the
    // failure.
    try {
        text(fldSUCHCODE, "SUCHCODE");
        text(fldNAME, "NAME");
        text(fldVORNAME, "VORNAME");
        text(fldZUSATZ, "ZUSATZ");
        text(fldSTRASSE, "STRASSE");
        text(fldLAND, "LAND");
        text(fldPLZ, "PLZ");
        text(fldWOHNORT, "WOHNORT");
        text(fldWEBNAME, "WEBNAME");
        // The sex list passes a KEY column beside the VALUE column. Profession and note pass no
        // key column, as their templates are plain texts, and give the column size as the last
        // argument.
        bind.addComboBox(fldGESCHLECHT, rs, QStringLiteral("GESCHLECHT"), m_sexRS, QStringLiteral("VALUE"),
                         QStringLiteral("KEY"), 0);
        bind.addDTPicker(fldGEBURTSTAG, rs, QStringLiteral("GEBURTSTAG"));
        bind.addDTPicker(fldTODESTAG, rs, QStringLiteral("TODESTAG"));
        bind.addComboBox(fldBERUF, rs, QStringLiteral("BERUF"), m_berufRS, QStringLiteral("VORLAGE"),
                         QString(), qint16(m_berufMax));
        text(fldTELEFON, "TELEFON");
        text(fldTELEFON2, "TELEFON2");
        text(fldEMAIL, "EMAIL");
        text(fldLINK, "LINK");
        text(fldVKEY, "VKEY");
        text(fldMKEY, "MKEY");
        text(fldQUELLE, "QUELLE");
        bind.addCheckBox(fldKIVRAUM, rs, QStringLiteral("KIVRAUM"));
        text(fldKIVRATIEFE, "KIVRATIEFE");
        bind.addComboBox(fldNOTIZ, rs, QStringLiteral("NOTIZ"), m_notizRS, QStringLiteral("VORLAGE"),
                         QString(), qint16(m_notizMax));
        text(fldCHANGED, "CHANGED");
        text(fldMEMO, "MEMO");
        // Marks the time in which the program, not the user, sets the boxes. The failure path
        // clears the flag too; left set, it would stay so for the rest of the sheet's life.
        m_settingBox = true;
        bind.addingFinished();
        m_settingBox = false;
    } catch (...) {
        m_settingBox = false;
        writeTrace(
            errorLogLine(QStringLiteral("kivPersonenEigenschaften:Form_Load_InitFields"), currentFailure()));
    }
}

void kivPersonenEigenschaften::showParentName(QLineEdit* keyBox, QLineEdit* nameBox) {
    // An empty key leaves the name box as it is and saves the query.
    if (keyBox->text().trimmed().isEmpty()) return;
    // A stored key that names no person (2.5) shows no other person's name.
    const std::optional<qint32> parent = keyFromText(keyBox->text().trimmed());
    if (!parent) return;
    // The lookup has an empty text as its default, so a key whose person is gone shows an empty
    // name.
    nameBox->setText(CStrErrorless(
        DLookUp(QStringLiteral("WEBNAME"),
                QStringLiteral("SELECT WEBNAME FROM PERSONEN WHERE [KEY]=") + QString::number(*parent),
                mandantDatabase, Variant(QString()))));
}

void kivPersonenEigenschaften::updateZusatzfelderPerson() {
    if (!m_fields || !m_edit.isOpen()) return;
    try {
        // The definitions come first, then the values: update() sets up the fields for persons,
        // and initFieldsWithSrcRS fills them from the open row. The search for "zctrl" controls
        // below relies on both being done.
        m_fields->update(QStringLiteral("Person"));
        m_fields->initFieldsWithSrcRS(*m_edit.recordset());
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:updateZusatzfelderPerson"),
                                currentFailure()));
    }
    // The hint shows only while no field is defined.
    bool anyField = false;
    for (QWidget* w : tabControl[1]->findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("zctrl"))) anyField = true;
    labNoFields->setVisible(!anyField);
    // These controls did not exist when buildControls installed the filter. Without it, Enter,
    // Escape and leaving the field would pass the sheet by. Running this again does no harm, as Qt
    // keeps one entry per filter object.
    for (QWidget* w : tabControl[1]->findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("zctrl"))) w->installEventFilter(this);
}

void kivPersonenEigenschaften::updateCaption() {
    if (key != 0) {
        const dao::RecordsetPtr& rs = m_edit.recordset();
        // The term comes from the row, not from the text box, so the title shows what is stored
        // and not what is being typed.
        const QString term = rs ? CStrErrorless(getDBValue(rs, QStringLiteral("SUCHCODE"))) : QString();
        // The number is padded to six digits: key 42 reads 000042, and a longer key is printed in
        // full.
        setWindowTitle(QStringLiteral("Eigenschaften der Person '") + term + QStringLiteral("' - Nr. ") +
                       QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0')));
    } else if (m_sSex == QLatin1String("Mann")) {
        setWindowTitle(QStringLiteral("Anlegen eines Sohnes"));
    } else if (m_sSex == QLatin1String("Frau")) {
        setWindowTitle(QStringLiteral("Anlegen einer Tochter"));
    } else {
        setWindowTitle(QStringLiteral("Anlegen einer neuen Person"));
    }
}

// ---- tabs ----

int kivPersonenEigenschaften::selectedTab() const {
    // Turns Qt's count from 0 into positions from 1. Without a current tab Qt gives -1, so the
    // result is 0, which matches no page.
    return tbsProperties->currentIndex() + 1;
}

void kivPersonenEigenschaften::selectTab(int position) {
    tbsProperties->setCurrentIndex(position - 1);
}

void kivPersonenEigenschaften::tabSwitch() {
    const int tab = selectedTab();
    if (tab >= 1 && tab <= 5) {
        // The page is shown before the others are switched off: the focus in the page left goes
        // into the page shown (Alt and the tab's letter), not to a control outside the pages.
        tabControl[tab - 1]->setEnabled(true);
        pages->setCurrentWidget(tabControl[tab - 1]);
        // Controls of a disabled page take no focus and no Alt letters, so letters used on several
        // pages do not compete.
        for (int i = 0; i < 5; ++i)
            if (i != tab - 1) tabControl[i]->setEnabled(false);
    }
    // On the memo page Enter belongs to the text. eventFilter asks isDefault() before it passes
    // Enter to OK, so this one line also switches that rule.
    cmdOK->setDefault(tab != m_memoTab);
    picTDBGToolbar->hide();
    if (tab == m_familyTab || tab == m_documentsTab) {
        cmdTDBGridSetup->show();
        const double scale = comOptScaleFactor(-1);
        comTDBGridLayout* layout = tab == m_familyTab ? m_family.layout.get() : m_documents.layout.get();
        // A list without a layout object counts as having its toolbar switched on.
        const bool toolbarOn = layout ? layout->GridIsSetting(QStringLiteral("Toolbar"), true) : true;
        // The toolbar needs room: the sheet must be wider than 7680 twips times the form size. At
        // a factor of 1.25 that is 9600 twips, or 640 pixels at 15 twips each. A factor of 0 or
        // less counts as 1. The width is tested when a tab is switched to.
        if (twipsFromPixels(width()) > 7680 * (scale > 0 ? scale : 1) && toolbarOn) picTDBGToolbar->show();
    } else {
        cmdTDBGridSetup->hide();
    }
    reportActiveTab();
}

// Tells the main menus which page is active as name and index from 0; the second tab gives
// "kivPersonenEigenschaften#1".
void kivPersonenEigenschaften::reportActiveTab() {
    callHook(hooks().updateMainMenus, "updateMainMenus",
             objectName() + QLatin1Char('#') + QString::number(selectedTab() - 1),
             static_cast<const QWidget*>(nullptr));
}

void kivPersonenEigenschaften::showTabs() {
    // Appends without looking at what is there, so it may run just once and with three tabs
    // present. saveData calls it solely when a new person has received a key.
    for (int i = 3; i < 5; ++i) {
        const int tab = tbsProperties->addTab(QString::fromUtf8(tabInfos[i].caption));
        tbsProperties->setTabData(tab, QLatin1String(tabInfos[i].key));
        tbsProperties->setTabToolTip(tab, QString::fromUtf8(tabInfos[i].tip));
    }
    fitTabs();
}

void kivPersonenEigenschaften::updateDataFilled() {
    // Picture 1 is the empty ring, 2 the filled dot. The memo is judged by the text in the box, so
    // text not yet stored counts as well.
    setTabImage(tbsProperties, m_memoTab, fldMEMO->toPlainText().isEmpty() ? 1 : 2);
    // A person not yet stored has no tabs at positions 4 and 5 to set a picture on.
    if (tbsProperties->count() <= 3) return;
    if (m_family.rs) setTabImage(tbsProperties, m_familyTab, m_family.model->rowCount() == 0 ? 1 : 2);
    if (m_documents.rs)
        setTabImage(tbsProperties, m_documentsTab, m_documents.model->rowCount() == 0 ? 1 : 2);
    // A picture makes its tab wider, so the window may have to grow again.
    fitTabs();
}

// ---- storing ----

void kivPersonenEigenschaften::updateApplyButton() {
    if (!m_edit.isOpen()) return;
    // Starts from "changed" and falls back to it when the comparison fails: a needless store is
    // the lesser harm, while a missed change would let OK close the sheet without storing.
    bool changed = true;
    try {
        changed =
            m_edit.binder().isDataChanged() || (m_fields && m_fields->isDataChanged(*m_edit.recordset()));
    } catch (...) {
        changed = true;
    }
    cmdApply->setEnabled(changed);
}

// All checks come before the first write, and each refusal returns false with the sheet still open
// and the input untouched. True means the row is stored and the sheet goes on with it; OK closes
// on that answer alone.
bool kivPersonenEigenschaften::saveData() {
    if (!m_edit.isOpen()) return false;
    // A date typed that did not read is said where it was typed; nothing is stored in its stead.
    if (const auto refused = m_edit.binder().refusedTyping()) {
        // The page of the picker is shown, the focus in it.
        for (int page = 0; page < 5; ++page) {
            if (!tabControl[page]->isAncestorOf(refused->control)) continue;
            // The tab is found by its key and not by the page number, since tabs can be removed
            // and added.
            for (int i = 0; i < tbsProperties->count(); ++i)
                if (tbsProperties->tabData(i).toString() == QLatin1String(tabInfos[page].key))
                    tbsProperties->setCurrentIndex(i);
        }
        // The focus is set after the tab was switched: tabSwitch has enabled the page by then, and
        // a control in a disabled page could not take it.
        refused->control->setFocus();
        showMessage(refused->words, msgExclamation);
        return false;
    }
    // The text is trimmed for this test, so a search term of blanks is refused like an empty one.
    if (IsEmptyOrNull(Variant(fldSUCHCODE->text().trimmed()))) {
        showMessage(QStringLiteral("Bitte geben Sie mindestens einen Suchbegriff für die Person ein!"),
                    msgCritical);
        return false;
    }
    if (key == 0) {
        // An empty first name is stored as no value, so such persons count as namesakes too.
        const QString firstName = fldVORNAME->text();
        const QString condition = firstName.isEmpty()
                                      ? QStringLiteral("([VORNAME]='' OR [VORNAME] Is Null)")
                                      : QStringLiteral("[VORNAME]=") + dao::sqlQuote(firstName);
        // Counts stored persons with the same name and first name, and is asked for new persons
        // alone; an existing person would find herself. Both texts go through sqlQuote, so a name
        // with an apostrophe does not break the statement.
        const qint32 found = DCount(QStringLiteral("SELECT * FROM PERSONEN WHERE [NAME]=") +
                                        dao::sqlQuote(fldNAME->text()) + QStringLiteral(" AND ") + condition,
                                    mandantDatabase);
        if (found != 0) {
            QString name = QLatin1Char('\'') + fldNAME->text();
            if (!firstName.trimmed().isEmpty()) name += QLatin1Char(' ') + firstName;
            name += QLatin1Char('\'');
            if (!askYesNo(
                    msgText(QStringLiteral("Es gibt bereits eine Person mit dem Namen $0! Sind Sie sicher, "
                                           "daß Sie die Person mit diesem Namen neu anlegen wollen?"),
                            {name}),
                    ansYes))
                return false;
        }
    }
    // A user field that cannot take what was typed is said before anything is stored, not
    // found while storing, where the person would be stored without it.
    if (m_fields) {
        if (const auto refused = m_fields->refusedInput(*m_edit.recordset())) {
            // The box the words are about is shown, the focus in it.
            for (int i = 0; i < tbsProperties->count(); ++i)
                if (tbsProperties->tabData(i).toString() == QLatin1String("pageZusatzfelder"))
                    tbsProperties->setCurrentIndex(i);
            refused->control->setFocus();
            showMessage(refused->words, msgExclamation);
            return false;
        }
    }
    // The box is bound to CHANGED, so the time has to be in it before the store carries the
    // controls into the row.
    fldCHANGED->setText(QLocale(QLocale::German, QLocale::Germany)
                            .toString(currentDateTime(), QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    valueListCheck(fldBERUF, autoBerufActive, m_berufTyped, QStringLiteral("Beruf"));
    valueListCheck(fldNOTIZ, autoNotizActive, m_notizTyped, QStringLiteral("Notiz-P"));
    // Kept now, because key receives its new value below and could no longer answer the question.
    const bool wasNew = key == 0;
    std::optional<qint32> stored;
    try {
        // The user fields are written into the same row by the callback, in the same store. A
        // failure there is caught inside and logged, so it does not undo the person's own data.
        stored = m_edit.store(QStringLiteral("saveData"), [this](dao::Recordset& rs) {
            if (!m_fields) return;
            try {
                m_fields->fillFieldsToSrcRS(rs);
            } catch (...) {
                writeTrace(
                    errorLogLine(QStringLiteral("kivPersonenEigenschaften:saveData"), currentFailure()));
            }
        });
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:saveData"), currentFailure()));
        comRecordEditSession::showSaveError();
        return false;
    }
    // Without a fresh key the session has said so.
    if (!stored) return false;
    try {
        // After adding a row, DAO stays on the record that was current before. Moving to the one
        // last modified makes the caption and the next edit work on the stored person; skipping it
        // would leave them on another row or none.
        m_edit.recordset()->setBookmark(m_edit.recordset()->LastModified());
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:saveData"), currentFailure()));
    }
    // A new person gets the key first, then the two tabs, then their lists. For an existing one
    // the family list alone is opened again.
    if (wasNew) {
        key = *stored;
        showTabs();
        setFamilieRS();
        setDokumenteRS();
    } else {
        setFamilieRS();
    }
    notifyKeyChanged(key);
    // Needs the row position set above, as the title reads the search term from the record set.
    updateCaption();
    // "Übernehmen" keeps the sheet open on the stored row: it goes on being edited.
    try {
        m_edit.editStoredRow();
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:saveData"), currentFailure()));
    }
    markBerufUnchanged();
    markNotizUnchanged();
    cmdApply->setEnabled(false);
    return true;
}

// ---- closing ----

void kivPersonenEigenschaften::closeSheet() {
    // Closes the window that holds the sheet, which may be a sub-window around it, so no empty
    // frame is left behind.
    formWindow(this)->close();
}

void kivPersonenEigenschaften::closeEvent(QCloseEvent* event) {
    if (!m_loaded) {
        event->accept();
        return;
    }
    // A true answer from the hook keeps the sheet open. After OK the question is skipped, as the
    // data has just been stored or was unchanged.
    if (!m_closing &&
        callHook(hooks().askDiscardChanges, "askDiscardChanges", false, static_cast<QWidget*>(this))) {
        event->ignore();
        return;
    }
    m_closing = false;
    unloadSheet();
    event->accept();
}

void kivPersonenEigenschaften::unloadSheet() {
    // The sheet is unloaded once at most; a second close must not write settings from lists
    // already released.
    if (m_unloaded || !m_loaded) return;
    m_unloaded = true;
    // Column widths and sorting are stored before releaseData, while the lists still have their
    // data and selection.
    for (GridList* list : {&m_family, &m_documents}) {
        if (list->layout) list->layout->saveColumnSize(list->prefix);
    }
    if (m_family.layout) {
        // Both lists' sort column and direction go through the family layout, told apart by the
        // names they are stored under.
        m_family.layout->GridSaveSetting(QStringLiteral("FamilienlisteSortCol"),
                                         QString::number(m_family.sortCol));
        m_family.layout->GridSaveSetting(QStringLiteral("FamilienlisteSortAsc"),
                                         Variant(m_family.sortAsc).toString());
        m_family.layout->GridSaveSetting(QStringLiteral("DokumenteSortCol"),
                                         QString::number(m_documents.sortCol));
        m_family.layout->GridSaveSetting(QStringLiteral("DokumenteSortAsc"),
                                         Variant(m_documents.sortAsc).toString());
    }
    releaseData();
    // Merely opened and closed (its form size and tabs grew it, not the user), the sheet keeps
    // the stored measures it read.
    if (isVisible() || formWindow(this) != this)
        saveChangedFormPosition(this, section, placementFlags, m_placed);
    // Gives the menus back to the main window, since the sheet they were set for is going away.
    callHook(hooks().updateMainMenus, "updateMainMenus", QStringLiteral("kivMain"),
             static_cast<const QWidget*>(this));
}

// Runs from unloadSheet and again from the destructor, so whatever is released here is also reset
// to null.
void kivPersonenEigenschaften::releaseData() {
    // What is not stored is discarded; a stored row is still in edit.
    m_edit.cancel();
    for (dao::RecordsetPtr* rs : {&m_sexRS, &m_berufRS, &m_notizRS, &m_family.rs, &m_documents.rs}) {
        dao::closeQuietly(*rs);
        rs->reset();
    }
    for (GridList* list : {&m_family, &m_documents}) {
        // The model may outlive this call, so it is cut off from the closed record set. The
        // selection object is first told to let go through its destructor() method and then
        // deleted, as it is held by a plain pointer.
        if (list->model) list->model->setRecordset(nullptr);
        if (list->selection) list->selection->destructor();
        delete list->selection;
        list->selection = nullptr;
    }
}

// ---- events ----

bool kivPersonenEigenschaften::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !keyBelongsToPopup(watched)) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // The tab strip's own keys are tried first; a key it handles reaches neither the rules
        // below nor the control.
        if (tabStripKeyDown(tbsProperties, keyEvent)) return true;
        const int k = keyEvent->key();
        // The form kit's Enter rule: a multi-line field and a list opening its rows keep Enter.
        const auto* control = qobject_cast<QWidget*>(watched);
        // Enter presses OK in two cases: OK is the default and the key comes from a control that
        // is no button and does not want Enter itself, or the focus is on OK. So Enter on
        // "Abbrechen" does not store, and on the memo page just the focused OK button reacts.
        if (isEnterKey(keyEvent) && ((cmdOK->isDefault() && qobject_cast<QPushButton*>(watched) == nullptr &&
                                      !takesEnterItself(control)) ||
                                     watched == cmdOK)) {
            pressAsClicked(cmdOK);
            return true;
        }
        // Escape counts without modifier keys and goes through the cancel button, so unsaved
        // changes are asked about as with a click.
        if (k == Qt::Key_Escape && keyEvent->modifiers() == Qt::NoModifier) {
            cmdCancel->click();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // The focus has already moved on: a question asked now would swallow that button's click.
        const QWidget* next = QApplication::focusWidget();
        // True when the mouse has moved the focus straight to a storing button. leftControl is
        // told so, because its check would otherwise interrupt the click that stores.
        const bool toStore = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason &&
                             next != nullptr && (next == cmdApply || next == cmdOK);
        if (auto* w = qobject_cast<QWidget*>(watched)) leftControl(w, toStore);
    } else if (event->type() == QEvent::MouseButtonPress &&
               (watched == tabControl[0] || watched == tabControl[1] || watched == tabControl[2] ||
                watched == tbsProperties)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A right click on a page's free area or on the tab strip opens the edit menu. The event
        // is not consumed, so the widget still gets it.
        if (mouse->button() == Qt::RightButton)
            callHook(hooks().showEditPopup, "showEditPopup", static_cast<QWidget*>(this),
                     static_cast<const QMouseEvent*>(mouse));
    }
    return QWidget::eventFilter(watched, event);
}

void kivPersonenEigenschaften::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        callHook(hooks().showEditPopup, "showEditPopup", static_cast<QWidget*>(this),
                 static_cast<const QMouseEvent*>(event));
    QWidget::mousePressEvent(event);
}

void kivPersonenEigenschaften::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstActivation) {
        // Cleared before the work, so a show event caused by it would not start over.
        m_firstActivation = false;
        trace("Form_Activate");
        reportActiveTab();
        fldNAME->setFocus();
    }
}

void kivPersonenEigenschaften::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event arrives when the window gains and when it loses activation; isActiveWindow() keeps
    // the gain. After unloading, the menus belong to the main window and must not be claimed
    // again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_loaded && !m_unloaded) {
        trace("Form_Activate");
        reportActiveTab();
    }
}

void kivPersonenEigenschaften::resizeEvent(QResizeEvent* event) {
    trace("Form_Resize");
    QWidget::resizeEvent(event);
    // Resize events also arrive before Form_Load_InitLook has created the resizer; until then the
    // layout alone places the controls.
    if (m_resizer) m_resizer->resizeForm(this);
}

} // namespace kivra

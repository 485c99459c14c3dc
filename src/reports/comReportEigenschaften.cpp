/*
 * Edits one row of REPORTS, stored or new, in a window with a page for name, files and filter and
 * a page for the text styles of HTML reports. constructor hands over key and category before the
 * window loads; key 0 means a new definition throughout. loadDefinition opens the row, binds the
 * controls to its fields and only then fills them, since filling works through the bindings. The
 * validate methods bring typed values into the stored form when a field is left, and the second
 * page comes and goes with the template's ending. confirm checks the required fields and stores
 * the row.
 */
#include "reports/comReportEigenschaften.h"

#include "binding/comFormDAORSBindController.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comFunctions.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "common/comSystemError.h"
#include "grids/comGridDialogParts.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Recordset.h"
#include "reports/comReport.h"
#include "shell_ui/comPictureHandling.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivra {

namespace {

// The order matters: the position here is the index in cbFILTER, and loadDefinition preselects
// index 1, the temporary report, for a new definition without a table.
const QString kSaveModes[3] = {QStringLiteral("Den erstellten Bericht immer als Dokument speichern."),
                               QStringLiteral("Bericht temporär erstellen und wieder löschen."),
                               QStringLiteral("Beim Erstellen fragen, ob speichern oder nicht.")};

template <typename W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// RRGGBB as the screen colour; a text that is no hexadecimal number is black.
QColor colourOfText(const QString& text) {
    bool ok = false;
    // FF8000 becomes red 255, green 128, blue 0. Empty text does not parse either and is black as
    // well.
    const uint value = text.toUInt(&ok, 16);
    if (!ok) return QColor(0, 0, 0);
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Without a background the box keeps the one it has; only the text colour changes.
void setBoxColours(QLineEdit* box, const QColor& text, const QColor* background) {
    QPalette p = box->palette();
    p.setColor(QPalette::Text, text);
    if (background) p.setColor(QPalette::Base, *background);
    box->setPalette(p);
}

QString sameFolder(const QString& folder) {
    return QDir::cleanPath(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

} // namespace

comReportEigenschaften::comReportEigenschaften(QWidget* parent)
    : comPropertyDialog(parent, QStringLiteral("comReportEigenschaften"), QStringLiteral("Load"),
                        QStringLiteral("Farbe:2 - 7515 x 4470")) {
    setWindowTitle(QStringLiteral("Bericht-Eigenschaften..."));
    // Every command of this window reports its own failures (guarded), the row's among them.
    edit().raiseFailures();

    tbsOptions = named(new QTabBar(this), QStringLiteral("tbsOptions"));
    tbsOptions->setExpanding(false);
    tbsOptions->setTabData(tbsOptions->addTab(QStringLiteral("Eigenschaften")), QStringLiteral("pageData"));
    tbsOptions->setTabData(tbsOptions->addTab(QStringLiteral("Einstellungen")), QStringLiteral("pageSetup"));
    for (int i = 0; i < 2; ++i)
        tabControl[i] = named(new QWidget(this), QStringLiteral("tabControl(%1)").arg(i));

    // Panel 0: the definition itself.
    auto* data = new QGridLayout(tabControl[0]);
    fldAUSWAHL = named(new QLineEdit(tabControl[0]), QStringLiteral("fldAUSWAHL"));
    fldQUELLE = named(new QLineEdit(tabControl[0]), QStringLiteral("fldQUELLE"));
    fldZIEL = named(new QLineEdit(tabControl[0]), QStringLiteral("fldZIEL"));
    cmdSelectQuelle = makeButton(
        "cmdSelectQuelle", QStringLiteral("..."), 0,
        [this] { guarded("cmdSelectQuelle_Click", [this] { selectTemplate(); }); }, Role::Plain, 0);
    cmdSelectQuelle->setToolTip(QStringLiteral("Berichtvorlage wählen"));
    cmdOpenQuelle = makeButton(
        "cmdOpenQuelle", QString(), 0, [this] { guarded("cmdOpenQuelle_Click", [this] { openTemplate(); }); },
        Role::Plain, 0);
    cmdOpenQuelle->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    cmdOpenQuelle->setToolTip(QStringLiteral("Berichtvorlage zum Bearbeiten öffnen"));
    lblFilter[0] =
        named(new QLabel(QStringLiteral("Hier kann eine Filterbedingung ausgewählt oder frei eingegeben "
                                        "werden. Dann werden nicht alle Datensätze gedruckt sondern nur "
                                        "die dem Filter entsprechende."),
                         tabControl[0]),
              QStringLiteral("lblFilter(0)"));
    lblFilter[1] =
        named(new QLabel(QStringLiteral("Die Syntax einer frei eingegebenen Filterbedingung entspricht der "
                                        "WHERE-Klausel einer SQL-Abfrage."),
                         tabControl[0]),
              QStringLiteral("lblFilter(1)"));
    for (QLabel* l : lblFilter)
        l->setWordWrap(true);
    cbFILTER = named(new QComboBox(tabControl[0]), QStringLiteral("cbFILTER"));
    setTypedTextCombo(cbFILTER);
    data->addWidget(new QLabel(QStringLiteral("Bezeichnung"), tabControl[0]), 0, 0);
    data->addWidget(fldAUSWAHL, 0, 1, 1, 3);
    data->addWidget(new QLabel(QStringLiteral("Vorlagedatei"), tabControl[0]), 1, 0);
    data->addWidget(fldQUELLE, 1, 1);
    data->addWidget(cmdSelectQuelle, 1, 2);
    data->addWidget(cmdOpenQuelle, 1, 3);
    data->addWidget(new QLabel(QStringLiteral("Berichtdatei"), tabControl[0]), 2, 0);
    data->addWidget(fldZIEL, 2, 1, 1, 3);
    data->addWidget(lblFilter[0], 3, 0, 1, 4);
    data->addWidget(lblFilter[1], 4, 0, 1, 4);
    data->addWidget(cbFILTER, 5, 0, 1, 4);
    data->setRowStretch(6, 1);
    data->setColumnMinimumWidth(1, designPixels(4200));

    // Panel 1: the five text styles of HTML reports.
    auto* setup = new QGridLayout(tabControl[1]);
    fldFont = named(new QLineEdit(tabControl[1]), QStringLiteral("fldFont"));
    setup->addWidget(new QLabel(QStringLiteral("Schriftart"), tabControl[1]), 0, 0);
    setup->addWidget(fldFont, 0, 1, 1, 5);
    const QString heads[5] = {QStringLiteral("Bericht"), QStringLiteral("Titel"), QStringLiteral("Schrift 3"),
                              QStringLiteral("Schrift 4"), QStringLiteral("Schrift 5")};
    const QString rows[5] = {QStringLiteral("Schriftgröße"), QStringLiteral("Schrifttyp"),
                             QStringLiteral("Ausrichtung"), QStringLiteral("Schriftfarbe"),
                             QStringLiteral("Hintergrund")};
    for (int r = 0; r < 5; ++r)
        setup->addWidget(new QLabel(rows[r], tabControl[1]), r + 2, 0);
    // Index i stands for the same text style in all five arrays, and is also the column it is
    // shown in, after the labels in column 0.
    for (int i = 0; i < 5; ++i) {
        setup->addWidget(new QLabel(heads[i], tabControl[1]), 1, i + 1);
        fldSize[i] = named(new QLineEdit(tabControl[1]), QStringLiteral("fldSize(%1)").arg(i));
        fldWeight[i] = named(new QComboBox(tabControl[1]), QStringLiteral("fldWeight(%1)").arg(i));
        fldAlign[i] = named(new QComboBox(tabControl[1]), QStringLiteral("fldAlign(%1)").arg(i));
        fldColor[i] = named(new QLineEdit(tabControl[1]), QStringLiteral("fldColor(%1)").arg(i));
        fldBack[i] = named(new QLineEdit(tabControl[1]), QStringLiteral("fldBack(%1)").arg(i));
        setup->addWidget(fldSize[i], 2, i + 1);
        setup->addWidget(fldWeight[i], 3, i + 1);
        setup->addWidget(fldAlign[i], 4, i + 1);
        setup->addWidget(fldColor[i], 5, i + 1);
        setup->addWidget(fldBack[i], 6, i + 1);
        // A line edit has no signal for a double-click, so the two colour boxes pass their events
        // through eventFilter, which opens the colour dialog.
        fldColor[i]->installEventFilter(this);
        fldBack[i]->installEventFilter(this);
        // editingFinished comes when the field is left or Enter is pressed. The handlers rewrite
        // the text with setText, which does not emit it again, so they do not call themselves.
        connect(fldSize[i], &QLineEdit::editingFinished, this,
                [this, i] { guarded("fldSize_Validate", [this, i] { validateSize(i); }); });
        connect(fldColor[i], &QLineEdit::editingFinished, this,
                [this, i] { guarded("fldColor_Validate", [this, i] { validateColor(i); }); });
        connect(fldBack[i], &QLineEdit::editingFinished, this,
                [this, i] { guarded("fldBack_Validate", [this, i] { validateBack(i); }); });
        for (QComboBox* box : {fldWeight[i], fldAlign[i]})
            connect(box, &QComboBox::activated, this, [this, box] { validateList(box); });
    }
    setup->setRowStretch(7, 1);

    makeOkCancel(
        cmdOK, cmdCancel, 0, [this] { guarded("cmdOK_Click", [this] { confirm(); }); }, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions);
    auto* pages = new QGridLayout;
    // Both pages lie in the same cell, one on top of the other; showSelectedPanel has to keep one
    // of them hidden.
    for (QWidget* page : tabControl)
        pages->addWidget(page, 0, 0);
    layout->addLayout(pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    // Connected after the tabs were added, so building the window does not trigger it;
    // loadDefinition sets the first state by its own call.
    connect(tbsOptions, &QTabBar::currentChanged, this, [this] { showSelectedPanel(); });
    connect(fldQUELLE, &QLineEdit::editingFinished, this,
            [this] { guarded("fldQUELLE_Validate", [this] { templateLeft(); }); });
}

comReportEigenschaften::~comReportEigenschaften() {
    // The list sources go before the row they fill; the session drops a change OK did not store.
    dao::closeQuietly(m_weights);
    dao::closeQuietly(m_aligns);
}

// Shows whatever a command throws and lets the window go on. As edit() was told to raise its
// failures, errors of the row arrive here too and get one message.
template <typename Command> void comReportEigenschaften::guarded(const char* routine, Command command) {
    try {
        command();
    } catch (...) {
        showReportFailure(QStringLiteral("comReportEigenschaften.") + QString::fromLatin1(routine));
    }
}

// The category counts for a new definition only: it finds the table, makes up the first name and
// is written to the row by confirm. A stored definition already has its own.
void comReportEigenschaften::constructor(qint32 l_repkey, const QString& l_category) {
    m_repkey = l_repkey;
    m_category = l_category;
}

void comReportEigenschaften::formLoad() {
    guarded("Form_Load", [this] { loadDefinition(); });
}

// Prepares the window for a stored or a new definition. m_table is settled first in both cases,
// because its being empty decides whether cbFILTER offers filters or the ways to save the report.
void comReportEigenschaften::loadDefinition() {
    styleGridTabStrip(tbsOptions);
    showSelectedPanel();
    if (!globalDatabase) throw RuntimeException(runtimeError(91));

    QString caption;
    if (m_repkey != 0) {
        caption = msgText(QStringLiteral("Bericht bearbeiten..."));
        edit().openForEdit(globalDatabase,
                           QStringLiteral("SELECT * FROM REPORTS WHERE [REPKEY]=") +
                               QString::number(m_repkey),
                           QStringLiteral("REPKEY"));
        const dao::RecordsetPtr& rs = edit().recordset();
        // When the row no longer exists there is nothing to read and m_table stays empty.
        if (!rs->isEOF()) m_table = CStrErrorless(rs->value(QStringLiteral("TABELLE")));
        // A row that cannot be edited can still be looked at, but not stored.
        if (!edit().isEditable()) cmdOK->setEnabled(false);
        // Delivered definitions keep the template and output they came with.
        if (m_repkey < 999) {
            fldQUELLE->setEnabled(false);
            fldZIEL->setEnabled(false);
            cmdSelectQuelle->setEnabled(false);
        }
    } else {
        caption = msgText(QStringLiteral("Neuer Bericht..."));
        edit().openForAdd(globalDatabase, QStringLiteral("REPORTS"), QStringLiteral("REPKEY"));
        // The new row takes its table from the relation of its category. A category without one
        // gives Null, which leaves m_table empty.
        const Variant table = DLookUp(QStringLiteral("TABELLE1"),
                                      QStringLiteral("SELECT TABELLE1 FROM RELATIONEN WHERE [CATEGORY]=") +
                                          dao::sqlQuote(m_category),
                                      globalDatabase, Variant::null());
        m_table = CStrErrorless(table);
        // No control is bound to TABELLE, so it is put into the row directly.
        if (edit().isEditable()) edit().recordset()->setValue(QStringLiteral("TABELLE"), table);
        // There is no template to open yet; selectTemplate enables the button once a file is
        // chosen.
        cmdOpenQuelle->setEnabled(false);
    }
    setWindowTitle(edit().caption(caption));

    // Has to come before loadControls and initFieldsWithDefault, which work on the controls bound
    // here.
    bindControls();
    const bool withoutTable = IsEmptyOrNull(m_table);
    if (m_repkey != 0) {
        edit().loadControls();
        // The name of a copy is selected whole, so that the first key typed replaces it.
        if (fldAUSWAHL->text().contains(QLatin1String("Kopie"))) fldAUSWAHL->selectAll();
        if (withoutTable) setSaveModeLabels();
        // Comes after loadControls, because the fill keeps the text it finds in the box, here the
        // filter stored with the definition.
        fillReportFilterList();
    } else {
        fldAUSWAHL->setText(QStringLiteral("Neuer Bericht \"") + m_category + QStringLiteral("\""));
        fldAUSWAHL->selectAll();
        edit().binder().initFieldsWithDefault(globalDatabase, QStringLiteral("NeuerBericht"));
        // Closes the gaps the defaults left: an empty size becomes 8pt, a list without a choice
        // takes its first entry, an empty text colour becomes 000000 and an empty background
        // FFFFFF. Run before the defaults, it would be working on fields not yet filled.
        for (int i = 0; i < 5; ++i) {
            validateSize(i);
            validateList(fldWeight[i]);
            validateList(fldAlign[i]);
            validateColor(i);
            validateBack(i);
        }
        cbFILTER->setEditText(QString());
        if (withoutTable) {
            setSaveModeLabels();
            fillReportFilterList();
            cbFILTER->setCurrentIndex(1);
        }
    }
    // Loading a stored definition puts the colours into the boxes as text only; this makes them
    // visible.
    for (int i = 0; i < 5; ++i)
        paintPreview(i);
    // Waits until the template name is in its field, since the name decides whether the second tab
    // stays.
    updateSettingsTab();
    m_unsaved = true;
    fldAUSWAHL->setFocus();
}

// Connects each control with its field in the open row. The two list recordsets are members
// because each serves five combo boxes and has to stay open as long as they do; the destructor
// closes them.
void comReportEigenschaften::bindControls() {
    m_weights = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT KEY, VALUE FROM COMBOBOXSRC WHERE CATEGORY='Fontweight' ORDER BY SORT"),
        dao::dbOpenSnapshot);
    m_aligns = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT KEY, VALUE FROM COMBOBOXSRC WHERE CATEGORY='Textalign' ORDER BY SORT"),
        dao::dbOpenSnapshot);
    const dao::RecordsetPtr& rs = edit().recordset();
    comFormDAORSBindController& ctl = edit().binder();
    ctl.addTextBox(fldAUSWAHL, rs, QStringLiteral("NAME"));
    ctl.addTextBox(fldQUELLE, rs, QStringLiteral("INFILE"));
    ctl.addTextBox(fldZIEL, rs, QStringLiteral("OUTFILE"));
    ctl.addTextBox(fldFont, rs, QStringLiteral("FONT"));
    // The controls count from 0 and the fields from 1: fldSize[0] belongs to FONTSIZE1 and
    // fldSize[4] to FONTSIZE5. The loops below follow the same rule.
    for (int i = 0; i < 5; ++i)
        ctl.addTextBox(fldSize[i], rs, QStringLiteral("FONTSIZE%1").arg(i + 1));
    for (int i = 0; i < 5; ++i)
        ctl.addComboBox(fldWeight[i], rs, QStringLiteral("FONTWEIGHT%1").arg(i + 1), m_weights,
                        QStringLiteral("VALUE"), QStringLiteral("KEY"), 0);
    for (int i = 0; i < 5; ++i)
        ctl.addComboBox(fldAlign[i], rs, QStringLiteral("TEXTALIGN%1").arg(i + 1), m_aligns,
                        QStringLiteral("VALUE"), QStringLiteral("KEY"), 0);
    for (int i = 0; i < 5; ++i)
        ctl.addTextBox(fldColor[i], rs, QStringLiteral("FONTCOLOR%1").arg(i + 1));
    for (int i = 0; i < 5; ++i)
        ctl.addTextBox(fldBack[i], rs, QStringLiteral("BGCOLOR%1").arg(i + 1));
    // Bound without a list source: its entries depend on the table and are added by
    // fillReportFilterList.
    ctl.addComboBox(cbFILTER, rs, QStringLiteral("FILTER"), nullptr, QString(), QString(), 0);
    ctl.addingFinished();
}

// With the settings tab removed the current index is 0, so the second page is hidden without a
// case of its own.
void comReportEigenschaften::showSelectedPanel() {
    for (int n = 0; n < 2; ++n) {
        const bool selected = n == tbsOptions->currentIndex();
        tabControl[n]->setVisible(selected);
        tabControl[n]->setEnabled(selected);
    }
}

// Compares what the template needs with the number of tabs, so repeated calls change nothing.
// Liste.HTT counts as HTML, Liste.dot does not. Taking the tab away hides the page only: its
// controls stay bound to the row, and their values are back when the tab returns.
void comReportEigenschaften::updateSettingsTab() {
    const bool html = fldQUELLE->text().right(4).toLower() == QLatin1String(".htt");
    if (html && tbsOptions->count() == 1) {
        const int tab = tbsOptions->insertTab(1, QStringLiteral("Einstellungen"));
        tbsOptions->setTabData(tab, QStringLiteral("pageEinstellungen"));
        tbsOptions->setTabToolTip(tab, QStringLiteral("Einstellungen zu HTML-Berichten"));
    } else if (!html && tbsOptions->count() > 1) {
        tbsOptions->removeTab(1);
    }
    showSelectedPanel();
}

// Rebuilds the entries without losing what the user typed or the row held. The text is saved first
// because clear removes it.
void comReportEigenschaften::fillReportFilterList() {
    const QString text = cbFILTER->currentText();
    cbFILTER->clear();
    const QString& table = m_table;
    if (IsEmptyOrNull(table)) {
        for (const QString& mode : kSaveModes)
            cbFILTER->addItem(mode);
    } else {
        dao::RecordsetPtr filters =
            globalDatabase->OpenRecordset(QStringLiteral("SELECT AUSWAHL FROM FILTER WHERE [tablename]=") +
                                              dao::sqlQuote(table) + QStringLiteral(" ORDER BY AUSWAHL"),
                                          dao::dbOpenSnapshot);
        // The heading entry appears only when at least one filter follows it.
        if (!filters->isEOF()) cbFILTER->addItem(QStringLiteral("[Filterliste]"));
        for (; !filters->isEOF(); filters->MoveNext())
            cbFILTER->addItem(QStringLiteral("Filter: ") +
                              CStrErrorless(filters->value(QStringLiteral("AUSWAHL"))));
        filters->Close();
    }
    // Adding the first entry to an empty box may select it, so the selection is taken back. The
    // text comes last, because selecting -1 empties the edit field.
    cbFILTER->setCurrentIndex(-1);
    cbFILTER->setEditText(text);
}

// Without a table there is nothing to filter, and the same box carries the choice of how the
// report is saved; the two labels are changed to match.
void comReportEigenschaften::setSaveModeLabels() {
    lblFilter[0]->setText(
        QStringLiteral("Hier können Sie festlegen, ob der erstellte Bericht gespeichert und als "
                       "Dokument abgelegt werden soll oder nicht."));
    lblFilter[1]->setText(QStringLiteral("\r\nWählen Sie dazu aus den vorgegebenen Möglichkeiten:"));
}

QString comReportEigenschaften::templateFolder() const {
    return getFolderSetting(QStringLiteral("Berichte"), QStringLiteral("Berichtvorlagen"), false);
}

// Lets the user choose a template file. The dialog starts where the present template lies, or in
// the template folder when its name has no path. Cancelling gives an empty name and changes
// nothing.
void comReportEigenschaften::selectTemplate() {
    const QString folder = templateFolder();
    const QString current = fldQUELLE->text();
    QString startFolder = folder;
    QString startName;
    if (!IsEmptyOrNull(current)) {
        const QString own = GetFolder(current);
        if (!own.isEmpty()) startFolder = own;
        startName = GetFileName(current);
    }
    QStringList filters;
    for (const char* kind : {"*.htt", "*.dot", "*.xlt", "*.lst", "*.txt"})
        filters << getFileFilter(QString::fromLatin1(kind));
    const QString chosen =
        FileOpen(filters.join(QLatin1Char('|')), QStringLiteral("Berichtvorlage wählen..."), startFolder,
                 startName, this, true);
    if (chosen.isEmpty()) return;
    // A template from the template folder is kept by its name alone, which openTemplate completes
    // with the folder set at that time. With the folder C:\Vorlagen, C:/vorlagen/liste.htt is kept
    // as liste.htt; a file from elsewhere keeps its full path.
    const bool inFolder = sameFolder(GetFolder(chosen)).compare(sameFolder(folder), Qt::CaseInsensitive) == 0;
    fldQUELLE->setText(inFolder ? fileNameOfPath(chosen) : chosen);
    // A newly chosen template replaces the output name even if one was typed, unlike templateLeft,
    // which fills an empty field only.
    fldZIEL->setText(reportOutputName(fldQUELLE->text()));
    cmdOpenQuelle->setEnabled(true);
    // setText does not emit editingFinished, so templateLeft does not run and the tab has to be
    // brought up to date here.
    updateSettingsTab();
}

// Proposes an output name for a typed template, but leaves a name that is already there.
void comReportEigenschaften::templateLeft() {
    if (fldZIEL->text().isEmpty() && !fldQUELLE->text().isEmpty())
        fldZIEL->setText(reportOutputName(fldQUELLE->text()));
    updateSettingsTab();
}

// Opens the template for editing. A name without a dot is taken as an HTML template and gets its
// ending in the field too, so liste becomes liste.htt.
void comReportEigenschaften::openTemplate() {
    if (fldQUELLE->text().isEmpty()) return;
    if (!fldQUELLE->text().contains(QLatin1Char('.')))
        fldQUELLE->setText(fldQUELLE->text() + QStringLiteral(".htt"));
    const QString name = fldQUELLE->text();
    const QString path = isFullPath(name) ? name : templateFolder() + QLatin1Char('/') + name;
    // Only an HTML template starts from the empty one; any other kind stays missing, and the
    // opening says so.
    if (!FileExists(path) && path.right(4).toLower() == QLatin1String(".htt")) {
        // A failed copy is logged and not raised, so that openDocument is still reached and deals
        // with the missing file itself.
        try {
            FileCopy(expandPlaceholders(QStringLiteral("[Programmordner]\\Vorlagen")) +
                         QStringLiteral("/neuer bericht.htt"),
                     path);
        } catch (...) {
            writeLog(errorLogLine(QStringLiteral("comReportEigenschaften.cmdOpenQuelle"), currentFailure()));
        }
    }
    openDocument(path);
}

// Gives a size without a unit the unit pt: 12 becomes 12pt and 10,5 becomes 10.5pt. A text ending
// in pt or px, in either case, is left as typed, so 14PX stays.
void comReportEigenschaften::validateSize(int i) {
    const QString text = fldSize[i]->text();
    const QString unit = text.right(2).toLower();
    if (unit == QLatin1String("pt") || unit == QLatin1String("px")) return;
    if (text.isEmpty()) {
        fldSize[i]->setText(QStringLiteral("8pt"));
        return;
    }
    // A size typed as the user writes numbers ("10,5") is that size, never cut at its decimal
    // mark; anything else is read as before, from its leading digits. The size goes into a style
    // sheet, so it is written with a point.
    const std::optional<double> typed = numberFromTypedText(text);
    fldSize[i]->setText(QString::number(typed ? *typed : Val(text)) + QStringLiteral("pt"));
}

// Makes sure a style has a value: with nothing chosen the first entry by SORT is taken. An empty
// list is left alone.
void comReportEigenschaften::validateList(QComboBox* box) {
    if (box->currentIndex() < 0 && box->count() > 0) box->setCurrentIndex(0);
}

// Makes the text exactly six characters by putting zeros in front and keeping the last six: ff
// becomes 0000FF, which is blue, and #ff8000 becomes FF8000. Characters that are not hexadecimal
// are kept, and the preview shows them as black.
void comReportEigenschaften::validateColor(int i) {
    fldColor[i]->setText((QStringLiteral("000000") + fldColor[i]->text().toUpper()).right(6));
    paintPreview(i);
}

// Pads with F where validateColor pads with 0, so an empty field is white and not black: 80
// becomes FFFF80.
void comReportEigenschaften::validateBack(int i) {
    fldBack[i]->setText((QStringLiteral("FFFFFF") + fldBack[i]->text().toUpper()).right(6));
    paintPreview(i);
}

// The background box shows both colours together, the colour box only its own. Each depends on the
// text colour, so a change to either field repaints both.
void comReportEigenschaften::paintPreview(int i) {
    const QColor text = colourOfText(fldColor[i]->text());
    const QColor back = colourOfText(fldBack[i]->text());
    setBoxColours(fldColor[i], text, nullptr);
    setBoxColours(fldBack[i], text, &back);
}

void comReportEigenschaften::pickColour(int i, bool background) {
    QLineEdit* box = background ? fldBack[i] : fldColor[i];
    const QColor current = colourOfText(box->text());
    // The colour dialog counts with red in the lowest byte, the reverse of the RRGGBB text. FF8000
    // is passed as 255 + 128 * 256 + 0 * 65536 = 33023, and the result is taken apart in the same
    // order.
    const double chosen =
        ShowColorDlg(current.red() + current.green() * 256.0 + current.blue() * 65536.0, this);
    // A negative result means no colour was chosen; the field stays as it is.
    if (chosen < 0) return;
    const auto value = static_cast<quint32>(chosen);
    const QColor colour(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    // Two digits for each part, with a leading zero where needed: red 10, green 0, blue 255 give
    // 0A00FF. Without the zero the parts would shift and the text would name another colour.
    box->setText(QStringLiteral("%1%2%3")
                     .arg(colour.red(), 2, 16, QLatin1Char('0'))
                     .arg(colour.green(), 2, 16, QLatin1Char('0'))
                     .arg(colour.blue(), 2, 16, QLatin1Char('0'))
                     .toUpper());
    paintPreview(i);
}

// Name, template and output file are required; an empty filter is allowed.
void comReportEigenschaften::confirm() {
    if (fldAUSWAHL->text().isEmpty() || fldQUELLE->text().isEmpty() || fldZIEL->text().isEmpty()) {
        showMessage(
            QStringLiteral("Bitte geben Sie mindestens eine Bezeichnung sowie Vorlage- und Berichtdatei zu "
                           "dieser Bericht-Definition ein!"),
            msgCritical);
        return;
    }
    m_unsaved = false;
    // CATEGORY has no control either, so the callback writes it, for a new row only. If the row
    // could not be stored the window stays open with the input.
    if (!edit().store(QStringLiteral("cmdOK_Click"), [this](dao::Recordset& rs) {
            if (m_repkey == 0) rs.setValue(QStringLiteral("CATEGORY"), Variant(m_category));
        }))
        return;
    accept();
}

void comReportEigenschaften::keyPressEvent(QKeyEvent* event) {
    // The tab strip is asked first; a key it uses does not reach the base class.
    if (tabStripKeyDown(tbsOptions, event)) return;
    comPropertyDialog::keyPressEvent(event);
}

bool comReportEigenschaften::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < 5; ++i) {
            if (watched == fldColor[i] || watched == fldBack[i]) {
                const bool background = watched == fldBack[i];
                guarded("fldColor_DblClick", [this, i, background] { pickColour(i, background); });
                // The double-click is used up here, so the line edit does not select a word as it
                // otherwise would.
                return true;
            }
        }
    }
    return comPropertyDialog::eventFilter(watched, event);
}

} // namespace kivra

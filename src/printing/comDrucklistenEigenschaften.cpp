/*
 * Edits one print list: its name, a main and a sub table with the chosen fields and sort orders, a
 * printer definition and a filter. The caller hands over key and category first; formLoad then
 * opens the record for editing or adding, binds the controls and fills the lists. The choices
 * build on one another: the category decides the main tables, the main table decides the sub
 * tables and filters, and each table decides its fields and sort columns. A flag mutes the table
 * combos' handlers during loading. On OK, the field groups, which are not bound to columns, are
 * written in the store callback.
 */
#include "printing/comDrucklistenEigenschaften.h"

#include "binding/comFormDAORSBindController.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comKeyRules.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "grids/comGridDialogParts.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "printing/comDrucklistenFelder.h"
#include "printing/comPrinterDef.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivra {

namespace {

// Returns the widget it names, so that creating, naming and assigning fit into one expression.
template <typename T> T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// A table box offers the only tables a list can print; a sort order or filter may be typed and
// is taken as text, which never joins the list.
enum class Entries { Fixed, Typed };

// Both kinds stay usable through their text: the dialog reads currentText() and writes
// setEditText() on table, sort and filter combos alike.
QComboBox* makeCombo(QWidget* parent, const QString& name, Entries entries) {
    auto* combo = named(new QComboBox(parent), name);
    if (entries == Entries::Fixed)
        setClosedListCombo(combo);
    else
        setTypedTextCombo(combo);
    combo->setMinimumWidth(designPixels(1800));
    return combo;
}

// A table combo with its sort combo in one line.
QHBoxLayout* tableRow(QWidget* page, const QString& caption, QComboBox* table, QComboBox* sort) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, page));
    row->addWidget(table, 1);
    row->addSpacing(designPixels(240));
    row->addWidget(new QLabel(QStringLiteral("sortiert nach"), page));
    row->addWidget(sort, 1);
    return row;
}

// The names of the data folder's tables, exactly as the database spells them.
QStringList mandantTables() {
    // Stays empty without an open data folder; fillTableChoice then offers no table except, for
    // the sub table, BEZIEHUNGEN.
    QStringList names;
    if (!mandantDatabase) return names;
    for (const dao::TableDef& def : mandantDatabase->TableDefs())
        names.append(def.Name());
    return names;
}

// The columns of a table of the data folder; none when it lacks the table (a typed name).
QStringList tableColumns(const QString& table) {
    QStringList names;
    // The lookup by name fails for a table that does not exist, and the empty handler turns that
    // into an empty list. Callers therefore need no check of their own before asking for columns.
    try {
        if (!mandantDatabase) return names;
        const dao::TableDef def = mandantDatabase->TableDefs(table);
        for (const dao::Field& f : def.fields())
            names.append(f.Name());
    } catch (...) {
        // Looked up among the definitions only: a name the data folder lacks offers nothing.
    }
    return names;
}

// A group's chosen fields with their headings and sizes; a group without fields keeps no table.
void storeFields(dao::Recordset& rs, const comDrucklistenFeldgruppe* group, const QString& n) {
    // n is the number at the end of the column names: with "1" the group goes to felder1, header1
    // and format1, and without columns TABELLE1 becomes null. The three texts belong together,
    // since formLoad hands the same three back to the group's load.
    rs.setValue(QStringLiteral("felder") + n, Variant(group->storedFields()));
    rs.setValue(QStringLiteral("header") + n, Variant(group->storedHeadings()));
    rs.setValue(QStringLiteral("format") + n, Variant(group->storedSizes()));
    if (group->columnCount() == 0) rs.setValue(QStringLiteral("TABELLE") + n, Variant::null());
}

} // namespace

// Builds the controls only; no data is read until formLoad. The order matters: the pages create
// the combos that the connections below use, and the event filter goes on last, when the child
// widgets exist.
comDrucklistenEigenschaften::comDrucklistenEigenschaften(QWidget* parent)
    : comPropertyDialog(parent, QStringLiteral("comDrucklistenEigenschaften"), QStringLiteral("Load"),
                        QStringLiteral("Farbe:2")) {

    auto* layout = new QVBoxLayout(this);
    // Ties the window to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    tbsOptions = named(new QTabBar(this), QStringLiteral("tbsOptions"));
    tbsOptions->addTab(QStringLiteral("&Eigenschaften"));
    tbsOptions->setTabData(0, QStringLiteral("pageData"));
    tbsOptions->addTab(QStringLiteral("&Filterbedingung"));
    tbsOptions->setTabData(1, QStringLiteral("pageFilter"));
    layout->addWidget(tbsOptions);
    // The page is looked up when the letter is pressed, not now: tabControl is still empty here.
    // value() gives a null pointer for an index without a page, where operator[] would not be
    // allowed.
    focusPageOnTabLetter(tbsOptions, [this] { return tabControl.value(tbsOptions->currentIndex()); });

    auto* pages = new QWidget(this);
    auto* pageLayout = new QGridLayout(pages);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The position in tabControl equals the tab's index, so page 0 belongs to "Eigenschaften" and
    // page 1 to "Filterbedingung". Another tab needs another page here.
    for (int i = 0; i < 2; ++i) {
        auto* page = named(new QWidget(pages), QStringLiteral("tabControl(%1)").arg(i));
        // A hidden page keeps its place, so the window does not change its size with the tab.
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
        tabControl.append(page);
        // Every page at the place of the first.
        pageLayout->addWidget(page, 0, 0);
    }
    buildDataPage(tabControl[0]);
    buildFilterPage(tabControl[1]);
    layout->addWidget(pages);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    makeOkCancel(cmdOK, cmdCancel, 1200, [this] { confirm(); });
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(tbsOptions, &QTabBar::currentChanged, this, [this] { showPage(); });
    // Index -1 means that no entry is current, as after the list is emptied, and is no choice.
    // m_filling keeps formLoad's own selections from running the handler, which would clear the
    // chosen fields.
    connect(cbTabelle, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !m_filling) tabelleChosen();
    });
    connect(cbTabelle2, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !m_filling) tabelle2Chosen();
    });
    // Emptying the text by hand is caught when the box is left. The handlers act only on an empty
    // text, because a chosen entry is already handled by currentIndexChanged. lineEdit() exists
    // only on an editable combo, so the table combos must stay editable.
    connect(cbTabelle->lineEdit(), &QLineEdit::editingFinished, this,
            &comDrucklistenEigenschaften::tabelleLeft);
    connect(cbTabelle2->lineEdit(), &QLineEdit::editingFinished, this,
            &comDrucklistenEigenschaften::tabelle2Left);

    // The window sees every key before its controls: Alt with an arrow, Home or End turns the pages.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // The first tab became current when it was added, before currentChanged was connected, so the
    // matching page has to be shown by hand.
    showPage();
}

// Grid rows are shared out by hand: name in 0, main table in 1, its fields from 2, sub table in 4,
// its fields from 5, printer button in 7. A field group thus has two rows before the next line
// begins.
void comDrucklistenEigenschaften::buildDataPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    fldAUSWAHL = named(new QLineEdit(page), QStringLiteral("fldAUSWAHL"));
    chkSummen = named(new QCheckBox(QStringLiteral("Mit Summenzeile"), page), QStringLiteral("chkSummen"));
    auto* nameLabel = new QLabel(QStringLiteral("Bezeichnung"), page);
    nameLabel->setBuddy(fldAUSWAHL);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(fldAUSWAHL, 1);
    nameRow->addWidget(chkSummen);
    grid->addLayout(nameRow, 0, 0, 1, 5);

    cbTabelle = makeCombo(page, QStringLiteral("cbTabelle"), Entries::Fixed);
    cbSortiert = makeCombo(page, QStringLiteral("cbSortiert"), Entries::Typed);
    grid->addLayout(tableRow(page, QStringLiteral("Haupttabelle"), cbTabelle, cbSortiert), 1, 0, 1, 5);
    // The group receives a function instead of a text, so it gets the table that is current when
    // it asks, not the empty one of this moment.
    felder1 = new comDrucklistenFeldgruppe(page, false, [this] { return cbTabelle->currentText(); });
    felder1->placeInto(grid, 2);

    cbTabelle2 = makeCombo(page, QStringLiteral("cbTabelle2"), Entries::Fixed);
    cbSortiert2 = makeCombo(page, QStringLiteral("cbSortiert2"), Entries::Typed);
    grid->addLayout(tableRow(page, QStringLiteral("Untertabelle"), cbTabelle2, cbSortiert2), 4, 0, 1, 5);
    felder2 = new comDrucklistenFeldgruppe(page, true, [this] { return cbTabelle2->currentText(); });
    felder2->placeInto(grid, 5);

    cmdDrucker = makeButton(
        "cmdDrucker", QStringLiteral("&Druckerdefinition..."), 0, [this] { chooseDrucker(); }, Role::Plain,
        0);
    grid->addWidget(cmdDrucker, 7, 0, 1, 2, Qt::AlignLeft);
    // Never shown: it holds the number of the printer definition as text, so that the ordinary
    // text box binding can load and store it and chooseDrucker can read and replace it.
    fldPrintDef = named(new QLineEdit(page), QStringLiteral("fldPrintDef"));
    fldPrintDef->hide();
}

void comDrucklistenEigenschaften::buildFilterPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    for (const QString& text :
         {QStringLiteral("Hier kann eine Filterbedingung ausgewählt oder frei eingegeben werden. Dann werden "
                         "nicht alle Datensätze gedruckt sondern nur die dem Filter entsprechende."),
          QStringLiteral("Die Syntax einer frei eingegebenen Filterbedingung entspricht der WHERE-Klausel "
                         "einer SQL-Abfrage.")}) {
        auto* label = new QLabel(text, page);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    cbFILTER = makeCombo(page, QStringLiteral("cbFILTER"), Entries::Typed);
    layout->addWidget(cbFILTER);
    // Takes the spare height, so the texts and the combo stay at the top of a page that is as tall
    // as its larger neighbour.
    layout->addStretch();
}

comDrucklistenEigenschaften::~comDrucklistenEigenschaften() = default;

// Has to run before formLoad, which picks the record by the key and the offered tables by the
// category. Key 0 stands for a new list.
void comDrucklistenEigenschaften::constructor(qint32 l_lstkey, const QString& l_category) {
    m_lstkey = l_lstkey;
    m_category = l_category;
}

// Steps build on each other: open the record, bind the controls to it, fill the combos, then put
// the stored values in. Moving a fill behind the values would wipe the chosen fields and sort
// orders.
void comDrucklistenEigenschaften::formLoad() {
    styleGridTabStrip(tbsOptions);
    tbsOptions->setCurrentIndex(0);
    showPage();

    if (m_lstkey != 0)
        edit().openForEdit(globalDatabase,
                           QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE [LSTKEY]=") +
                               QString::number(m_lstkey),
                           QStringLiteral("LSTKEY"));
    else
        edit().openForAdd(globalDatabase, QStringLiteral("DRUCKLISTEN"), QStringLiteral("LSTKEY"));
    // A record that cannot be edited is still displayed, but confirm() cannot be reached through
    // the OK button.
    if (!edit().isEditable()) cmdOK->setEnabled(false);
    setWindowTitle(edit().caption(m_lstkey != 0 ? QStringLiteral("Druckliste bearbeiten...")
                                                : QStringLiteral("Neue Druckliste...")));

    bindControls();
    // From here to the reset below, combo changes come from the program. The lists are filled by
    // explicit calls in a fixed order instead of through the handlers.
    m_filling = true;
    if (m_lstkey != 0) {
        const dao::RecordsetPtr& rs = edit().recordset();
        if (rs && !rs->isEOF()) edit().loadControls();
        // Selects the whole name when it contains "Kopie", so that typing replaces it at once.
        if (fldAUSWAHL->text().contains(QStringLiteral("Kopie"))) fldAUSWAHL->selectAll();
        // Read from the record and not from the combo, because filling the list may change the
        // combo's text.
        const QString tabelle1 = storedText(QStringLiteral("TABELLE1"));
        fillTabelleCombo(tabelle1);
        // Needs the main table already selected, since the query for the sub tables reads
        // cbTabelle's current text.
        if (!tabelle1.isEmpty()) fillTabelle2Combo(storedText(QStringLiteral("TABELLE2")));
        // Empties the chosen fields of both groups and the main sort text, so it must come before
        // the stored fields are loaded and the two sort orders are set.
        refreshFieldLists();
        if (rs && !rs->isEOF()) {
            // Stored field texts that cannot be loaded are logged, and the dialog still opens with
            // the rest of the record.
            try {
                felder1->load(rs->value(QStringLiteral("felder1")), rs->value(QStringLiteral("header1")),
                              rs->value(QStringLiteral("format1")));
                felder2->load(rs->value(QStringLiteral("felder2")), rs->value(QStringLiteral("header2")),
                              rs->value(QStringLiteral("format2")));
            } catch (...) {
                writeLog(errorLogLine(QStringLiteral("comDrucklistenEigenschaften.Load"), currentFailure()));
            }
        }
        cbSortiert->setEditText(storedText(QStringLiteral("ORDER1")));
        cbSortiert2->setEditText(storedText(QStringLiteral("ORDER2")));
    } else {
        // Without a main table there is nothing to fill the field, sub table and filter lists
        // from; they follow once the user chooses one.
        fillTabelleCombo(QString());
        fldAUSWAHL->setText(QStringLiteral("Neue Druckliste \"") + m_category + QLatin1Char('"'));
        fldAUSWAHL->selectAll();
        chkSummen->setChecked(true);
        fldPrintDef->setText(QStringLiteral("1"));
        cbFILTER->setEditText(QString());
    }
    m_filling = false;
    fldAUSWAHL->setFocus();
    m_notStored = true;
    m_loaded = true;
}

// Pairs controls with columns of the open record; without an open record it does nothing. The
// chosen fields and CATEGORY are missing here because confirm() writes them itself.
void comDrucklistenEigenschaften::bindControls() {
    if (!edit().isOpen()) return;
    const dao::RecordsetPtr& rs = edit().recordset();
    comFormDAORSBindController& ctl = edit().binder();
    try {
        ctl.addTextBox(fldAUSWAHL, rs, QStringLiteral("NAME"));
        ctl.addCheckBox(chkSummen, rs, QStringLiteral("SUMMEN"));
        // The table, sort and filter combos have no list source: the dialog fills their lists.
        ctl.addComboBox(cbTabelle, rs, QStringLiteral("TABELLE1"), nullptr, QString(), QString(), 0);
        ctl.addComboBox(cbSortiert, rs, QStringLiteral("ORDER1"), nullptr, QString(), QString(), 0);
        ctl.addComboBox(cbTabelle2, rs, QStringLiteral("TABELLE2"), nullptr, QString(), QString(), 0);
        ctl.addComboBox(cbSortiert2, rs, QStringLiteral("ORDER2"), nullptr, QString(), QString(), 0);
        ctl.addTextBox(fldPrintDef, rs, QStringLiteral("PRINTDEF"));
        ctl.addComboBox(cbFILTER, rs, QStringLiteral("FILTER"), nullptr, QString(), QString(), 0);
        ctl.addingFinished();
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comDrucklistenEigenschaften.bind"), currentFailure()));
    }
}

// Reads a column of the open record and gives an empty text for a missing record, a null pointer
// or a failed read. While a record is being added the recordset may stand at its end and still
// hold values, hence the check of EditMode.
QString comDrucklistenEigenschaften::storedText(const QString& column) const {
    const dao::RecordsetPtr& rs = edit().recordset();
    if (!rs) return QString();
    try {
        if (rs->isEOF() && rs->EditMode() != dao::dbEditAdd) return QString();
        return CStrErrorless(rs->value(column));
    } catch (...) {
        return QString();
    }
}

void comDrucklistenEigenschaften::showPage() {
    showGridTabPage(tbsOptions, tabControl);
}

// Fills a table combo from the first column of the statement, keeping only names that also exist
// in the data folder, compared with exact case. withRelations additionally lets BEZIEHUNGEN
// through, which is backed by a query instead of a table. text is the entry to select afterwards.
void comDrucklistenEigenschaften::fillTableChoice(QComboBox* combo, const QString& statement,
                                                  bool withRelations, const QString& text) {
    dao::RecordsetPtr rs;
    QStringList names;
    try {
        if (!globalDatabase) return;
        rs = globalDatabase->OpenRecordset(statement, dao::dbOpenDynaset);
        if (rs->isEOF()) {
            dao::closeQuietly(rs);
            return;
        }
        // Fetched once before the loop, so the table definitions are not walked again for each
        // row.
        const QStringList tables = mandantTables();
        for (; !rs->isEOF(); rs->MoveNext()) {
            const QString name = CStrErrorless(rs->Fields(0).Value());
            if ((withRelations && name == QLatin1String("BEZIEHUNGEN")) ||
                (!name.isEmpty() && tables.contains(name)))
                names.append(name);
        }
    } catch (...) {
        writeLog(
            errorLogLine(QStringLiteral("comDrucklistenEigenschaften.fillTabelleCombo"), currentFailure()));
    }
    dao::closeQuietly(rs);
    setChoiceList(combo, sortedChoices(names));
    if (text.isEmpty()) {
        combo->setEditText(QString());
        return;
    }
    // Selecting an entry reports an index change. Outside formLoad this runs the combo's handler,
    // which is how tabelleChosen gets the sub table's fields filled.
    const int found = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) combo->setCurrentIndex(found);
}

// The condition on [select] matches the one in fillFieldList: a table without query text could be
// chosen but would offer no fields.
void comDrucklistenEigenschaften::fillTabelleCombo(const QString& text) {
    fillTableChoice(cbTabelle,
                    QStringLiteral("SELECT DISTINCT TABELLE1 FROM RELATIONEN WHERE CATEGORY=") +
                        dao::sqlQuote(m_category) + QStringLiteral(" AND [select] <> ''"),
                    false, text);
}

// Limits the sub tables to those related to the current main table, so it has to be called again
// after the main table changes.
void comDrucklistenEigenschaften::fillTabelle2Combo(const QString& text) {
    fillTableChoice(cbTabelle2,
                    QStringLiteral("SELECT DISTINCT TABELLE2 FROM RELATIONEN WHERE CATEGORY=") +
                        dao::sqlQuote(m_category) + QStringLiteral(" AND TABELLE1 = ") +
                        dao::sqlQuote(cbTabelle->currentText()),
                    true, text);
}

// Rebuilds the main table's available fields and sort columns. It first empties both, together
// with the chosen fields and the sort text, so an empty table name leaves everything cleared. A
// caller that wants to keep stored fields must load them afterwards.
void comDrucklistenEigenschaften::fillFieldList() {
    felder1->clearAvailable();
    setChoiceList(cbSortiert, {});
    cbSortiert->setEditText(QString());
    felder1->clearChosen();
    const QString table = cbTabelle->currentText();
    if (table.isEmpty()) return;
    dao::RecordsetPtr relation;
    dao::RecordsetPtr fields;
    QStringList available;
    try {
        // Thrown so that a missing database takes the same way as a failed query: into the log,
        // with an empty field list.
        if (!globalDatabase || !mandantDatabase) throw RuntimeException(runtimeError(91));
        relation =
            globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM RELATIONEN WHERE [category]=") +
                                              dao::sqlQuote(m_category) + QStringLiteral(" AND [tabelle1]=") +
                                              dao::sqlQuote(table) + QStringLiteral(" AND [select] <> ''"),
                                          dao::dbOpenDynaset);
        // Only the first matching row is used, even if the category holds several rows for this
        // table.
        if (!relation->isEOF()) {
            const QString from = CStrErrorless(relation->value(QStringLiteral("From"))).trimmed();
            const QString where = CStrErrorless(relation->value(QStringLiteral("where"))).trimmed();
            // The delivered query text runs as it is, but only as one read-only query; the table
            // name, which matched a delivered row, stands in it only when the row names no source.
            QString statement = QStringLiteral("SELECT ") +
                                CStrErrorless(relation->value(QStringLiteral("Select"))) +
                                QStringLiteral(" FROM ") + (from.isEmpty() ? sqlName(table) : from);
            // With Select "A, B", From "T" and where "A > 0" the result is SELECT A, B FROM T
            // WHERE A > 0; an empty where leaves out the last part.
            if (!where.isEmpty()) statement += QStringLiteral(" WHERE ") + where;
            fields = mandantDatabase->OpenRecordset(statement, dao::dbOpenSnapshot,
                                                    dao::dbReadOnly | dao::dbOnlyQuery);
            // Only the column names are taken, so a query that returns no rows still offers its
            // fields.
            for (int i = 0; i < fields->FieldCount(); ++i)
                available.append(fields->Fields(i).Name());
        }
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comDrucklistenEigenschaften.fillFieldList"), currentFailure()));
    }
    // Reached after a failure too, when one or both recordsets may never have been opened.
    dao::closeQuietly(fields);
    dao::closeQuietly(relation);
    felder1->lstFieldList->addItems(sortedChoices(available));
    // The sort choices are the table's own columns, while the field list above holds the columns
    // of the delivered query; the two can differ.
    setChoiceList(cbSortiert, sortedChoices(tableColumns(table)));
}

// Counterpart for the sub table, without a query text from RELATIONEN: fields and sort choices are
// the same list, the table's columns. An empty table name or a closed data folder leaves the lists
// empty.
void comDrucklistenEigenschaften::fillFieldList2() {
    felder2->clearAvailable();
    setChoiceList(cbSortiert2, {});
    felder2->clearChosen();
    const QString table = cbTabelle2->currentText();
    if (table.isEmpty() || !mandantDatabase) return;
    QStringList columns;
    if (table != QLatin1String("BEZIEHUNGEN")) {
        columns = tableColumns(table);
    } else {
        // BEZIEHUNGEN is not looked up as a table; the application's hook supplies a query whose
        // columns are offered. An empty statement opens nothing and leaves the lists empty.
        const QString statement =
            callHook(hooks().relationSQL, "relationSQL", QString(), QStringLiteral("Beziehungen"), 1);
        dao::RecordsetPtr rs;
        try {
            if (!statement.isEmpty()) {
                rs = mandantDatabase->OpenRecordset(statement, dao::dbOpenSnapshot,
                                                    dao::dbReadOnly | dao::dbOnlyQuery);
                for (int i = 0; i < rs->FieldCount(); ++i)
                    columns.append(rs->Fields(i).Name());
            }
        } catch (...) {
            writeLog(
                errorLogLine(QStringLiteral("comDrucklistenEigenschaften.fillFieldList2"), currentFailure()));
        }
        dao::closeQuietly(rs);
    }
    columns = sortedChoices(columns);
    felder2->lstFieldList->addItems(columns);
    setChoiceList(cbSortiert2, columns);
}

// Offers the filters saved for the main table. With filters A and B the list reads
// "[Filterliste]", "Filter: A", "Filter: B"; without filters it is empty. The database does the
// sorting, so the general entry keeps its place at the top.
void comDrucklistenEigenschaften::fillFilterList() {
    setChoiceList(cbFILTER, {});
    const QString table = cbTabelle->currentText();
    if (table.isEmpty() || !globalDatabase) return;
    dao::RecordsetPtr rs;
    QStringList choices;
    try {
        rs = globalDatabase->OpenRecordset(QStringLiteral("SELECT AUSWAHL FROM FILTER WHERE [tablename]=") +
                                               dao::sqlQuote(table) + QStringLiteral(" ORDER BY AUSWAHL"),
                                           dao::dbOpenDynaset);
        if (!rs->isEOF()) choices.append(QStringLiteral("[Filterliste]"));
        for (; !rs->isEOF(); rs->MoveNext())
            choices.append(QStringLiteral("Filter: ") + CStrErrorless(rs->Fields(0).Value()));
    } catch (...) {
        writeLog(
            errorLogLine(QStringLiteral("comDrucklistenEigenschaften.fillFilterList"), currentFailure()));
    }
    dao::closeQuietly(rs);
    setChoiceList(cbFILTER, choices);
}

void comDrucklistenEigenschaften::refreshFieldLists() {
    fillFieldList();
    fillFieldList2();
    fillFilterList();
}

// A new main table discards the chosen main fields and narrows the sub tables. The stored sub
// table is offered again as the selection, in case it also fits the new main table.
void comDrucklistenEigenschaften::tabelleChosen() {
    fillFieldList();
    fillTabelle2Combo(storedText(QStringLiteral("TABELLE2")));
    // With no sub table selected there is no index change to rely on, so its sort text and fields
    // are cleared here.
    if (cbTabelle2->currentText().isEmpty()) {
        cbSortiert2->setEditText(QString());
        fillFieldList2();
    }
    fillFilterList();
}

// Acts only when the box was left empty: fillFieldList and fillFilterList then stop after
// clearing. During loading it does nothing.
void comDrucklistenEigenschaften::tabelleLeft() {
    if (m_filling || !cbTabelle->currentText().isEmpty()) return;
    cbSortiert->setEditText(QString());
    fillFieldList();
    fillFilterList();
}

void comDrucklistenEigenschaften::tabelle2Chosen() {
    fillFieldList2();
}

void comDrucklistenEigenschaften::tabelle2Left() {
    if (m_filling || !cbTabelle2->currentText().isEmpty()) return;
    cbSortiert2->setEditText(QString());
    fillFieldList2();
}

// Opens the selection with the current number preset. A result of 0 or less changes nothing, so
// the previous definition stays. The new number reaches the record only when the dialog is stored.
void comDrucklistenEigenschaften::chooseDrucker() {
    const qint32 chosen = selectPrinterDef(CLngErrorless(Variant(fldPrintDef->text())));
    if (chosen > 0) fldPrintDef->setText(QString::number(chosen));
}

// Requires a name, then stores the bound controls and the field groups in one go. The dialog
// closes only if store() returns a value; otherwise it stays open with the entries in place.
void comDrucklistenEigenschaften::confirm() {
    if (fldAUSWAHL->text().isEmpty()) {
        showMessage(QStringLiteral("Bitte geben Sie eine Bezeichnung zu dieser Drucklisten-Definition ein!"),
                    msgCritical);
        return;
    }
    m_notStored = false;
    const bool stored = edit()
                            .store(QStringLiteral("cmdOK"),
                                   [this](dao::Recordset& rs) {
                                       // The category is written only for a new list; an existing
                                       // one keeps the category it was stored with.
                                       if (m_lstkey == 0)
                                           rs.setValue(QStringLiteral("CATEGORY"), Variant(m_category));
                                       storeFields(rs, felder1, QStringLiteral("1"));
                                       storeFields(rs, felder2, QStringLiteral("2"));
                                   })
                            .has_value();
    if (!stored) return;
    accept();
}

// Sees key presses before the child widgets do. A key that turned the page is consumed by
// returning true, so the focused control does not act on it as well; keys that belong to a popup
// and other events go on to the base class.
bool comDrucklistenEigenschaften::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !keyBelongsToPopup(watched) &&
        tabStripKeyDown(tbsOptions, static_cast<QKeyEvent*>(event))) {
        showPage();
        return true;
    }
    return comPropertyDialog::eventFilter(watched, event);
}

} // namespace kivra

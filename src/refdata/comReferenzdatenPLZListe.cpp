/*
 * Lists the places of table PLZORT in a grid, either to pick one or to maintain the directory.
 * constructor() stores the given place, the mode and an optional restricting statement, so it has
 * to run before load(), which restores widths and sort state and calls queryRows(). Everything
 * that changes order or content ends in queryRows(), which builds the SQL from that state and
 * reopens the grid's rows. The commands work on the remembered place, copied from the current row
 * by rememberCurrentRow(), and the getters hand out the same members. done() writes the sort state
 * and widths back.
 */
#include "refdata/comReferenzdatenPLZListe.h"

#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "grids/comGridMarks.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/RecordsetTableModel.h"
#include "refdata/comReferenzdaten.h"
#include "refdata/comReferenzdatenListe.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

// load() reads the sort state from this section and done() writes it there, so both have to use
// the same text.
const QString section = QStringLiteral("Referenzdaten");
const QString widthPrefix = QStringLiteral("Ort");

QString app() {
    return QCoreApplication::applicationName();
}

// The columns in their fixed order; the sort fields come only from here.
struct PlaceColumn {
    const char* caption;
    const char* field;
    double width;
};
// The position in this table is the number kept as OrtSortCol: 0 is LAND, 1 PLZ, 2 ORT, 3 VORWAHL.
// Reordering the entries gives numbers already stored another meaning, and headClick() relies on
// LAND and PLZ being 0 and 1.
constexpr PlaceColumn placeColumns[] = {
    {"Land", "LAND", 600}, {"PLZ", "PLZ", 900}, {"Ort", "ORT", 3000}, {"Vorwahl", "VORWAHL", 1200}};

// Condition for makeCurrent(). Several towns can share one country and postal code, so alone it
// meets the first of them; neueingabe() adds the town.
QString placeCriteria(const QString& land, const QString& plz) {
    return QStringLiteral("[PLZ]=") + dao::sqlQuote(plz) + QStringLiteral(" AND [Land]=") +
           dao::sqlQuote(land);
}

} // namespace

comReferenzdatenPLZListe::comReferenzdatenPLZListe(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comReferenzdatenPLZListe"), QStringLiteral("Ort auswählen"),
                          1215) {
    QList<KivGridColumn> columns;
    for (const PlaceColumn& c : placeColumns) {
        KivGridColumn column;
        column.caption = QString::fromUtf8(c.caption);
        column.dataField = QString::fromLatin1(c.field);
        column.width = c.width;
        columns << column;
    }
    makeColumnList(columns, 6000);
    // The headings sort the directory; its last column keeps its own width.
    dbgListe->horizontalHeader()->setStretchLastSection(false);
    // A header whose sections are not clickable emits no sectionClicked, and headClick() would
    // never run.
    dbgListe->horizontalHeader()->setSectionsClickable(true);

    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neueingabe"), [this] { neueingabe(); });
    cmdAendern = makeButton("cmdAendern", QStringLiteral("&Ändern"), [this] { aendern(); });
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), [this] { loeschen(); });
    // Picking a place, Enter takes the current one.
    cmdOK = comDialogForm::makeButton(
        "cmdOK", QStringLiteral("OK"), 1215, [this] { ok(); }, Role::Default);
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), {});

    // Both actions are null until this call, so it has to stand before the connects that use them.
    mnuBearbeiten = makeListEditMenu(this, mnuAllesLoeschen, mnuImportieren);

    layOutBelow(nullptr, {cmdNeu, cmdAendern, cmdLoeschen}, {cmdOK, cmdCancel});

    connect(mnuAllesLoeschen, &QAction::triggered, this, &comReferenzdatenPLZListe::allesLoeschen);
    connect(mnuImportieren, &QAction::triggered, this, &comReferenzdatenPLZListe::importieren);
    connect(dbgListe->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &comReferenzdatenPLZListe::headClick);
    // A single click already moves the remembered place, so the place getters follow it;
    // getLandPLZOrtIsValid() stays false until ok() has run.
    connect(dbgListe, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) rememberCurrentRow();
    });
    connect(dbgListe, &QTableView::doubleClicked, this, [this] {
        if (m_selectMode)
            ok();
        else
            aendern();
    });
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &comReferenzdatenPLZListe::updateButtons);
    // A model reset drops the current index without emitting currentRowChanged, so a new query
    // needs this second trigger.
    connect(rows(), &QAbstractItemModel::modelReset, this, &comReferenzdatenPLZListe::updateButtons);
    setKeyActions([this] { neueingabe(); }, [this] { loeschen(); });
    focusOnPress(mnuBearbeiten);
}

// Town and dialling code are cleared because the caller names a place by country and postal code
// alone. A non-empty l_sSQL must not carry its own ORDER BY, since queryRows() appends one.
void comReferenzdatenPLZListe::constructor(const QString& l_Land, const QString& l_plz, bool l_selectMode,
                                           const QString& l_sSQL) {
    m_land = l_Land;
    m_plz = l_plz;
    m_ort.clear();
    m_vorwahl.clear();
    m_selectMode = l_selectMode;
    m_sql = l_sSQL;
}

void comReferenzdatenPLZListe::showEvent(QShowEvent* event) {
    comRecordListDialog::showEvent(event);
    m_firstActivation.runWhenShown(this, [this] { activated(); });
}

void comReferenzdatenPLZListe::load() {
    gridLayout()->loadColumnSize(widthPrefix);
    m_sortCol =
        CLngErrorless(Variant(GetSetting(app(), section, QStringLiteral("OrtSortCol"), QStringLiteral("0"))));
    // The direction is kept as the words True and False, as done() writes them; with nothing
    // stored the order is ascending.
    m_asc = CBoolErrorless(
        Variant(GetSetting(app(), section, QStringLiteral("OrtSortAsc"), QStringLiteral("True"))));
    m_valid = false;
    queryRows();
    // The pick opens on the place given; where it is not listed no row is current, so that OK
    // takes no place the user did not choose.
    if (m_selectMode && !IsEmptyOrNull(m_plz) && !IsEmptyOrNull(m_land) &&
        !makeCurrent(placeCriteria(m_land, m_plz)))
        dbgListe->setCurrentIndex(QModelIndex());
    // The window is built for picking. Without a pick there is nothing to take, so OK disappears
    // and Enter passes to cmdAendern.
    if (!m_selectMode) {
        setWindowTitle(QStringLiteral("Ortsverzeichnis"));
        cmdOK->setVisible(false);
        cmdOK->setDefault(false);
        cmdCancel->setText(QStringLiteral("Schliessen"));
        cmdAendern->setDefault(true);
    }
}

void comReferenzdatenPLZListe::activated() {
    if (!m_selectMode) dbgListe->setFocus();
    dbgListe->refresh();
}

// Gives empty text for a number outside the columns. queryRows() depends on this to reject a
// stored sort column that does not exist: 7 with four columns yields no field, and the sort falls
// back to column 0.
QString comReferenzdatenPLZListe::sortField(int column) const {
    if (column < 0 || column >= dbgListe->columnCount()) return QString();
    return dbgListe->column(column).dataField;
}

int comReferenzdatenPLZListe::rowCount() const {
    return rows()->rowCount();
}

// Builds the statement from m_sql or the sort state and reopens the rows. Sort column 2 ascending
// gives "SELECT * FROM PLZORT ORDER BY ORT"; column 1 descending gives "ORDER BY LAND DESC, PLZ
// DESC, ORT DESC". The current row is not restored here; callers that need one use makeCurrent()
// afterwards.
void comReferenzdatenPLZListe::queryRows() {
    QString statement;
    if (m_sql.isEmpty()) {
        QString field = sortField(m_sortCol);
        if (field.isEmpty()) {
            m_sortCol = 0;
            field = sortField(0);
        }
        statement = QStringLiteral("SELECT * FROM PLZORT");
        if (!field.isEmpty()) {
            // DESC applies to a single sort term in SQL, so it is appended to each field and not
            // once at the end.
            const QString desc = m_asc ? QString() : QStringLiteral(" DESC");
            statement += QStringLiteral(" ORDER BY ");
            // LAND and PLZ share one order, because postal codes are meaningful within their
            // country; headClick() treats the two columns as one for the same reason.
            if (field == QLatin1String("LAND") || field == QLatin1String("PLZ"))
                statement += QStringLiteral("LAND") + desc + QStringLiteral(", PLZ") + desc +
                             QStringLiteral(", ORT") + desc;
            else
                statement += field + desc;
        }
    } else {
        statement = m_sql + QStringLiteral(" ORDER BY ORT");
    }
    m_statement = statement;
    // A recordset opens only a query: the restricting statement can read, never change.
    reopen(statement, dao::dbReadOnly, QStringLiteral("comReferenzdatenPLZListe.requery"));
    // Passed on after the query because m_sortCol may just have been reset to 0 above.
    selController()->searchFieldChanged(sortField(m_sortCol));
    updateButtons();
}

// The arguments are ignored: a changed place may sort elsewhere or drop out of the list, so all
// rows are read again.
void comReferenzdatenPLZListe::updatePLZ(const QString&, const QString&, const QString&) {
    queryRows();
}

// Looks at the row count and not at the current row; aendern() and loeschen() check for themselves
// whether there is a place to work on.
void comReferenzdatenPLZListe::updateButtons() {
    const bool rows = rowCount() > 0;
    cmdAendern->setEnabled(rows);
    cmdLoeschen->setEnabled(rows);
}

// An error while reading gives empty text, which the commands treat like a missing key part and so
// leave the place alone.
QString comReferenzdatenPLZListe::rowValue(int row, const QString& field) const {
    try {
        return CStrErrorless(rows()->value(row, rows()->fieldIndex(field)));
    } catch (...) {
        return QString();
    }
}

void comReferenzdatenPLZListe::rememberCurrentRow() {
    const QModelIndex current = dbgListe->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    // Without a usable current row all four values are emptied, so that no command acts on a place
    // remembered earlier.
    if (row < 0 || row >= rowCount()) {
        m_land.clear();
        m_plz.clear();
        m_ort.clear();
        m_vorwahl.clear();
        return;
    }
    m_land = rowValue(row, QStringLiteral("LAND"));
    m_plz = rowValue(row, QStringLiteral("PLZ"));
    m_ort = rowValue(row, QStringLiteral("ORT"));
    m_vorwahl = rowValue(row, QStringLiteral("VORWAHL"));
}

// Searches in a clone, so the position of the grid's own recordset does not move; the bookmark
// found there is then handed to the grid.
bool comReferenzdatenPLZListe::makeCurrent(const QString& criteria) {
    const dao::RecordsetPtr rs = rows()->recordset();
    if (!rs) return false;
    bool found = false;
    try {
        dao::RecordsetPtr clone = rs->Clone();
        // BOF and EOF together mean an empty recordset, in which there is nothing to search.
        if (!clone->isEOF() || !clone->isBOF()) {
            clone->FindFirst(criteria);
            found = !clone->NoMatch();
            if (found) dbgListe->setCurrentBookmark(clone->Bookmark());
        }
        clone->Close();
    } catch (...) {
        // An error before the row is found leads to false, which load() handles like a place that
        // is not listed.
        writeTrace(errorLogLine(QStringLiteral("comReferenzdatenPLZListe.makeCurrent"), currentFailure()));
    }
    return found;
}

void comReferenzdatenPLZListe::headClick(int column) {
    // The restricted pick stays in the order of its towns.
    if (!m_sql.isEmpty()) return;
    // Columns 0 and 1 sort alike, so both count as 1. With m_sortCol 0 and ascending order, a
    // click on Land makes both numbers 1, and the equal columns turn the order to descending; a
    // click on Ort gives column 2, ascending.
    if (column == 0) column = 1;
    if (m_sortCol == 0) m_sortCol = 1;
    if (column == m_sortCol) {
        m_asc = !m_asc;
    } else {
        m_asc = true;
        m_sortCol = column;
    }
    queryRows();
}

void comReferenzdatenPLZListe::gridKeyNotTaken(QKeyEvent* event) {
    int keyCode = 0, shift = 0;
    vbKeyEvent(event, keyCode, shift);
    writeTrace(QStringLiteral("Taste '") + QString::number(keyCode) + QLatin1Char('\''));
}

void comReferenzdatenPLZListe::neueingabe() {
    const LandPLZOrt place = comReferenzdatenNewPlace();
    if (!place.IsValid) return;
    // The broadcast has queried the rows again; the new place becomes current wherever it sorts.
    m_land = place.Land;
    m_plz = place.PLZ;
    m_ort = place.Ort;
    m_vorwahl = place.Vorwahl;
    makeCurrent(placeCriteria(place.Land, place.PLZ) + QStringLiteral(" AND [Ort]=") +
                dao::sqlQuote(place.Ort));
}

void comReferenzdatenPLZListe::aendern() {
    rememberCurrentRow();
    if (IsEmptyOrNull(m_plz) || IsEmptyOrNull(m_land) || IsEmptyOrNull(m_ort)) return;
    // The scroll position is kept as a row position, not as a bookmark, because the requery
    // replaces the recordset the bookmark belongs to.
    const qint32 firstVisible = bookmarkToPosition(dbgListe->firstVisibleBookmark(), rows()->recordset());
    if (!comReferenzdatenEditPlace(m_land, m_plz, m_ort)) return;
    // The broadcast has queried the rows again: the place is found in the new ones.
    if (const dao::RecordsetPtr rs = rows()->recordset())
        dbgListe->setFirstVisibleBookmark(positionToBookmark(rs, firstVisible));
    // A change keeps country and postal code but may give the town a new name, so the town is not
    // part of the search.
    makeCurrent(placeCriteria(m_land, m_plz));
}

void comReferenzdatenPLZListe::loeschen() {
    if (rowCount() == 0) return;
    if (!markGridCurrentRowOrTell(dbgListe)) return;
    if (gridMarkedCount(dbgListe) != 1) {
        // Every marked place by its country, postal code and town, all or none.
        QList<LandPLZOrt> places;
        for (int row : gridMarkedRows(dbgListe)) {
            LandPLZOrt p{rowValue(row, QStringLiteral("LAND")), rowValue(row, QStringLiteral("PLZ")),
                         rowValue(row, QStringLiteral("ORT")), QString(), true};
            // A row lacking country, postal code or town cannot be identified and is left out, as
            // is one whose values could not be read.
            if (!IsEmptyOrNull(p.Land) && !IsEmptyOrNull(p.PLZ) && !IsEmptyOrNull(p.Ort)) places << p;
        }
        comReferenzdatenDeletePlaces(places);
        return;
    }
    rememberCurrentRow();
    if (IsEmptyOrNull(m_plz) || IsEmptyOrNull(m_land) || IsEmptyOrNull(m_ort)) return;
    if (comReferenzdatenDeletePlace(m_land, m_plz, m_ort)) {
        // The getters must not go on naming a place that has been deleted.
        m_land.clear();
        m_plz.clear();
        m_ort.clear();
        m_vorwahl.clear();
    }
}

void comReferenzdatenPLZListe::ok() {
    // An empty list offers nothing to take; the window stays open.
    if (rowCount() == 0 || !dbgListe->currentIndex().isValid()) return;
    m_valid = true;
    // The values are copied before accept() ends the dialog, since the caller asks the getters
    // afterwards. The check above guarantees a current row.
    rememberCurrentRow();
    accept();
}

void comReferenzdatenPLZListe::allesLoeschen() {
    if (!askYesNo(QStringLiteral("Sollen wirklich ALLE Datensätze in dieser Tabelle gelöscht werden?"),
                  ansNo))
        return;
    try {
        // Thrown inside the try, so a missing database is reported by the same message as a failed
        // delete.
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        // There is no WHERE: the whole directory is emptied, even while the list shows a
        // restricted choice. dbFailOnError turns a failing delete into an error for the catch
        // below.
        globalDatabase->Execute(QStringLiteral("DELETE FROM PLZORT"), dao::dbFailOnError);
    } catch (...) {
        showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {currentFailure().description}),
                    msgCritical);
    }
    // Runs after a failure too, so the grid shows what the table really holds.
    queryRows();
}

void comReferenzdatenPLZListe::importieren() {
    // Importing into the place directory is not offered in this system; the rows are read again
    // as after an import.
    queryRows();
}

// accept(), reject() and closing the window all arrive here in a QDialog, so sort order and widths
// are stored after a cancel as well. m_closed limits the storing to the first call.
void comReferenzdatenPLZListe::done(int result) {
    // The restricted pick shows a choice of rows: its order and widths are not the list's.
    if (!m_closed && m_sql.isEmpty() && gridLayout()) {
        gridLayout()->saveColumnSize(widthPrefix);
        SaveSetting(app(), section, QStringLiteral("OrtSortCol"), QString::number(m_sortCol));
        SaveSetting(app(), section, QStringLiteral("OrtSortAsc"),
                    m_asc ? QStringLiteral("True") : QStringLiteral("False"));
    }
    m_closed = true;
    comRecordListDialog::done(result);
}

} // namespace kivra

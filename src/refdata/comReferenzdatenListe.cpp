/*
 * Shows the values of one list in a grid and runs the commands that add, change, delete, reorder,
 * import and clear them. The widget constructor builds the window once; the method constructor
 * then names the list, settles whether it is sortable and calls queryRows. The names go into the
 * SQL as text, so queryRows runs no statement unless m_valid is set. Entering, changing and
 * deleting announce the change, which comes back through updateRefDat and reloads the rows; moving
 * and importing call queryRows themselves. Commands on one entry identify it by its value, and
 * makeCurrent selects it again after a reload.
 */
#include "refdata/comReferenzdatenListe.h"

#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/RecordsetTableModel.h"
#include "refdata/comReferenzdaten.h"
#include "refdata/comReferenzdatenEigenschaften.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

// Begins the settings keys of the column widths and, used alone, is the shared key whose widths
// serve as the fallback.
const QString widthPrefix = QStringLiteral("Allgemein");
const QString section = QStringLiteral("Referenzdaten");

// The arrows start hidden; the method constructor shows them once it knows that the list is
// sortable.
QToolButton* makeArrow(QWidget* parent, const char* name, Qt::ArrowType arrow, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setArrowType(arrow);
    b->setToolTip(tip);
    b->setMinimumSize(designPixels(375), designPixels(375));
    b->hide();
    return b;
}

// A value column's SORT as the ordering reads it: 16 bits, an empty one counting 0.
int sortNumber(dao::Recordset& rs) {
    return static_cast<qint16>(CDblErrorless(rs.value(QStringLiteral("SORT"))));
}

// The tests whether SORT is above 0 look at the stored value: an empty SORT fails them.
bool storedSortAboveZero(dao::Recordset& rs) {
    const Variant v = rs.value(QStringLiteral("SORT"));
    return !IsEmptyOrNull(v) && CDblErrorless(v) > 0;
}

// Writes the SORT of the row the recordset stands on. The result matters to moveEntry, which
// touches the neighbour only after the moved row has really taken its new number.
bool storeSort(dao::Recordset& rs, int value) {
    if (!comTryEdit(rs)) return false;
    try {
        rs.setValue(QStringLiteral("SORT"), Variant(value));
        rs.Update();
        return true;
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comReferenzdatenListe.storeSort"), currentFailure()));
        // Ends the edit begun by comTryEdit so that the recordset does not stay in edit mode. A
        // second failure is swallowed because the cause is already in the log.
        try {
            rs.CancelUpdate();
        } catch (...) {
        }
        return false;
    }
}

} // namespace

// The owner is the menu's parent and the menu is the parent of its actions, so all go with the
// owner. The two actions are handed back through the references for the caller to connect.
QMenu* makeListEditMenu(QWidget* owner, QAction*& allesLoeschen, QAction*& importieren) {
    auto* menu = new QMenu(QStringLiteral("&Bearbeiten"), owner);
    menu->setObjectName(QStringLiteral("mnuBearbeiten"));
    allesLoeschen = menu->addAction(QStringLiteral("Alles löschen"));
    allesLoeschen->setObjectName(QStringLiteral("mnuAllesLoeschen"));
    menu->addSeparator();
    importieren = menu->addAction(QStringLiteral("Importieren"));
    importieren->setObjectName(QStringLiteral("mnuImportieren"));
    return menu;
}

// Builds the window without any rows, since the list is still unnamed here. The grid columns are
// fixed by position: 0 is the value and 1 is "Nr."; the method constructor and keepNumberInView
// rely on these indexes.
comReferenzdatenListe::comReferenzdatenListe(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comReferenzdatenListe"), QStringLiteral("Referenzdaten"),
                          1200) {
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    KivGridColumn value;
    value.caption = QStringLiteral("Referenzliste");
    value.dataField = QStringLiteral("REFDAT");
    value.width = 4200;
    KivGridColumn number;
    number.caption = QStringLiteral("Nr.");
    number.dataField = QStringLiteral("SORT");
    number.width = 700;
    number.alignment = Qt::AlignRight;
    makeColumnList({value, number}, 5400);
    dbgListe->setMinimumSize(designPixels(5400), designPixels(4200));
    // A click on a heading turns the order of an unsorted list.
    dbgListe->horizontalHeader()->setSectionsClickable(true);
    // Mouse events of an item view arrive at its viewport, not at the view itself, so the double
    // click has to be caught there.
    dbgListe->viewport()->installEventFilter(this);

    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neueingabe"), [this] { neueingabe(); });
    cmdAendern = comDialogForm::makeButton(
        "cmdAendern", QStringLiteral("&Ändern"), 1200, [this] { aendern(); }, Role::Default);
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), [this] { loeschen(); });
    cmdClose = comDialogForm::makeButton("cmdClose", QStringLiteral("Schliessen"), 1200, {}, Role::Cancel);
    cmdUp = makeArrow(this, "cmdUp", Qt::UpArrow, QStringLiteral("Eintrag nach oben"));
    cmdDown = makeArrow(this, "cmdDown", Qt::DownArrow, QStringLiteral("Eintrag nach unten"));

    mnuBearbeiten = makeListEditMenu(this, mnuAllesLoeschen, mnuImportieren);

    auto* layout = new QHBoxLayout(this);
    // The fixed size constraint makes the window follow its layout's size hint, so it makes room
    // when the arrows are shown and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* gridColumn = new QHBoxLayout;
    gridColumn->addWidget(dbgListe);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(cmdUp);
    arrows->addWidget(cmdDown);
    arrows->addStretch();
    gridColumn->addLayout(arrows);
    layout->addLayout(gridColumn);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);

    connect(cmdUp, &QToolButton::clicked, this, &comReferenzdatenListe::moveUp);
    connect(cmdDown, &QToolButton::clicked, this, &comReferenzdatenListe::moveDown);
    connect(mnuAllesLoeschen, &QAction::triggered, this, &comReferenzdatenListe::allesLoeschen);
    connect(mnuImportieren, &QAction::triggered, this, &comReferenzdatenListe::importieren);
    connect(dbgListe->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &comReferenzdatenListe::headerClicked);
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &comReferenzdatenListe::updateButtons);
    // A model reset does not emit currentRowChanged, so a reloaded or emptied list needs this
    // second connection to keep the buttons right.
    connect(rows(), &QAbstractItemModel::modelReset, this, &comReferenzdatenListe::updateButtons);
    setKeyActions([this] { neueingabe(); }, [this] { loeschen(); });
    focusOnPress(mnuBearbeiten);

    // The caller names the list before showing it, and its stored widths are read then.
    setSettingsSection(section);
    scaleNow();
    makeLayoutNow();
    updateButtons();
}

// Names the list and loads it. The order counts: the names are checked first, m_sortable and
// m_ascending are settled next, and queryRows reads them all. The widths come last because their
// settings key is built from the table and the kind.
void comReferenzdatenListe::constructor(const QString& l_tabelle, const QString& l_feld, const QString& l_art,
                                        const QString& l_titel, const QString& sSort) {
    m_valid = referenceListNames(l_tabelle, l_feld, m_tabelle, m_feld);
    if (!m_valid) {
        // A refused list shows nothing; the names stay as given for the caller to read.
        m_tabelle = l_tabelle;
        m_feld = l_feld;
    }
    m_art = l_art;
    m_titel = l_titel;
    if (sSort == QLatin1String("Ja"))
        m_sortable = true;
    else if (sSort == QLatin1String("Nein"))
        m_sortable = false;
    else
        m_sortable = m_valid && FieldExists(globalDatabase, m_tabelle, QStringLiteral("SORT"));
    m_ascending = true;
    cmdUp->setVisible(m_sortable);
    cmdDown->setVisible(m_sortable);
    queryRows();
    setWindowTitle(IsEmptyOrNull(l_titel) ? QStringLiteral("Referenzdaten")
                                          : QStringLiteral("Referenzdaten '") + l_titel + QLatin1Char('\''));
    // The whole column description is read, changed and written back, so caption, field and width
    // stay as they were and only the visibility follows m_sortable.
    KivGridColumn number = dbgListe->column(1);
    number.visible = m_sortable;
    dbgListe->setColumn(1, number);
    // The widths are the list's own: a list of one stretched column must not narrow the "Nr."
    // of another.
    // The widths an earlier build kept for every value list alike still count for a list that
    // has none of its own yet.
    gridLayout()->loadColumnSize(widthKeyPrefix(), widthPrefix);
    // Before the first show the viewport has no final width, and showEvent does this check then.
    // Here it serves a window that is given another list while it is already open.
    if (isVisible()) keepNumberInView();
}

// Table "T_1" with kind "A B" gives "Allgemein.T_1.AB"; with an empty kind it gives
// "Allgemein.T_1". Kinds that differ only in dropped characters share one key. The loop works on
// copies, so the members keep their full names.
QString comReferenzdatenListe::widthKeyPrefix() const {
    QString prefix = widthPrefix;
    for (QString part : {m_tabelle, m_art}) {
        // A settings key holds no path separators: the list's names give only letters, digits
        // and a few marks.
        part.removeIf(
            [](QChar c) { return !c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'); });
        if (!part.isEmpty()) prefix += QLatin1Char('.') + part;
    }
    return prefix;
}

// With a viewport of 360 pixels and 50 for the number, 310 remain: a value column stored at 400 is
// cut to 310, one of 250 stays. The value column is not cut below its heading's own width, even if
// the number then does not fit.
void comReferenzdatenListe::keepNumberInView() {
    if (dbgListe->isColumnHidden(1)) return;
    const int number = qMax(dbgListe->horizontalHeader()->sectionSizeHint(1), pixelsFromTwips(700));
    const int room = dbgListe->viewport()->width() - number;
    const int least = dbgListe->horizontalHeader()->sectionSizeHint(0);
    if (dbgListe->columnWidth(0) > room) dbgListe->setColumnWidth(0, qMax(least, room));
}

// Rebuilds the statement from the members and reloads the grid. The value column is always named
// REFDAT in the result, so the grid and the lookups need not know its real name. The direction
// applies to an unsorted list only: with column F and m_ascending false the statement ends in
// "ORDER BY F DESC", while a sortable list stays in SORT order.
void comReferenzdatenListe::queryRows() {
    if (!m_valid) {
        updateButtons();
        return;
    }
    m_statement = QStringLiteral("SELECT ") + m_feld + QStringLiteral(" AS REFDAT, SORT FROM ") + m_tabelle;
    if (!IsEmptyOrNull(m_art)) m_statement += QStringLiteral(" WHERE ") + referenceKindCondition(m_art);
    if (m_sortable) {
        m_statement += QStringLiteral(" ORDER BY SORT");
    } else {
        m_statement += QStringLiteral(" ORDER BY ") + m_feld;
        if (!m_ascending) m_statement += QStringLiteral(" DESC");
    }
    reopen(m_statement, 0, QStringLiteral("comReferenzdatenListe.queryRows"));
    selController()->searchFieldChanged(QStringLiteral("REFDAT"));
    // Selects the first row when the reload left none current, so that the commands have an entry
    // to work on.
    if (rows()->rowCount() > 0 && dbgListe->currentDisplayRow() < 0)
        dbgListe->setCurrentBookmark(rows()->bookmark(0));
    updateButtons();
}

// The announced value is ignored: the rows are reloaded whatever was changed. Selecting an entry
// again is left to the command that made the change.
void comReferenzdatenListe::updateRefDat(const QString&) {
    queryRows();
}

QString comReferenzdatenListe::currentValue() const {
    try {
        const QModelIndex current = dbgListe->currentIndex();
        // The grid's index is checked against the row count as well, so a row beyond the loaded
        // ones counts as no entry.
        if (!current.isValid() || current.row() >= rows()->rowCount()) return QString();
        const int field = rows()->fieldNames().indexOf(QStringLiteral("REFDAT"));
        if (field < 0) return QString();
        return CStrErrorless(rows()->value(current.row(), field));
    } catch (...) {
        return QString();
    }
}

// When no row matches, the current row stays as it is.
void comReferenzdatenListe::makeCurrent(const QString& value) {
    const int field = rows()->fieldNames().indexOf(QStringLiteral("REFDAT"));
    if (field < 0) return;
    for (int row = 0; row < rows()->rowCount(); ++row) {
        if (CStrErrorless(rows()->value(row, field)).compare(value, Qt::CaseInsensitive) == 0) {
            dbgListe->setCurrentBookmark(rows()->bookmark(row));
            return;
        }
    }
}

// Looks only at whether there are rows, not at whether one is current. The commands therefore
// check currentValue themselves and beep when it is empty.
void comReferenzdatenListe::updateButtons() {
    const bool any = rows()->rowCount() > 0;
    cmdAendern->setEnabled(any);
    cmdLoeschen->setEnabled(any);
}

void comReferenzdatenListe::showEvent(QShowEvent* event) {
    comRecordListDialog::showEvent(event);
    keepNumberInView();
    m_firstActivation.runWhenShown(this, [this] { dbgListe->setFocus(); });
}

void comReferenzdatenListe::gridKeyNotTaken(QKeyEvent* event) {
    writeTrace(QStringLiteral("Taste '") + QString::number(vbKeyCode(event->key())) + QLatin1Char('\''));
}

// A left double click anywhere in the grid's area opens the current entry, even if it falls beside
// the rows. Returning true keeps the event from the grid.
bool comReferenzdatenListe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dbgListe->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        aendern();
        return true;
    }
    return comRecordListDialog::eventFilter(watched, event);
}

// On a sortable list this only reloads the rows, because queryRows orders it by SORT whatever the
// direction.
void comReferenzdatenListe::headerClicked() {
    m_ascending = !m_ascending;
    queryRows();
}

// Runs the entry dialog; an empty value asks for a new entry. The limits are passed on only above
// 0, so the dialog otherwise keeps its defaults, and they must be set before it is shown. The
// argument saved is written only when the result is true.
bool comReferenzdatenListe::openEntry(const QString& value, QString& saved) {
    comReferenzdatenEigenschaften entry(this);
    entry.constructor(value, m_tabelle, m_feld, m_art, m_titel);
    if (MaxLen > 0) entry.MaxLen = MaxLen;
    if (MaxLen2 > 0) entry.MaxLen2 = MaxLen2;
    execModal(&entry);
    if (!entry.wasChanged()) return false;
    saved = entry.getRefDat();
    return true;
}

void comReferenzdatenListe::neueingabe() {
    if (!m_valid) return;
    QString saved;
    if (!openEntry(QString(), saved)) return;
    // The notification reloads this window's rows, so the new entry can only be selected
    // afterwards.
    comReferenzdatenNotifyUpdate(saved);
    makeCurrent(saved);
}

void comReferenzdatenListe::aendern() {
    const QString value = currentValue();
    if (value.isEmpty()) {
        QApplication::beep();
        return;
    }
    // The scroll position is kept as a row number because a bookmark belongs to the recordset it
    // came from, and the notification below reloads the rows. The number is turned into a bookmark
    // of the new recordset before the entry is selected.
    const qint32 top = bookmarkToPosition(dbgListe->firstVisibleBookmark(), rows()->recordset());
    QString saved;
    if (!openEntry(value, saved)) return;
    comReferenzdatenNotifyUpdate(saved);
    const dao::RecordsetPtr rs = rows()->recordset();
    if (rs && top >= 0) dbgListe->setFirstVisibleBookmark(positionToBookmark(rs, top));
    makeCurrent(saved);
}

// The entry is deleted by its value and kind, not by its place in the grid. The commit is reached
// only when Execute did not throw, and a failed delete ends without a notification.
void comReferenzdatenListe::loeschen() {
    if (rows()->rowCount() == 0) return;
    const QString value = currentValue();
    if (value.isEmpty()) {
        QApplication::beep();
        return;
    }
    if (!askYesNo(msgText(QStringLiteral("Soll der aktuell markierte Eintrag wirklich gelöscht werden?")),
                  ansNo))
        return;
    try {
        dao::WriteTransaction transaction;
        globalDatabase->Execute(QStringLiteral("DELETE FROM ") + m_tabelle + QStringLiteral(" WHERE ") +
                                    referenceValueCondition(m_feld, value, m_art),
                                dao::dbFailOnError);
        transaction.commit();
    } catch (...) {
        showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {currentFailure().description}),
                    msgCritical);
        return;
    }
    comReferenzdatenNotifyUpdate(value);
}

void comReferenzdatenListe::moveUp() {
    moveEntry(true);
}

void comReferenzdatenListe::moveDown() {
    moveEntry(false);
}

// Swaps an entry with its neighbour by exchanging numbers. With A 1, B 2, C 3, moving C up stores
// 2 for C, steps back to B and stores 3 there. Gaps do no harm: with A 1 and C 5, C becomes 4 and
// A takes 5.
void comReferenzdatenListe::moveEntry(bool up) {
    if (!m_sortable || !m_valid) return;
    const QString value = currentValue();
    if (value.isEmpty()) {
        QApplication::beep();
        return;
    }
    QString sql = QStringLiteral("SELECT * FROM ") + m_tabelle;
    if (!IsEmptyOrNull(m_art)) sql += QStringLiteral(" WHERE ") + referenceKindCondition(m_art);
    sql += QStringLiteral(" ORDER BY SORT");
    try {
        dao::RecordsetPtr rs = globalDatabase->OpenRecordset(sql, dao::dbOpenDynaset);
        if (!rs->isEOF()) {
            // Finds the first row with this value in SORT order. A dynaset keeps its row order
            // after an update, so the steps to the previous or next row below still reach the old
            // neighbour.
            rs->FindFirst(QLatin1Char('[') + m_feld + QStringLiteral("]=") + dao::sqlQuote(value));
            if (!rs->NoMatch()) {
                const int old = sortNumber(*rs);
                if (up) {
                    // An entry whose SORT is empty or 0 does not move up, so this step stores no
                    // number below 0.
                    if (storedSortAboveZero(*rs) && storeSort(*rs, old - 1)) {
                        rs->MovePrevious();
                        if (!rs->isBOF()) storeSort(*rs, old);
                    }
                } else if (storeSort(*rs, old + 1)) {
                    rs->MoveNext();
                    // A neighbour without a number above 0 keeps what it has. If both rows hold 0,
                    // the moved one gets 1 and so already sorts behind the other.
                    if (!rs->isEOF() && storedSortAboveZero(*rs)) storeSort(*rs, old);
                }
            }
        }
        rs->Close();
    } catch (...) {
        writeLog(errorLogLine(up ? QStringLiteral("comReferenzdatenListe.cmdUp_Click")
                                 : QStringLiteral("comReferenzdatenListe.cmdDown_Click"),
                              currentFailure()));
    }
    // Runs after a failure too, so the grid shows the numbers that were really stored.
    queryRows();
    makeCurrent(value);
}

void comReferenzdatenListe::allesLoeschen() {
    if (!m_valid) return;
    if (!askYesNo(
            msgText(QStringLiteral("Sollen wirklich ALLE Datensätze in dieser Tabelle gelöscht werden?")),
            ansNo))
        return;
    // Only this list's rows: the kinds share their table, and the professions must not take the
    // note templates and document categories with them.
    QString sql = QStringLiteral("DELETE FROM ") + m_tabelle;
    // With an empty kind there is no condition, and the statement empties the whole table.
    if (!IsEmptyOrNull(m_art)) sql += QStringLiteral(" WHERE ") + referenceKindCondition(m_art);
    try {
        dao::WriteTransaction transaction;
        globalDatabase->Execute(sql, dao::dbFailOnError);
        transaction.commit();
    } catch (...) {
        showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {currentFailure().description}),
                    msgCritical);
        queryRows();
        return;
    }
    // The open sheets refill their lists, this window among them.
    comReferenzdatenNotifyUpdate(QString());
}

void comReferenzdatenListe::importieren() {
    if (!m_valid) return;
    // The hook is given the table but not the kind. The rows are reloaded afterwards whatever the
    // import did.
    callHook(hooks().importTable, "importTable", 0, globalDatabase, m_tabelle, QStringLiteral("none"), false);
    queryRows();
}

// Saves the column widths under the list's own key, which from then on comes before the shared
// fallback. The flag limits this to the first call, since a dialog can be finished more than once.
void comReferenzdatenListe::done(int result) {
    if (!m_unloaded) {
        m_unloaded = true;
        gridLayout()->saveColumnSize(widthKeyPrefix());
    }
    comRecordListDialog::done(result);
}

} // namespace kivra

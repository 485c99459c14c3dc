#include "grids/comTDBGridSelController.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comControls.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "grids/comGridMarks.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "shell_ui/comStatusBarController.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTableView>

namespace kivra {

namespace {

constexpr int markAllWithoutAsking = 5000;
// The rows of a step of mark-all between two asks for a turn.
constexpr int marksPerStep = 256;

// The search text as a LIKE pattern of its own: the pattern characters in brackets so each
// matches only itself.
QString likePattern(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('['))
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

// The pattern as it stands inside quotes in a criteria text: quotes doubled.
QString quotedInCriteria(const QString& pattern) {
    QString out = pattern;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

// The column may come from stored settings: only a field of the clone, or a table name and a
// field of the clone joined by a point, is ever put into a criterion.
bool searchableColumn(const QString& column, const dao::RecordsetPtr& clone) {
    if (column.isEmpty() || column.contains(QLatin1Char(']')) || !clone) return false;
    QStringList fields;
    try {
        fields = clone->fieldNames();
    } catch (const dao::DaoError&) {
        return false;
    }
    if (fields.contains(column, Qt::CaseInsensitive)) return true;
    const int dot = column.indexOf(QLatin1Char('.'));
    if (dot <= 0) return false;
    static const QRegularExpression table(QStringLiteral("^\\w+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return table.match(column.left(dot)).hasMatch() &&
           fields.contains(column.mid(dot + 1), Qt::CaseInsensitive);
}

// The grid column that shows the field; none where no column does (its plain text).
const KivGridColumn* shownColumn(const KivGridView* grid, const QString& column, const QString& field) {
    if (!grid) return nullptr;
    for (int i = 0; i < grid->columnCount(); ++i) {
        const QString& shown = grid->column(i).dataField;
        if (shown.compare(column, Qt::CaseInsensitive) == 0 || shown.compare(field, Qt::CaseInsensitive) == 0)
            return &grid->column(i);
    }
    return nullptr;
}

// Search as you type finds what the sort column shows: a date, a number or a yes/no shows
// formatted, and the typed text begins that ("12.03", "N" for "Nein"), not the number stored;
// in a date column also the days the text means ("1980" the first row of that year).
// False for a text field, which shows what it stores: the seek in the rows' order finds it; a
// field that keeps days as text is searched for the days its typed text means too.
bool findShownText(const dao::RecordsetPtr& clone, const KivGridView* grid, const QString& column,
                   const QString& typed, const QString& like) {
    const int dot = column.indexOf(QLatin1Char('.'));
    const QString field = column.mid(dot + 1);
    int type = dao::dbText;
    try {
        type = clone->Fields(field).Type();
    } catch (const dao::DaoError&) {
        return false;
    }
    const KivGridColumn* shown = shownColumn(grid, column, field);
    const QString dayReader = shown ? shown->textDayReader : QString();
    if (KivGridView::showsAsStored(type) && dayReader.isEmpty()) return false;
    const QString name = dot < 0 ? QLatin1Char('[') + column + QLatin1Char(']')
                                 : column.left(dot) + QStringLiteral(".[") + field + QLatin1Char(']');
    clone->FindFirst(KivGridView::typedTextCondition(
        name, type, shown ? shown->numberFormat : QString(), typed, like,
        dayReader.isEmpty() ? QString() : dayReader + QLatin1Char('(') + name + QLatin1Char(')')));
    return true;
}

} // namespace

void installGridKeyReads() {
    RecordsetTableModel::setKeyReadRunner([](const RecordsetTableModel::StepsRead& read) {
        comBusyCancelScope reading;
        comTurnByClock turn;
        read([&] {
            turn();
            return reading.canceled();
        });
    });
}

comTDBGridSelController::comTDBGridSelController(QTableView* l_dbg, RecordsetTableModel* l_dat,
                                                 comStatusBarController* l_barCtrl, QObject* parent)
    : QObject(parent), m_grid(l_dbg), m_dat(l_dat), m_barCtrl(l_barCtrl) {
    installGridKeyReads();
    cloneRecordset();
    m_searchColumn.clear();
    setSearchString(QString(), false);
}

comTDBGridSelController::~comTDBGridSelController() {
    destructor();
}

KivGridView* comTDBGridSelController::kivGrid() const {
    return qobject_cast<KivGridView*>(m_grid.data());
}

void comTDBGridSelController::cloneRecordset() {
    m_searchClone.reset();
    if (!m_dat || !m_dat->recordset()) return;
    try {
        m_searchClone = m_dat->recordset()->Clone();
    } catch (const dao::DaoError&) {
        // Without a clone the list still marks through its rows; searching finds nothing.
        m_searchClone.reset();
    }
}

void comTDBGridSelController::destructor() {
    dao::closeQuietly(m_searchClone);
    m_searchClone.reset();
}

void comTDBGridSelController::searchFieldChanged(const QString& newSearchField) {
    const int comma = newSearchField.indexOf(QLatin1Char(','));
    m_searchColumn = comma < 0 ? newSearchField : newSearchField.left(comma);
    clearSearchString();
}

bool comTDBGridSelController::isSearchString() const {
    return !m_searchText.trimmed().isEmpty();
}

void comTDBGridSelController::clearSearchString() {
    setSearchString(QString(), false);
}

void comTDBGridSelController::recordsetChanged() {
    doUnmarkAll();
    destructor();
    cloneRecordset();
}

void comTDBGridSelController::setSearchString(const QString& text, bool search) {
    const QString before = m_searchText;
    const bool missedBefore = m_missed;
    m_searchText = text;
    showSearchWord(true);
    if (!search || !m_searchClone) return;
    // A list without a column to search in has nothing to find: it stays as the user left it.
    if (!searchableColumn(m_searchColumn, m_searchClone)) return;
    const QString like = likePattern(text) + QLatin1Char('*');
    const QString pattern = QStringLiteral(" LIKE '") + quotedInCriteria(like) + QLatin1Char('\'');
    comBusyCancelScope running(comBusyCancelScope::Kind::Typing);
    try {
        m_searchClone->MoveFirst();
        // Where the list's order leads with the column, the clone seeks the text in that order;
        // otherwise the engine is asked with the pattern as a value, its statements reused key by key.
        if (!findShownText(m_searchClone, kivGrid(), m_searchColumn, text, like) &&
            !m_searchClone->seekPrefix(m_searchColumn, text) &&
            !m_searchClone->findLike(m_searchColumn, like)) {
            const QString criterion = QLatin1Char('[') + m_searchColumn + QLatin1Char(']') + pattern;
            try {
                m_searchClone->FindFirst(criterion);
            } catch (const dao::DaoError& e) {
                if (e.number() != dao::err::UnknownField) throw;
                // A column qualified with its table is one name in brackets; plain it resolves.
                writeTrace(QStringLiteral("setSearchString() Fehler 3345 in ") + criterion);
                m_searchClone->FindFirst(m_searchColumn + pattern);
            }
        }
        // A look the user stopped found nothing, and nothing was found missing either.
        if (running.canceled()) {
            takeBackSearch(before, missedBefore);
            return;
        }
        KivGridView* kiv = kivGrid();
        if (!m_searchClone->NoMatch()) {
            if (kiv) kiv->setCurrentBookmark(m_searchClone->Bookmark());
            return;
        }
        // The row that was current is not what the text names: none stays current, so OK and
        // Return pick nobody rather than a row the search passed by.
        if (kiv) kiv->setCurrentIndex(QModelIndex());
        showSearchWord(false);
    } catch (const dao::DaoError&) {
        // A failed search leaves the grid where the clone stands; the text stays as typed. A
        // search the user stopped takes its last key back.
        if (running.canceled()) takeBackSearch(before, missedBefore);
    }
}

void comTDBGridSelController::takeBackSearch(const QString& before, bool missed) {
    // The word says again what the text before found: a miss stays a miss, without a new beep.
    m_searchText = before;
    showSearchWord(!missed, false);
}

void comTDBGridSelController::showSearchWord(bool found, bool beep) {
    m_missed = !found;
    auto* bar = static_cast<comStatusBarController*>(m_barCtrl.data());
    if (found) {
        if (bar)
            bar->setText(m_searchText.isEmpty()
                             ? QString()
                             : QStringLiteral("Suche '") + m_searchText + QLatin1Char('\''));
        return;
    }
    // A list without a status bar says it with a beep.
    if (bar)
        bar->setText(QStringLiteral("Suche '") + m_searchText + QStringLiteral("' – nichts gefunden"));
    else if (beep)
        QApplication::beep();
}

void comTDBGridSelController::appendAndSearch(const QString& character) {
    setSearchString(m_searchText + character, true);
    markCurrentRow();
}

void comTDBGridSelController::requery() {
    if (!m_dat) return;
    // The same statement again: the current row keeps its place (the last row when the list
    // became shorter), and a list without a current row gets none.
    KivGridView* grid = kivGrid();
    const QModelIndex currentBefore = grid ? grid->currentIndex() : QModelIndex();
    const dao::RecordsetPtr rs = m_dat->recordset();
    int count = 0;
    try {
        if (rs) {
            rs->Requery();
            count = rs->RecordCount();
        }
    } catch (const dao::DaoError&) {
        // The rows stay those read before.
    }
    // The model reads through a clone of its own, which must follow the requeried rows.
    m_dat->setRecordset(rs);
    if (KivGridView* kiv = kivGrid()) kiv->refresh();
    // The old clone's bookmarks name rows of the old query: marks and searches go through a
    // new one, as after the windows' own requeries.
    recordsetChanged();
    if (grid && grid->model()) {
        const int rows = grid->model()->rowCount();
        if (currentBefore.isValid() && rows > 0)
            grid->setCurrentIndex(
                grid->model()->index(qMin(currentBefore.row(), rows - 1), currentBefore.column()));
        else
            grid->setCurrentIndex(QModelIndex());
    }
    if (auto* bar = static_cast<comStatusBarController*>(m_barCtrl.data())) bar->setRecordCount(count, 0);
}

bool comTDBGridSelController::keyStaysWithGrid(int KeyCode) {
    return KeyCode == 9 || KeyCode == 13 || KeyCode == 27 || (KeyCode >= 33 && KeyCode <= 40);
}

bool comTDBGridSelController::handleKeyDown(const QKeyEvent* event) {
    int keyCode = 0;
    int shift = 0;
    vbKeyEvent(event, keyCode, shift);
    return handleKeyDown(keyCode, shift) && !keyStaysWithGrid(keyCode);
}

bool comTDBGridSelController::handleKeyDown(int KeyCode, int Shift) {
    if (debugMode)
        writeTrace(QStringLiteral("handleKeyDown: KeyCode = ") + QString::number(KeyCode) +
                   QStringLiteral(" - Shift = ") + QString::number(Shift));
    KivGridView* kiv = kivGrid();
    // A list without a current row takes the keys as well: letters search in it, and only the
    // row they find becomes current. An empty list has nothing to search or move to.
    if (!kiv || kiv->rowCount() == 0) return false;

    switch (KeyCode) {
    case 36: // Home
        kiv->setFirstVisibleBookmark(bookmarkAtPosition(0));
        kiv->setCurrentDisplayRow(0);
        clearSearchString();
        markCurrentRow();
        return true;
    case 35: { // End
        // The keys up to the end may take seconds to read (a filter whose rows lie far apart in
        // the list's order): they are read as a command, with its word in the status bar and the
        // windows' turns, and an Escape stops the reading; the list then stays where it was.
        comBusyCancelScope reading;
        int records = 0;
        try {
            records = m_dat && m_dat->recordset() ? m_dat->recordset()->RecordCount() : kiv->rowCount();
        } catch (const dao::DaoError&) {
            records = kiv->rowCount();
        }
        const int visible = kiv->visibleRowCount();
        const dao::Bookmark first = bookmarkAtPosition(qMax(0, records - visible));
        if (reading.canceled()) return true;
        kiv->setFirstVisibleBookmark(first);
        kiv->setCurrentDisplayRow(visible - 1 < records ? visible - 1 : records - 1);
        clearSearchString();
        markCurrentRow();
        return true;
    }
    case 32: // Space
        if (isSearchString()) setSearchString(m_searchText + QLatin1Char(' '), true);
        markCurrentRow();
        return true;
    default:
        break;
    }

    const int modifiers = Shift & 7;
    // A key that moves to another row, with Shift or without, ends the search: its word, a miss's
    // too, no longer names the row, and the next letter begins a new search.
    const bool movesRow = KeyCode == 33 || KeyCode == 34 || KeyCode == 38 || KeyCode == 40;
    if (movesRow && modifiers <= 1) {
        clearSearchString();
        return true;
    }
    if (modifiers == 0) {
        switch (KeyCode) {
        case 116: // F5
        case 168: // browser refresh
            requery();
            return true;
        case 8: // Backspace
            if (!m_searchText.isEmpty()) {
                setSearchString(m_searchText.left(m_searchText.size() - 1), true);
                markCurrentRow();
            }
            return true;
        case 46: // Delete
            if (m_searchText.isEmpty()) return false;
            clearSearchString();
            return true;
        case 45: // Insert
            return false;
        case 222:
            appendAndSearch(QStringLiteral("Ä"));
            return true;
        case 192:
            appendAndSearch(QStringLiteral("Ö"));
            return true;
        case 186:
            appendAndSearch(QStringLiteral("Ü"));
            return true;
        case 219:
            appendAndSearch(QStringLiteral("ß"));
            return true;
        case 187:
            appendAndSearch(QStringLiteral("+"));
            return true;
        case 191:
            appendAndSearch(QStringLiteral("#"));
            return true;
        case 188:
            appendAndSearch(QStringLiteral(","));
            return true;
        case 190:
            appendAndSearch(QStringLiteral("."));
            return true;
        case 189:
            appendAndSearch(QStringLiteral("-"));
            return true;
        default:
            break;
        }
        if (KeyCode < 45) return gridMarkedCount(kiv) < 2;
        if (KeyCode <= 90) {
            appendAndSearch(QString(QChar(KeyCode)));
            return true;
        }
        writeTrace(QStringLiteral("handleKeyDown: KeyCode = ") + QString::number(KeyCode));
        markCurrentRow();
        return true;
    }
    if (modifiers == 1) {
        static const QString digitRow = QStringLiteral("=!\"§$%&/()");
        if (KeyCode <= 45) return true;
        if (KeyCode >= 48 && KeyCode <= 57) {
            appendAndSearch(digitRow.at(KeyCode - 48));
            return true;
        }
        switch (KeyCode) {
        case 222:
            appendAndSearch(QStringLiteral("Ä"));
            return true;
        case 192:
            appendAndSearch(QStringLiteral("Ö"));
            return true;
        case 186:
            appendAndSearch(QStringLiteral("Ü"));
            return true;
        case 219:
            appendAndSearch(QStringLiteral("?"));
            return true;
        case 187:
            appendAndSearch(QStringLiteral("*"));
            return true;
        case 191:
            appendAndSearch(QStringLiteral("'"));
            return true;
        case 188:
            appendAndSearch(QStringLiteral(";"));
            return true;
        case 190:
            appendAndSearch(QStringLiteral(":"));
            return true;
        case 189:
            appendAndSearch(QStringLiteral("_"));
            return true;
        default:
            break;
        }
        if (KeyCode <= 90)
            appendAndSearch(QString(QChar(KeyCode)));
        else
            markCurrentRow();
        return true;
    }
    if (modifiers == 2) {
        if (KeyCode == 65) doMarkAll();
        return true;
    }
    if (modifiers == 6) {
        if (KeyCode == 81) appendAndSearch(QStringLiteral("@"));
        return true;
    }
    return true;
}

bool comTDBGridSelController::handleMouseDown(int Button, int Shift, int X, int Y) {
    if (Button == 2) return false;
    KivGridView* kiv = kivGrid();
    bool taken = false;
    if (kiv) {
        const int row = kiv->rowContaining(Y);
        const int position = row >= 0 ? positionOfRow(row) : -1;
        // Only the corner cell marks all: a press outside the rows and the columns may lie on
        // the scroll bar or the headings' empty room right of the last column.
        if (position == -1 && kiv->isCorner(QPoint(X, Y))) {
            doMarkAll();
        } else if (position == -1) {
            m_ctrlMarked = false;
        } else if (Shift & 2) {
            m_ctrlMarked = true;
        } else if (gridMarkedCount(kiv) > 2 && m_ctrlMarked) {
            // The click must not reach the grid whatever the answer: its own marking would drop
            // the marks the user just chose to keep.
            taken = true;
            if (askYesNo(
                    msgText(QStringLiteral("Achtung: alle bisher markierten Datensätze verlieren so ihre "
                                           "Markierung! Trotzdem fortfahren?")),
                    ansNo)) {
                doUnmarkAll();
                doMark(position);
                kiv->setCurrentBookmark(kiv->marks().item(0));
            }
        }
    }
    clearSearchString();
    return taken;
}

void comTDBGridSelController::doMark(int rowNumber) {
    if (rowNumber == -1) return;
    const dao::Bookmark bookmark = bookmarkAtPosition(rowNumber);
    if (KivGridView* kiv = kivGrid(); kiv && bookmark >= 0) kiv->addMark(bookmark);
}

void comTDBGridSelController::markCurrentRow() {
    doUnmarkAll();
    // The current row by its own bookmark, also while the grid has not yet scrolled to it; without
    // a current row nothing is marked.
    KivGridView* kiv = kivGrid();
    if (!kiv || !kiv->rows()) return;
    const QModelIndex current = kiv->currentIndex();
    if (!current.isValid()) return;
    const dao::Bookmark bookmark = kiv->rows()->bookmark(current.row());
    if (bookmark >= 0) kiv->addMark(bookmark);
}

dao::Bookmark comTDBGridSelController::bookmarkAtPosition(int position) {
    try {
        if (m_searchClone) {
            m_searchClone->setAbsolutePosition(position);
            return m_searchClone->Bookmark();
        }
        KivGridView* kiv = kivGrid();
        return kiv && kiv->rows() ? kiv->rows()->bookmark(position) : -1;
    } catch (const dao::DaoError&) {
        return -1;
    }
}

int comTDBGridSelController::positionOfRow(int row) {
    KivGridView* kiv = kivGrid();
    if (!kiv) return -1;
    const dao::Bookmark bookmark = kiv->visibleRowBookmark(row);
    if (!m_searchClone) return kiv->rows() && bookmark >= 0 ? kiv->rows()->rowOfBookmark(bookmark) : -1;
    try {
        m_searchClone->setBookmark(bookmark);
    } catch (const dao::DaoError&) {
        // The clone stays where it was.
    }
    try {
        return m_searchClone->AbsolutePosition();
    } catch (const dao::DaoError&) {
        return -1;
    }
}

bool comTDBGridSelController::confirmLongOperation() {
    return askYesNo(
        msgText(QStringLiteral("Diese Operation wird längere Zeit in Anspruch nehmen! Trotzdem fortfahren?")),
        ansNo);
}

void comTDBGridSelController::doMarkAll() {
    if (!m_grid) return;
    KivGridView* kiv = kivGrid();
    int records = 0;
    if (m_searchClone) {
        try {
            records = m_searchClone->RecordCount();
        } catch (const dao::DaoError&) {
            records = 0;
        }
    } else if (kiv) {
        records = kiv->rowCount();
    } else if (QAbstractItemModel* model = m_grid->model()) {
        // A plain view knows its rows only from its model, which may fetch them on demand.
        while (model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
        records = model->rowCount();
    }
    if (records > markAllWithoutAsking && !confirmLongOperation()) return;
    m_ctrlMarked = false;
    // A million rows take a second or more: the window gets its turn by the clock meanwhile, its
    // input held back as while any command runs, and the marking runs whole (an Escape is told
    // that it can no longer stop it).
    comBusyCancelScope running;
    const comBusyCancelScope::PastStopping whole;
    comTurnByClock clockTurn;
    // A step is a few hundred rows: a turn asked after every row would cost more than the rows.
    int rowsInStep = 0;
    const std::function<void()> turn = [&clockTurn, &rowsInStep] {
        if (++rowsInStep < marksPerStep) return;
        rowsInStep = 0;
        clockTurn();
    };
    if (!kiv) {
        QAbstractItemModel* model = m_grid->model();
        if (!model || !m_grid->selectionModel() || records == 0 || model->columnCount() == 0) return;
        const QItemSelection all(model->index(0, 0), model->index(records - 1, model->columnCount() - 1));
        m_grid->selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return;
    }
    const QPointer<KivGridView> view = kiv;
    QList<dao::Bookmark> bookmarks;
    bookmarks.reserve(records);
    if (m_searchClone) {
        try {
            m_searchClone->MoveFirst();
        } catch (const dao::DaoError&) {
        }
        try {
            while (!m_searchClone->isEOF()) {
                bookmarks.append(m_searchClone->Bookmark());
                m_searchClone->MoveNext();
                turn();
            }
        } catch (const dao::DaoError&) {
            // The records walked so far are marked.
        }
    } else {
        for (int row = 0; row < records; ++row) {
            // The grid and its rows may go during a turn.
            if (!view || !view->rows()) break;
            bookmarks.append(view->rows()->bookmark(row));
            turn();
        }
    }
    if (view) view->addMarks(bookmarks, turn);
}

void comTDBGridSelController::doUnmarkAll() {
    m_ctrlMarked = false;
    if (KivGridView* kiv = kivGrid()) {
        // All at once: removing the first mark one by one costs the square of the count.
        kiv->clearMarks();
        return;
    }
    if (m_grid && m_grid->selectionModel()) m_grid->selectionModel()->clearSelection();
}

} // namespace kivra

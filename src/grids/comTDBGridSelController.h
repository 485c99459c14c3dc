#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/grid/RecordsetTableModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>

class QKeyEvent;

namespace kivra {

class KivGridView;
class comStatusBarController;

// The list grids read the keys of their rows that were not read at the open as a command of the
// program (RecordsetTableModel::setKeyReadRunner): the busy pointer, the windows' turn between
// short steps, the word in the status bar, Escape to stop. Called at start by the frame and by
// every selection controller; calling it again changes nothing.
void installGridKeyReads();

// The selection controller of one list grid: search as you type and row marking.
//
// It keeps its own clone of the data control's recordset (searchClone), so finding a record and
// turning grid rows into record positions and bookmarks never move the cursor the grid shows.
// The data control is the grid's RecordsetTableModel (its recordset is the list's cursor); the
// status-bar controller is optional. A list window makes the controller in its first requery,
// calls recordsetChanged after every later one and searchFieldChanged with its sort column; it
// hands the grid's key-down and mouse-down events to handleKeyDown and handleMouseDown.
//
// Letters search whether or not a row is current; the row found becomes current and is marked
// alone. A search that finds nothing leaves no row current or marked and says so (the status
// bar's word, a beep without one), so that a command then acts on no row the user did not see.
//
// Searching and positions need a KivGridView; over any other table view (no data control) the
// controller only marks every row or none through the view's selection.
class comTDBGridSelController : public QObject {
    Q_OBJECT
public:
    comTDBGridSelController(QTableView* l_dbg, RecordsetTableModel* l_dat, comStatusBarController* l_barCtrl,
                            QObject* parent = nullptr);
    ~comTDBGridSelController() override;

    // Closes and drops searchClone; errors are ignored. Also run when the controller goes.
    void destructor();
    // The text before the first comma (untrimmed) becomes the searched column; the search ends.
    void searchFieldChanged(const QString& newSearchField);
    bool isSearchString() const;
    // Removes every mark and clones the data control's (new) recordset again.
    void recordsetChanged();
    // KeyCode the classic virtual key code, Shift the bits 1 Shift, 2 Ctrl, 4 Alt. True when the
    // key was taken; on false the window handles Insert and Delete itself.
    bool handleKeyDown(int KeyCode, int Shift);
    // The same for a Qt key event, through the German key table of vbKeyEvent, for a window that
    // hands the grid only the keys not taken: the keys the grid moves with and those that reach
    // the dialog's buttons (Tab, Enter, Escape) answer false even when looked at, so they still
    // move the grid and press the buttons.
    bool handleKeyDown(const QKeyEvent* event);
    static bool keyStaysWithGrid(int KeyCode);
    // Button 1 left, 2 right; Shift bit 2 Ctrl; X, Y the pointer in the grid. True when the click
    // must not reach the grid's own marking (the user was asked about the marks).
    bool handleMouseDown(int Button, int Shift, int X, int Y);
    // Adds the record at the 0-based position of searchClone to the marks; nothing for -1.
    void doMark(int rowNumber);
    // Marks every record, marks already set kept (a record is never marked twice); above 5000
    // records the user is asked first, and No marks nothing. The hourglass shows meanwhile.
    Q_INVOKABLE void doMarkAll();
    // Removes every mark; the current row stays current.
    Q_INVOKABLE void doUnmarkAll();
    void clearSearchString();

    QTableView* grid() const { return m_grid; }
    QString searchText() const { return m_searchText; }
    QString searchColumn() const { return m_searchColumn; }
    bool ctrlMarked() const { return m_ctrlMarked; }
    dao::RecordsetPtr searchClone() const { return m_searchClone; }

private:
    KivGridView* kivGrid() const;
    void cloneRecordset();
    void appendAndSearch(const QString& character);
    // The search text in the status bar; found false says the search found nothing (with a beep
    // where there is no status bar, unless beep is false).
    void showSearchWord(bool found, bool beep = true);
    // A stopped search's text taken back, with the word the text before had.
    void takeBackSearch(const QString& before, bool missed);
    void markCurrentRow();
    dao::Bookmark bookmarkAtPosition(int position);
    int positionOfRow(int row);
    bool confirmLongOperation();
    void setSearchString(const QString& text, bool search);
    void requery();

    QPointer<QTableView> m_grid;
    QPointer<RecordsetTableModel> m_dat;
    // Guarded as a plain object: the status bar's class belongs to the shell's windows.
    QPointer<QObject> m_barCtrl;
    dao::RecordsetPtr m_searchClone;
    QString m_searchColumn;
    QString m_searchText;
    bool m_missed = false; // the search text found nobody
    bool m_ctrlMarked = false;
};

} // namespace kivra

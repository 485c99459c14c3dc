#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/grid/KivGridView.h"
#include "shell_ui/comDialogForm.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QKeyEvent;
class QMenu;
class QPushButton;

namespace kivra {

class GridTableModel;
class ArrayTableModel;
class RecordsetTableModel;
class comTDBGridLayoutUB;
class comTDBGridSelController;

// The keys of a list grid: the selection controller first, then Insert and Delete do their
// actions (an empty action leaves the key). True when the key was taken.
bool listGridKeyDown(comTDBGridSelController* sel, QKeyEvent* event, const std::function<void()>& insert,
                     const std::function<void()>& remove);
// A press on a list grid: the grid takes the focus, then the selection controller sees it.
bool listGridMouseDown(KivGridView* grid, comTDBGridSelController* sel, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers, const QPoint& at);

// A modal list of records: the grid "dbgListe" over the rows of one statement, with the buttons
// that choose, keep or close. A dialog of this kind names its statement, key column, captions and
// actions; the rest is written here once:
//
// - Building: the one-column chooser grid or a grid of given columns (over the dialog's own rows
//   or, for a list that is no query, a model of its own); every button from makeButton, at the
//   dialog's button width; the buttons beside the grid or below it.
// - First show (the form kit's, see comDialogForm): the layout controller of the dialog's settings
//   section (column widths read under a prefix when one is named, and stored again at teardown),
//   then the dialog's load().
// - reopen: the current row's place is kept (0 when no rows were open: the first load, or after
//   dropRows), the old rows closed quietly, the statement opened as a snapshot; a place past the
//   end takes the last row. The first reopen makes the selection controller, later ones tell it.
//   The focus stays where it was (the grid when that control is switched off now).
// - Keys: in the grid the selection controller comes first (search as you type and its other
//   keys), then Insert does the dialog's insert action and Delete its delete action; a dialog
//   without that action leaves the key to the grid. The button named cmdCancel is the kit's
//   Cancel: Escape clicks it.
// - Teardown: column widths stored, the controller's search clone closed, the grid and model let
//   go of the rows before the recordset under them is closed.
class comRecordListDialog : public comDialogForm {
    Q_OBJECT
public:
    ~comRecordListDialog() override;

    KivGridView* dbgListe = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    // name is the form's name (objectName); buttonTwips the width of every button.
    comRecordListDialog(QWidget* parent, const QString& name, const QString& caption, double buttonTwips);

    // The grid: one column that fills it (heading caption, field dataField), or the columns given
    // with the grid at least widthTwips wide. rows null: the dialog's own recordset rows.
    void makeChooserList(const QString& caption, const QString& dataField);
    void makeColumnList(const QList<KivGridColumn>& columns, double widthTwips,
                        GridTableModel* rows = nullptr);
    QPushButton* makeButton(const char* name, const QString& caption, std::function<void()> action);
    // The grid with under it (may be null) on the left, the buttons upper, a gap, lower on the right.
    void layOutBeside(QWidget* under, const QList<QPushButton*>& upper, const QList<QPushButton*>& lower);
    // The grid, under it (may be null), then one row: keep, bar (may be null, takes the room), a
    // gap, close. With closeOnOwnRow the close buttons fill a second row of their own.
    void layOutBelow(QWidget* under, const QList<QPushButton*>& keep, const QList<QPushButton*>& close,
                     QWidget* bar = nullptr, bool closeOnOwnRow = false);
    // Insert and Delete in the grid; an empty action leaves the key to the grid.
    void setKeyActions(std::function<void()> insert, std::function<void()> remove);
    // A key the grid's rules did not take.
    virtual void gridKeyNotTaken(QKeyEvent* event) { Q_UNUSED(event); }
    // A press on the grid gives it the focus first, then goes to the selection controller; a
    // right press then opens popup, when given.
    void focusOnPress(QMenu* popup = nullptr);

    // The layout controller's section; a prefix names the column widths read and stored.
    void setSettingsSection(const QString& section, const QString& columnSizePrefix = QString());
    // Makes the layout controller now, for a list whose column widths are read or stored before
    // its first show (after scaleNow(), so they are not scaled again); the first show leaves it.
    void makeLayoutNow();
    // Runs at the first show, after the controllers are made.
    virtual void load() = 0;

    // Reopens the rows from statement (see above). A failure leaves no rows: with a routine
    // name it is logged as that routine's, without one it is thrown to the caller.
    void reopen(const QString& statement, int options = 0, const QString& routine = QString());
    // Lets go of the rows without closing them (their database is closed under them); the list
    // shows a copy of them until the next reopen.
    void dropRows();
    // The column whose value is the current key.
    void setKeyColumn(const QString& field) { m_keyColumn = field; }

    RecordsetTableModel* rows() const { return m_rows; }
    comTDBGridSelController* selController() const { return m_sel; }
    comTDBGridLayoutUB* gridLayout() const { return m_layout.get(); }
    // The current row from 0, -1 without one.
    int currentRow() const;
    void setCurrentRow(int row);
    // The current row's value of field; Null without a current row.
    Variant currentValue(const QString& field) const;
    // The current row's key; 0 without a current row or when its stored key names no row (see
    // keyFromStored).
    qint32 currentKey() const;
    // Makes the row of the key current; false when the list has none (the current row stays).
    bool findKey(qint32 key);
    // findKey for a list that opens on the key's row: where the list has none, no row is current.
    void openOnKey(qint32 key);

private:
    void formLoad() override;
    bool gridKeyDown(QKeyEvent* event);

    double m_buttonTwips;
    QString m_section;
    QString m_columnPrefix;
    QString m_keyColumn;
    std::function<void()> m_insert;
    std::function<void()> m_remove;
    dao::RecordsetPtr m_rs;
    RecordsetTableModel* m_rows;
    // The copy shown between dropRows and the next reopen.
    ArrayTableModel* m_shown = nullptr;
    std::unique_ptr<comTDBGridLayoutUB> m_layout;
    comTDBGridSelController* m_sel = nullptr;
};

} // namespace kivra

/*
 * Carries the common part of dialogs built around one record list: the grid, its buttons, its keys
 * and mouse, the stored column layout and the current row. On load the grid's layout is prepared
 * and then load() runs; reopen() brings rows in by closing the old recordset, opening a new one
 * and handing it to m_rows, the model the grid shows. dropRows() gives the recordset up and leaves
 * a copy of the rows on screen until the next reopen(). The grid must be made before the layout,
 * reopen() or the row functions are used.
 */
#include "grids/comRecordListDialog.h"

#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "grids/comGridActions.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/ArrayTableModel.h"
#include "platform/grid/RecordsetTableModel.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace kivra {

// The controller sees the key first, so Insert and Delete reach the actions only when it declines
// them. An empty action returns false, which leaves the key untaken.
bool listGridKeyDown(comTDBGridSelController* sel, QKeyEvent* event, const std::function<void()>& insert,
                     const std::function<void()>& remove) {
    if (sel && sel->handleKeyDown(event)) return true;
    const std::function<void()>* action = nullptr;
    if (event->key() == Qt::Key_Insert) action = &insert;
    if (event->key() == Qt::Key_Delete) action = &remove;
    if (!action || !*action) return false;
    (*action)();
    return true;
}

bool listGridMouseDown(KivGridView* grid, comTDBGridSelController* sel, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers, const QPoint& at) {
    grid->setFocus();
    // The controller expects button numbers, not Qt's enum: 1 left, 2 right, 4 middle; another
    // button goes through as 0.
    int vbButton = 0;
    if (button == Qt::LeftButton) vbButton = 1;
    if (button == Qt::RightButton) vbButton = 2;
    if (button == Qt::MiddleButton) vbButton = 4;
    return sel && sel->handleMouseDown(vbButton, vbShiftState(modifiers), at.x(), at.y());
}

comRecordListDialog::comRecordListDialog(QWidget* parent, const QString& name, const QString& caption,
                                         double buttonTwips)
    : comDialogForm(parent, name, QStringLiteral("Farbe:1")), m_buttonTwips(buttonTwips),
      m_section(QStringLiteral("Referenzdaten")), m_rows(new RecordsetTableModel(this)) {
    setWindowTitle(caption);
}

// Takes things apart from the outside in: column widths are saved while the grid is still whole,
// then the controller and the grid let go of the model, and the model lets go of the recordset
// before it is closed. Closing earlier would leave the model holding a closed recordset.
comRecordListDialog::~comRecordListDialog() {
    if (m_layout && !m_columnPrefix.isEmpty()) m_layout->saveColumnSize(m_columnPrefix);
    if (m_sel) m_sel->destructor();
    if (dbgListe) dbgListe->setRows(nullptr);
    // A dialog's own slots on the model belong to the part of it already destroyed.
    m_rows->disconnect(this);
    m_rows->setRecordset(nullptr);
    dao::closeQuietly(m_rs);
}

void comRecordListDialog::makeChooserList(const QString& caption, const QString& dataField) {
    dbgListe = makeChooserGrid(this, m_rows, caption, dataField);
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) { return gridKeyDown(event); });
}

void comRecordListDialog::makeColumnList(const QList<KivGridColumn>& columns, double widthTwips,
                                         GridTableModel* rows) {
    dbgListe = new KivGridView(this);
    dbgListe->setObjectName(QStringLiteral("dbgListe"));
    dbgListe->setTwipsPerPixel(gridTwipsPerPixel());
    dbgListe->setRows(rows ? rows : m_rows);
    for (const KivGridColumn& column : columns)
        dbgListe->addColumn(column);
    dbgListe->verticalHeader()->hide();
    dbgListe->horizontalHeader()->setStretchLastSection(true);
    // A click on a heading neither sorts nor selects the column.
    dbgListe->horizontalHeader()->setSectionsClickable(false);
    dbgListe->setMinimumSize(designPixels(widthTwips), designPixels(3600));
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) { return gridKeyDown(event); });
}

QPushButton* comRecordListDialog::makeButton(const char* name, const QString& caption,
                                             std::function<void()> action) {
    // A list's OK is no default button: Enter in the grid belongs to the grid's own keys.
    const Role role = qstrcmp(name, "cmdCancel") == 0 ? Role::Cancel : Role::Plain;
    return comDialogForm::makeButton(name, caption, m_buttonTwips, std::move(action), role);
}

void comRecordListDialog::layOutBeside(QWidget* under, const QList<QPushButton*>& upper,
                                       const QList<QPushButton*>& lower) {
    auto* layout = new QHBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* left = new QVBoxLayout;
    left->addWidget(dbgListe);
    if (under) left->addWidget(under);
    layout->addLayout(left);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : upper)
        buttons->addWidget(b);
    buttons->addSpacing(designPixels(240));
    for (QPushButton* b : lower)
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void comRecordListDialog::layOutBelow(QWidget* under, const QList<QPushButton*>& keep,
                                      const QList<QPushButton*>& close, QWidget* bar, bool closeOnOwnRow) {
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(dbgListe);
    if (under) layout->addWidget(under);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : keep)
        row->addWidget(b);
    // The bar has stretch 1 and the spacer after it 0, so the bar takes the spare width; without a
    // bar the spacer pushes the closing buttons to the right.
    if (bar) row->addWidget(bar, 1);
    row->addStretch();
    if (closeOnOwnRow) {
        layout->addLayout(row);
        // The pointer moves on to a fresh row, so the loop below fills whichever row is current.
        row = new QHBoxLayout;
    }
    for (QPushButton* b : close)
        row->addWidget(b);
    layout->addLayout(row);
}

void comRecordListDialog::setKeyActions(std::function<void()> insert, std::function<void()> remove) {
    m_insert = std::move(insert);
    m_remove = std::move(remove);
}

void comRecordListDialog::focusOnPress(QMenu* popup) {
    // m_sel is looked up at the press, not captured now, so this may be called before the first
    // reopen() creates the controller. The popup comes last, after the grid has the focus and the
    // controller has handled the press.
    dbgListe->setMouseDownHandler(
        [this, popup](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& at) {
            const bool taken = listGridMouseDown(dbgListe, m_sel, button, modifiers, at);
            if (popup && button == Qt::RightButton) popup->popup(QCursor::pos());
            return taken;
        });
}

void comRecordListDialog::setSettingsSection(const QString& section, const QString& columnSizePrefix) {
    m_section = section;
    m_columnPrefix = columnSizePrefix;
}

void comRecordListDialog::makeLayoutNow() {
    // Built once, so a derived dialog may ask for it before formLoad() does. Section and prefix
    // are read here; setSettingsSection() has to come earlier to affect what is loaded.
    if (m_layout) return;
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, m_section);
    if (!m_columnPrefix.isEmpty()) m_layout->loadColumnSize(m_columnPrefix);
}

void comRecordListDialog::formLoad() {
    makeLayoutNow();
    load();
}

void comRecordListDialog::reopen(const QString& statement, int options, const QString& routine) {
    // Between the two sets of rows the list is empty: the buttons that need a row are switched
    // off, and Qt hands the focus of a switched-off button on, maybe to the closing button, which
    // Enter would then press. The focus goes back where it was once the rows are in.
    const QPointer<QWidget> focused = focusWidget();
    const auto restoreFocus = qScopeGuard([this, focused] {
        if (!focused || focusWidget() == focused) return;
        if (focused->isEnabled() && focused->isVisible() && focused->focusPolicy() != Qt::NoFocus)
            focused->setFocus(Qt::OtherFocusReason);
        else if (dbgListe && dbgListe->isEnabled())
            dbgListe->setFocus(Qt::OtherFocusReason);
    });
    // Taken before the old rows go. Without an open recordset, at the first opening or after
    // dropRows(), the list starts on row 0.
    int position = m_rs ? currentRow() : 0;
    if (m_shown) {
        // The grid goes back to m_rows before the copy is deleted, or it would still point to a
        // destroyed model.
        dbgListe->setRows(m_rows);
        delete m_shown;
        m_shown = nullptr;
    }
    m_rows->setRecordset(nullptr);
    dao::closeQuietly(m_rs);
    m_rs.reset();
    std::exception_ptr failure;
    try {
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        m_rs = globalDatabase->OpenRecordset(statement, dao::dbOpenSnapshot, options);
        m_rows->setRecordset(m_rs);
    } catch (...) {
        // With a routine name the error is logged and the list simply stays without the new rows;
        // without one it is kept and rethrown at the end, once row, controller and list agree
        // again.
        if (routine.isEmpty())
            failure = std::current_exception();
        else
            writeLog(errorLogLine(routine, currentFailure()));
    }
    const int count = m_rows->rowCount();
    // Keeps the row number, not the record. With 5 rows, an old position 7 becomes 4, and -1 (no
    // current row) also becomes 4; with no rows the result is -1 and nothing is selected.
    if (position == -1 || position >= count) position = count - 1;
    if (position >= 0) setCurrentRow(position);
    if (!m_sel) {
        m_sel = new comTDBGridSelController(dbgListe, m_rows, nullptr, this);
        // Typed letters look for the first column's text, unless the list names another column.
        if (dbgListe->columnCount() > 0) m_sel->searchFieldChanged(dbgListe->column(0).dataField);
    } else {
        m_sel->recordsetChanged();
    }
    if (failure) std::rethrow_exception(failure);
}

void comRecordListDialog::dropRows() {
    // The user keeps seeing the rows while their database is away, current row and all.
    if (dbgListe && dbgListe->rows() == m_rows && m_rows->rowCount() > 0) {
        std::vector<std::vector<Variant>> copy;
        const int fields = static_cast<int>(m_rows->fieldNames().size());
        for (int row = 0; row < m_rows->rowCount(); ++row) {
            std::vector<Variant> values;
            for (int field = 0; field < fields; ++field)
                values.push_back(m_rows->value(row, field));
            copy.push_back(std::move(values));
        }
        // Read before setRows(), because changing the model loses the current index.
        const QModelIndex current = dbgListe->currentIndex();
        m_shown = new ArrayTableModel(m_rows->fieldNames(), this);
        m_shown->setRows(std::move(copy));
        dbgListe->setRows(m_shown);
        if (current.isValid())
            dbgListe->setCurrentIndex(dbgListe->model()->index(current.row(), current.column()));
    }
    m_rows->setRecordset(nullptr);
    m_rs.reset();
}

int comRecordListDialog::currentRow() const {
    const QModelIndex current = dbgListe->currentIndex();
    // An index past the end of the model counts as no current row, so callers need to test only
    // for -1.
    return current.isValid() && current.row() < dbgListe->model()->rowCount() ? current.row() : -1;
}

void comRecordListDialog::setCurrentRow(int row) {
    dbgListe->setCurrentIndex(dbgListe->model()->index(row, 0));
}

Variant comRecordListDialog::currentValue(const QString& field) const {
    const int row = currentRow();
    return row < 0 ? Variant::null() : m_rows->value(row, m_rows->fieldIndex(field));
}

qint32 comRecordListDialog::currentKey() const {
    // A key another tool stored as 2.5 names no row here, least of all row 2.
    return keyFromStored(currentValue(m_keyColumn)).value_or(0);
}

bool comRecordListDialog::findKey(qint32 key) {
    const int field = m_rows->fieldIndex(m_keyColumn);
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        // A value that yields no key is an empty optional and equals no number, so such rows are
        // passed over; of several rows with the same key the first wins.
        if (keyFromStored(m_rows->value(row, field)) == key) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

void comRecordListDialog::openOnKey(qint32 key) {
    // A list that opens on the row it looks for and finds none shows no row as chosen: OK must
    // not take the row that merely came first.
    if (!findKey(key)) dbgListe->setCurrentIndex(QModelIndex());
}

bool comRecordListDialog::gridKeyDown(QKeyEvent* event) {
    if (listGridKeyDown(m_sel, event, m_insert, m_remove)) return true;
    // Gives a derived dialog its turn at keys that neither the controller nor the insert and
    // remove actions took; the result stays false whatever it does.
    gridKeyNotTaken(event);
    return false;
}

} // namespace kivra

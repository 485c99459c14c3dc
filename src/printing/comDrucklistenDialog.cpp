/*
 * Shows the modal chooser for print lists and returns the chosen key and its category through
 * selectDruckliste. The dialog fills itself on its first show; after that the option buttons and
 * updateDruckliste go through loadDrucklisten, which replaces the recordset under the grid.
 * m_listkey carries the result: printing and editing set it, cancelling and deleting set it to 0,
 * and selectDruckliste reads it however the dialog was closed. An empty category lists every
 * category and takes the maintenance buttons away.
 */
#include "printing/comDrucklistenDialog.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "grids/comGridActions.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "printing/comDrucklisten.h"
#include "printing/comDrucklistenPflege.h"
#include "shell_ui/comFormResizeController.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

// Auto-default is off so that Enter reaches the dialog's default button, even while another button
// has the focus.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(designPixels(1200), designPixels(375));
    b->setAutoDefault(false);
    return b;
}

// Shown before a list with a key from 1 to 998 is changed or deleted. It only informs; the action
// goes on afterwards.
const QString deliveredNote = QStringLiteral(
    "Diese Druckliste wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also nur "
    "bis zum nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit oder "
    "erstellen Sie eine eigene Druckliste!");

} // namespace

// The result of the modal run is not looked at; the key alone tells whether a list was chosen.
qint32 selectDruckliste(QString& category) {
    comDrucklistenDialog dialog;
    dialog.constructor(category);
    execModal(&dialog);
    category = dialog.getCategory();
    return dialog.getListkey();
}

comDrucklistenDialog::comDrucklistenDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comDrucklistenDialog"));
    setWindowTitle(QStringLiteral("Druckliste wählen..."));
    setFormTag(this, QStringLiteral("Farbe:1"));
    registerForm(this);

    m_rows = new RecordsetTableModel(this);
    dbgListe = makeChooserGrid(this, m_rows, QStringLiteral("Name"), QStringLiteral("NAME"));
    // The handler returns true for a key it has used up, and false to leave the key to the grid.
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) { return gridKeyDown(event); });

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraAnzeige"));
    auto* frameLayout = new QVBoxLayout(frame);
    const QStringList captions = {QStringLiteral("nur &eigene Drucklisten"),
                                  QStringLiteral("nur &mitgelieferte Drucklisten"),
                                  QStringLiteral("&alles anzeigen")};
    // The index of an option is also the display mode: 0 own lists, 1 delivered lists, 2 all. The
    // captions, the queries in loadDrucklisten and the stored setting all rely on this order.
    for (int i = 0; i < captions.size(); ++i) {
        auto* opt = new QRadioButton(captions[i], frame);
        opt->setObjectName(QStringLiteral("optAnzeige(%1)").arg(i));
        optAnzeige.append(opt);
        frameLayout->addWidget(opt);
        // clicked comes only from the user, not from setChecked, so formLoad can mark the stored
        // option without triggering a load.
        connect(opt, &QRadioButton::clicked, this, [this, i] { anzeigeClicked(i); });
    }

    cmdNeu = makeButton(this, "cmdNeu", QStringLiteral("&Neu"));
    cmdAendern = makeButton(this, "cmdAendern", QStringLiteral("&Ändern"));
    cmdLoeschen = makeButton(this, "cmdLoeschen", QStringLiteral("&Löschen"));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("Drucken"));
    cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Abbrechen"));
    cmdOK->setDefault(true);

    auto* layout = new QHBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* left = new QVBoxLayout;
    left->addWidget(dbgListe);
    left->addWidget(frame);
    layout->addLayout(left);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdOK, cmdCancel})
        buttons->addWidget(b);
    buttons->addSpacing(designPixels(240));
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(cmdNeu, &QPushButton::clicked, this, &comDrucklistenDialog::neu);
    connect(cmdAendern, &QPushButton::clicked, this, &comDrucklistenDialog::aendern);
    connect(cmdLoeschen, &QPushButton::clicked, this, &comDrucklistenDialog::loeschen);
    connect(cmdOK, &QPushButton::clicked, this, &comDrucklistenDialog::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &comDrucklistenDialog::cancel);
    connect(dbgListe, &QTableView::doubleClicked, this, &comDrucklistenDialog::ok);
}

// Members are destroyed before the base class deletes the child widgets, so grid and model have to
// let go of the recordset here, while all of them still exist.
comDrucklistenDialog::~comDrucklistenDialog() {
    if (m_selController) m_selController->destructor();
    // The grid lets go of its rows before the recordset under them closes.
    dbgListe->setRows(nullptr);
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        // An exception leaving a destructor would end the program, so whatever Close throws stops
        // here.
        try {
            m_rs->Close();
        } catch (...) {
            // Closing a recordset of a database closed meanwhile: nothing is left to release.
        }
    }
}

// Only stores the category. It has to be called before the dialog is shown, as the first load
// already builds its query from it.
void comDrucklistenDialog::constructor(const QString& l_category) {
    m_category = l_category;
}

void comDrucklistenDialog::setVisible(bool visible) {
    // Loaded when first shown: the caller's constructor call comes before.
    m_firstShow.run(visible, [this] { formLoad(); });
    QDialog::setVisible(visible);
}

void comDrucklistenDialog::formLoad() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, QStringLiteral("Referenzdaten"));
    comSetLocals(this, true);
    // A stored value that names no option shows everything, as the default does.
    bool number = false;
    const int stored = GetSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                                  QStringLiteral("AnzeigeDrucklisten"), QStringLiteral("2"))
                           .trimmed()
                           .toInt(&number);
    // toInt gives 0 for text that is no number, which would pass for mode 0; the flag tells the
    // two apart. So "1" gives mode 1, while "abc" and "7" both give 2.
    m_mode = number && stored >= 0 && stored <= 2 ? stored : 2;
    optAnzeige[m_mode]->setChecked(true);
    // Called by hand because setChecked does not raise clicked. It does the first load and also
    // writes the checked mode back to the setting.
    anzeigeClicked(m_mode);
}

// The mode is saved at once, not when the dialog closes, so it is kept even if the user cancels.
void comDrucklistenDialog::anzeigeClicked(int index) {
    m_mode = index;
    SaveSetting(QCoreApplication::applicationName(), QStringLiteral("Global"),
                QStringLiteral("AnzeigeDrucklisten"), QString::number(index));
    loadDrucklisten();
}

void comDrucklistenDialog::updateDruckliste() {
    loadDrucklisten();
}

// Reads the lists again for the current category and mode. The place in the grid is kept by row
// number, not by key, so after a change in the sort another list may be the current one.
void comDrucklistenDialog::loadDrucklisten() {
    // The first load has no recordset yet and starts on the first row; later ones start from the
    // current row, or -1 if there is none.
    int position = m_rs ? currentRow() : 0;
    // The model gives up the old recordset before it closes, so the grid cannot read from a closed
    // one.
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        try {
            m_rs->Close();
        } catch (...) {
            // A recordset that will not close is dropped all the same.
        }
        m_rs.reset();
    }
    QString statement;
    // Hiding alone would not be enough: the Insert and Delete keys call neu and loeschen directly,
    // and these check whether their button is enabled.
    if (m_category.isEmpty()) {
        for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen}) {
            b->setEnabled(false);
            b->hide();
        }
        // With all categories in one grid the rows are sorted by category first, then by name.
        switch (m_mode) {
        case 0:
            statement =
                QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE LSTKEY > 999 ORDER BY CATEGORY, NAME");
            break;
        case 1:
            statement =
                QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE LSTKEY < 999 ORDER BY CATEGORY, NAME");
            break;
        default:
            statement = QStringLiteral("SELECT * FROM DRUCKLISTEN ORDER BY CATEGORY, NAME");
            break;
        }
    } else {
        statement = QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE [category]=") + dao::sqlQuote(m_category);
        switch (m_mode) {
        case 0:
            statement += QStringLiteral(" AND LSTKEY > 999 ORDER BY NAME");
            break;
        case 1:
            statement += QStringLiteral(" AND LSTKEY < 999 ORDER BY NAME");
            break;
        default:
            statement += QStringLiteral(" ORDER BY NAME");
            break;
        }
    }
    try {
        // A missing database is raised as a runtime error so that it is logged below like a failed
        // query.
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        m_rs = globalDatabase->OpenRecordset(statement, dao::dbOpenSnapshot);
        m_rows->setRecordset(m_rs);
    } catch (...) {
        // A failed load is only logged. The dialog stays open with no recordset, and the user sees
        // no message.
        writeLog(errorLogLine(QStringLiteral("comDrucklistenDialog.loadDrucklisten"), currentFailure()));
    }
    const int count = m_rows->rowCount();
    // Without a current row, or with one past the end, the last row is taken: if the fifth of five
    // lists was deleted, position 4 meets a count of 4 and becomes 3. An empty grid gives -1, and
    // no row is selected.
    if (position == -1 || position >= count) position = count - 1;
    if (position >= 0) setCurrentRow(position);
    // The controller is made once, after the first rows are in place; later loads only tell it
    // that the recordset has changed.
    if (!m_selController)
        m_selController = new comTDBGridSelController(dbgListe, m_rows, nullptr, this);
    else
        m_selController->recordsetChanged();
}

int comDrucklistenDialog::currentRow() const {
    const QModelIndex current = dbgListe->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void comDrucklistenDialog::setCurrentRow(int row) {
    dbgListe->setCurrentIndex(dbgListe->model()->index(row, 0));
}

// Returns 0 when no valid row is current. The callers treat 0 as "no list", so none of them has to
// check the row first for that.
qint32 comDrucklistenDialog::currentKey() const {
    const int row = currentRow();
    if (row < 0 || row >= m_rows->rowCount()) return 0;
    return CLngErrorless(m_rows->value(row, m_rows->fieldIndex(QStringLiteral("LSTKEY"))));
}

void comDrucklistenDialog::ok() {
    m_listkey = currentKey();
    // Without a valid list the dialog simply stays open.
    if (m_listkey <= 0) return;
    // If the dialog ran over all categories, the category is taken from the chosen list, so the
    // caller gets one that belongs to the key.
    if (m_category.isEmpty())
        m_category = CStrErrorless(DLookUp(QStringLiteral("CATEGORY"),
                                           QStringLiteral("SELECT CATEGORY FROM DRUCKLISTEN WHERE LSTKEY=") +
                                               QString::number(m_listkey),
                                           globalDatabase, Variant(QString())));
    accept();
}

void comDrucklistenDialog::cancel() {
    // Clears a key that an earlier change or copy has left behind; otherwise the caller would
    // print that list after a cancel.
    m_listkey = 0;
    reject();
}

void comDrucklistenDialog::aendern() {
    if (!cmdAendern->isEnabled()) return;
    const qint32 key = currentKey();
    if (key >= 1 && key <= 998) showMessage(deliveredNote, msgInformation);
    // The list being changed becomes the result, so closing the dialog with the close box
    // afterwards still returns it.
    m_listkey = key;
    if (key > 0) editDruckliste(key);
}

void comDrucklistenDialog::loeschen() {
    if (!cmdLoeschen->isEnabled()) return;
    const qint32 key = currentKey();
    if (key < 1) return;
    if (key < 999) showMessage(deliveredNote, msgInformation);
    // Cleared before the deletion, so the close box cannot hand back the key of a list that is
    // gone.
    m_listkey = 0;
    deleteDruckliste(key, true);
}

// Offers to copy the current list when there is one with a name. Without such a row, or when the
// user declines, a new list is started in the dialog's category.
void comDrucklistenDialog::neu() {
    if (!cmdNeu->isEnabled()) return;
    const qint32 key = currentKey();
    const int row = currentRow();
    const Variant name = key != 0 && row >= 0 ? m_rows->value(row, m_rows->fieldIndex(QStringLiteral("NAME")))
                                              : Variant::null();
    if (key != 0 && !IsEmptyOrNull(name) &&
        askYesNo(
            msgText(QStringLiteral("Für die neue Druckliste die aktuell markierte Druckliste '$0' kopieren?"),
                    {name}))) {
        m_listkey = copyRecord(globalDatabase, QStringLiteral("DRUCKLISTEN"), QStringLiteral("LSTKEY"), key,
                               QStringLiteral("NAME"));
        // No copy was made, so there is nothing to show or edit.
        if (m_listkey <= 0) return;
        // The display is refreshed before the editor opens on the copy.
        refreshDrucklistenDialog();
        editDruckliste(m_listkey);
        return;
    }
    newDruckliste(m_category);
}

bool comDrucklistenDialog::gridKeyDown(QKeyEvent* event) {
    // The selection controller sees each key first; Insert and Delete act on the lists only when
    // it has not used them itself.
    if (m_selController && m_selController->handleKeyDown(event)) return true;
    if (event->key() == Qt::Key_Insert) {
        neu();
        return true;
    }
    if (event->key() == Qt::Key_Delete) {
        loeschen();
        return true;
    }
    return false;
}

void comDrucklistenDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is "Abbrechen"; the close box alone leaves the chosen key as it is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog's own handling of Escape would reject without touching m_listkey; going through
        // the button runs cancel, which sets it to 0.
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kivra

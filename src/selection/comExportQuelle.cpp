/*
 * Shows the stored export definitions that carry a statement and returns the NAME of the chosen
 * one in retVal, which is empty after a cancel. The first show runs formLoad(), which loads the
 * list; the OK button and a double click both end in ok(), which reads the grid's current row. The
 * model shows the recordset m_rs, so it is taken out of the model before it is closed, both on
 * reload and on destruction.
 */
#include "selection/comExportQuelle.h"

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "common/comSystemError.h"
#include "grids/comGridActions.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "shell_ui/comFormResizeController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(designPixels(1200), designPixels(375));
    // Qt makes push buttons in a dialog auto-default, so Enter would press the focused one. With
    // this off, Enter on a button goes to cmdOK, the default button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

comExportQuelle::comExportQuelle(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comExportQuelle"));
    setWindowTitle(QStringLiteral("Export..."));
    setFormTag(this, QStringLiteral("Farbe:1"));
    registerForm(this);

    m_rows = new RecordsetTableModel(this);
    dbgListe = makeChooserGrid(this, m_rows, QStringLiteral("Name"), QStringLiteral("NAME"));
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) { return gridKeyDown(event); });

    cmdNeu = makeButton(this, "cmdNeu", QStringLiteral("&Neu"));
    cmdAendern = makeButton(this, "cmdAendern", QStringLiteral("&Ändern"));
    cmdLoeschen = makeButton(this, "cmdLoeschen", QStringLiteral("&Löschen"));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Abbrechen"));
    // The program has no editor for export definitions.
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        b->setEnabled(false);
    cmdOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(dbgListe);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdNeu, cmdAendern, cmdLoeschen})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdNeu, &QPushButton::clicked, this, [] { showNotPossible(); });
    connect(cmdAendern, &QPushButton::clicked, this, [] { showNotPossible(); });
    connect(cmdLoeschen, &QPushButton::clicked, this, [] { showNotPossible(); });
    connect(cmdOK, &QPushButton::clicked, this, &comExportQuelle::ok);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        retVal.clear();
        reject();
    });
    connect(dbgListe, &QTableView::doubleClicked, this, &comExportQuelle::ok);
}

comExportQuelle::~comExportQuelle() {
    // Controller, grid and model let go first: the grid and the model are children of the dialog
    // and are destroyed only after this body and the members, m_rs among them.
    if (m_selController) m_selController->destructor();
    dbgListe->setRows(nullptr);
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        // An exception leaving a destructor would end the program.
        try {
            m_rs->Close();
        } catch (...) {
            // Closed with its database meanwhile.
        }
    }
}

void comExportQuelle::setVisible(bool visible) {
    m_firstShow.run(visible, [this] { formLoad(); });
    QDialog::setVisible(visible);
}

void comExportQuelle::formLoad() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, QStringLiteral("Referenzdaten"));
    comSetLocals(this, true);
    retVal.clear();
    loadList();
}

void comExportQuelle::loadList() {
    // Taken before the model is emptied, since the grid's current row goes with the old rows. The
    // first load starts at row 0.
    int position = m_loaded ? currentRow() : 0;
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        try {
            m_rs->Close();
        } catch (...) {
            // A recordset that will not close is dropped all the same.
        }
        m_rs.reset();
    }
    try {
        // With no database the throw lands in the catch below: the failure is logged, the list
        // stays empty and the dialog opens all the same.
        if (!globalDatabase) throw RuntimeException(runtimeError(91));
        // NULL fails a comparison with any value, so rows with a NULL statement stay out too. The
        // field dialog inserts its rows without a statement, just to remember a choice.
        m_rs = globalDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM EXPDEFS WHERE SQLSTMT <> '' ORDER BY NAME"), dao::dbOpenSnapshot);
        m_rows->setRecordset(m_rs);
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comExportQuelle.loadList"), currentFailure()));
    }
    const int count = m_rows->rowCount();
    // Row 4 of a list that now has 3 rows becomes 2, and so does -1, which means no current row.
    // With no rows the result is -1 and no row is made current.
    if (position == -1 || position >= count) position = count - 1;
    if (position >= 0) dbgListe->setCurrentIndex(dbgListe->model()->index(position, 0));
    // Created once, after the first load of the model; a reload only tells it that the recordset
    // has changed.
    if (!m_selController)
        m_selController = new comTDBGridSelController(dbgListe, m_rows, nullptr, this);
    else
        m_selController->recordsetChanged();
    m_loaded = true;
}

int comExportQuelle::currentRow() const {
    const QModelIndex current = dbgListe->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void comExportQuelle::ok() {
    // Stays empty when there is no current row or the read throws, so both end in the message
    // below, with the dialog left open.
    Variant name;
    try {
        const int row = currentRow();
        if (row >= 0) name = m_rows->value(row, m_rows->fieldIndex(QStringLiteral("NAME")));
    } catch (...) {
        // No row to read: as no choice.
    }
    if (IsEmptyOrNull(name)) {
        showMessage(
            QStringLiteral("Sie haben noch keine Datenquelle angewählt! Bitte wählen Sie eine Datenquelle "
                           "an!"),
            msgCritical);
        return;
    }
    retVal = name.toString();
    accept();
}

bool comExportQuelle::gridKeyDown(QKeyEvent* event) {
    // Search as you type and the controller's other keys come first.
    if (m_selController && m_selController->handleKeyDown(event)) return true;
    if (event->key() == Qt::Key_Insert) {
        showNotPossible();
        return true;
    }
    if (event->key() == Qt::Key_Delete) {
        showNotPossible();
        return true;
    }
    return false;
}

void comExportQuelle::keyPressEvent(QKeyEvent* event) {
    // Plain Escape goes through the cancel button so that retVal is cleared as well; QDialog's own
    // handling would only reject.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kivra

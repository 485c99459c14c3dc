/*
 * Lists the report definitions of one category in a grid and lets the user pick, add, copy, change
 * or delete one. The category has to be set before the first show, because setVisible then runs
 * formLoad, which reads the stored display choice and fills the list. The recordset is opened and
 * replaced in refreshList alone, which the display options, formLoad and updateReport all go
 * through. The commands leave their result in m_chosen, which the caller reads after the window
 * has closed. Editing and deleting a definition are handed to the comReport functions.
 */
#include "reports/comReportDialog.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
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
#include "reports/comReport.h"
#include "shell_ui/comFormResizeController.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

// Reading the display choice in formLoad and writing it in displayChosen share this name; with two
// different names the choice would not come back.
const QString kApp = QStringLiteral("Kivra");

// Qt makes the buttons of a dialog auto-default, so Enter would press whichever has the focus.
// Switching that off leaves Enter to cmdOK, the one default button.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(designPixels(1200), designPixels(375));
    b->setAutoDefault(false);
    return b;
}

// Only informs: there is no answer to give, and the command that called it goes on afterwards.
void showDeliveredNotice() {
    showMessage(
        msgText(QStringLiteral(
            "Dieser Bericht wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also "
            "nur bis zum nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit "
            "oder erstellen Sie einen eigenen Bericht!")),
        msgInformation);
}

} // namespace

comReportDialog::comReportDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comReportDialog"));
    setWindowTitle(QStringLiteral("Bericht wählen..."));
    setFormTag(this, QStringLiteral("Farbe:1"));
    registerForm(this);

    m_rows = new RecordsetTableModel(this);
    dbgListe = makeChooserGrid(this, m_rows, QStringLiteral("Name"), QStringLiteral("NAME"));
    // Without a header row.
    dbgListe->horizontalHeader()->hide();
    // The grid has the keyboard focus while the user moves through the list, so Insert and Delete
    // are caught there and not in the window's keyPressEvent.
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) { return gridKeyDown(event); });

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fraAnzeige"));
    frame->setFrameShape(QFrame::NoFrame);
    auto* options = new QVBoxLayout(frame);
    options->setContentsMargins(0, 0, 0, 0);
    const QString captions[3] = {QStringLiteral("nur &eigene Berichte"),
                                 QStringLiteral("nur &mitgelieferte Berichte"),
                                 QStringLiteral("&alles anzeigen")};
    for (int i = 0; i < 3; ++i) {
        optAnzeige[i] = new QRadioButton(captions[i], frame);
        optAnzeige[i]->setObjectName(QStringLiteral("optAnzeige(%1)").arg(i));
        options->addWidget(optAnzeige[i]);
        // The signal is clicked and not toggled: toggled would also fire for the option that loses
        // its mark and for setChecked in formLoad, and each would save and reload. The index i is
        // the value displayChosen stores: 0 own, 1 delivered, 2 all.
        connect(optAnzeige[i], &QRadioButton::clicked, this,
                [this, i] { guarded("optAnzeige_Click", [&] { displayChosen(i); }); });
    }

    cmdNeu = makeButton(this, "cmdNeu", QStringLiteral("&Neu"));
    cmdAendern = makeButton(this, "cmdAendern", QStringLiteral("&Ändern"));
    cmdLoeschen = makeButton(this, "cmdLoeschen", QStringLiteral("&Löschen"));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("Erstellen"));
    cmdCancel = makeButton(this, "cmdCancel", QStringLiteral("Abbrechen"));
    cmdOK->setDefault(true);

    auto* layout = new QHBoxLayout(this);
    // The window takes its size from its contents and cannot be dragged larger or smaller.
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

    connect(cmdNeu, &QPushButton::clicked, this, [this] { guarded("cmdNeu_Click", [this] { neu(); }); });
    connect(cmdAendern, &QPushButton::clicked, this,
            [this] { guarded("cmdAendern_Click", [this] { aendern(); }); });
    connect(cmdLoeschen, &QPushButton::clicked, this,
            [this] { guarded("cmdLoeschen_Click", [this] { loeschen(); }); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { guarded("cmdOK_Click", [this] { ok(); }); });
    // Needs no guard: it touches neither the database nor the list.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(dbgListe, &QTableView::doubleClicked, this,
            [this] { guarded("dbgListe_DblClick", [this] { ok(); }); });
}

comReportDialog::~comReportDialog() {
    // The controller holds the grid and the model, so it is ended first, while both still have
    // their rows.
    if (m_selController) m_selController->destructor();
    // The grid lets go of its rows before the recordset under them closes.
    dbgListe->setRows(nullptr);
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        try {
            m_rs->Close();
        } catch (...) {
            // Closing a recordset of a database closed meanwhile: nothing is left to release.
        }
    }
}

// Runs a command and turns whatever it throws into a logged message, since an exception must not
// travel out of a slot into Qt's event loop. The catch block has to be the place of the call,
// because showReportFailure works on the exception being handled. The routine is logged with the
// window's name in front, as in comReportDialog.cmdOK_Click.
template <typename Command> void comReportDialog::guarded(const char* routine, Command command) {
    try {
        command();
    } catch (...) {
        showReportFailure(QStringLiteral("comReportDialog.") + QString::fromLatin1(routine));
    }
}

void comReportDialog::constructor(const QString& l_category) {
    m_category = l_category;
}

// The list is filled before the base class shows the window, so it does not appear empty first.
void comReportDialog::setVisible(bool visible) {
    // Loaded when first shown: the caller's constructor call and bCreate come before.
    m_firstShow.run(visible, [this] { guarded("Form_Load", [this] { formLoad(); }); });
    QDialog::setVisible(visible);
}

void comReportDialog::formLoad() {
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    m_layout = std::make_unique<comTDBGridLayoutUB>();
    m_layout->Init(dbgListe, QStringLiteral("Referenzdaten"));
    // Hidden once more after the layout has been set up, so that the list stays without a header
    // whatever the layout did to it.
    dbgListe->horizontalHeader()->hide();
    m_display = CLngErrorless(
        GetSetting(kApp, QStringLiteral("Global"), QStringLiteral("AnzeigeBerichte"), QStringLiteral("2")));
    // A stored value the program never writes names no option: every definition is listed.
    if (m_display >= 0 && m_display <= 2) {
        // setChecked does not emit clicked, so the choice has to be applied by the explicit call
        // that follows.
        optAnzeige[m_display]->setChecked(true);
        displayChosen(m_display);
    }
    refreshList();
    if (!bCreate) {
        cmdAendern->hide();
        cmdLoeschen->hide();
        cmdNeu->hide();
        cmdOK->setText(QStringLiteral("OK"));
    }
    comSetLocals(this, true);
}

void comReportDialog::displayChosen(int choice) {
    m_display = choice;
    SaveSetting(kApp, QStringLiteral("Global"), QStringLiteral("AnzeigeBerichte"), QString::number(choice));
    refreshList();
}

// Called from outside the window; a reload that fails is reported here and does not end the
// command that asked for it.
void comReportDialog::updateReport() {
    guarded("updateReport", [this] { refreshList(); });
}

// Replaces the snapshot by a new one, because a snapshot does not show rows added, changed or
// deleted after it was opened. The row number is read first, while the grid still has its old
// rows; the model then lets go of the recordset before it is closed.
void comReportDialog::refreshList() {
    int position = m_rs ? currentRow() : 0;
    m_rows->setRecordset(nullptr);
    if (m_rs) {
        try {
            m_rs->Close();
        } catch (...) {
            // A recordset that will not close is dropped all the same.
        }
        m_rs.reset();
    }
    QString statement = QStringLiteral("SELECT * FROM REPORTS WHERE [category]=") + dao::sqlQuote(m_category);
    if (m_display == 0)
        statement += QStringLiteral(" AND REPKEY > 999 ORDER BY NAME");
    else if (m_display == 1)
        statement += QStringLiteral(" AND REPKEY < 999 ORDER BY NAME");
    else
        statement += QStringLiteral(" ORDER BY NAME");
    // By now the old recordset is gone, so without a database the list stays empty and the error
    // is reported by the caller's guard.
    if (!globalDatabase) throw RuntimeException(runtimeError(91));
    m_rs = globalDatabase->OpenRecordset(statement, dao::dbOpenSnapshot);
    m_rows->setRecordset(m_rs);
    const int count = m_rows->rowCount();
    // Keeps the place in the list, not the definition. With the last of five rows deleted,
    // position 4 meets a count of 4 and becomes 3. No current row leads to the last one, and an
    // empty list gives -1, which selects nothing.
    if (position == -1 || position >= count) position = count - 1;
    if (position != -1) dbgListe->setCurrentIndex(dbgListe->model()->index(position, 0));
    // Created at the first load and kept; later loads only tell it that the rows under it were
    // exchanged.
    if (!m_selController)
        m_selController = new comTDBGridSelController(dbgListe, m_rows, nullptr, this);
    else
        m_selController->recordsetChanged();
    m_loaded = true;
}

int comReportDialog::currentRow() const {
    const QModelIndex current = dbgListe->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// 0 stands for no current row; the commands treat it as nothing to work on.
qint32 comReportDialog::currentKey() const {
    const int row = currentRow();
    if (row < 0) return 0;
    return CLngErrorless(m_rows->value(row, m_rows->fieldIndex(QStringLiteral("REPKEY"))));
}

QString comReportDialog::currentName() const {
    const int row = currentRow();
    if (row < 0) return QString();
    return CStrErrorless(m_rows->value(row, m_rows->fieldIndex(QStringLiteral("NAME"))));
}

// Offers to copy the current definition, and starts an empty one when the answer is No or no named
// row is current. Insert in the grid leads here too, so the button's state is checked again.
void comReportDialog::neu() {
    if (!cmdNeu->isEnabled()) return;
    const qint32 key = currentKey();
    const QString name = currentName();
    if (key != 0 && !IsEmptyOrNull(name) &&
        askYesNo(
            msgText(QStringLiteral("Für den neuen Bericht den aktuell markierten Bericht '$0' kopieren?"),
                    {Variant(name)}),
            ansNo)) {
        m_chosen = copyRecord(globalDatabase, QStringLiteral("REPORTS"), QStringLiteral("REPKEY"), key,
                              QStringLiteral("NAME"));
        // A key of 0 or less means that no copy was made, so there is nothing to edit and no key
        // to return.
        if (m_chosen <= 0) {
            m_chosen = 0;
            return;
        }
        // The list is reloaded before the edit dialog opens, so the copy is already in it while
        // its properties are being changed.
        comReportUpdateList(m_chosen);
        comReportEdit(m_chosen);
        return;
    }
    comReportNew(m_category);
}

void comReportDialog::aendern() {
    const qint32 key = currentKey();
    if (key >= 1 && key <= 998) showDeliveredNotice();
    // Remembered so that closing by the title bar after an edit still returns this key; ok
    // replaces it with the current row.
    m_chosen = key;
    if (key > 0) comReportEdit(key);
}

void comReportDialog::loeschen() {
    if (!cmdLoeschen->isEnabled()) return;
    const qint32 key = currentKey();
    if (key < 1) return;
    if (key < 999) showDeliveredNotice();
    // Reset before the deletion, so that the title bar's close box cannot return the key of a
    // deleted definition. This holds even when the user then answers No.
    m_chosen = 0;
    comReportDelete(key, true);
}

// Takes the row that is current now, whatever earlier commands left in m_chosen. With no row the
// window stays open.
void comReportDialog::ok() {
    m_chosen = currentKey();
    if (m_chosen <= 0) return;
    accept();
}

void comReportDialog::cancel() {
    m_chosen = 0;
    reject();
}

// True means the key is used up and the grid does not act on it. The selection controller is asked
// first, so a key it handles never reaches Insert or Delete here.
bool comReportDialog::gridKeyDown(QKeyEvent* event) {
    if (m_selController && m_selController->handleKeyDown(event)) return true;
    if (event->key() == Qt::Key_Insert) {
        guarded("dbgListe_KeyDown", [this] { neu(); });
        return true;
    }
    if (event->key() == Qt::Key_Delete) {
        guarded("dbgListe_KeyDown", [this] { loeschen(); });
        return true;
    }
    return false;
}

void comReportDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is the cancel button; the close box alone leaves the chosen key as it is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kivra

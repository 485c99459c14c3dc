// The person sheet's field rules, its family and documents tabs and the members other windows
// call on it.

#include "persons/kivPersonenEigenschaften.h"

#include "binding/comFormDAORSBindController.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comKeyRules.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "common/comOptionen.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "documents/comDokument.h"
#include "documents/prgDokumentDialoge.h"
#include "familytree/prgStammbaum.h"
#include "grids/comGridMarks.h"
#include "grids/comTDBGridLayout.h"
#include "grids/comTDBGridSelController.h"
#include "persons/prgPerson.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/variant/comClock.h"
#include "refdata/comReferenzdaten.h"
#include "reports/comTemplateVariables.h"
#include "shell_ui/comSelectDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

namespace kivra {

namespace {

// Fills and runs the person sheet's family and documents tabs and applies the rules of its entry
// boxes. The two page builders make the controls and must run before connectRules, which ties them
// to their commands. Each tab keeps its grid, model, layout, sort choice and recordset in one
// GridList; Form_Load_Init_DataGrids prepares these, then setFamilieRS and setDokumenteRS build a
// statement and hand it to fillList. Header clicks and change notices come back through the same
// two methods, so a refill takes one path. The sheet's key ties it together: with key 0 the
// refreshes, new documents and the family tree do nothing. Programmed changes to the boxes run
// under m_settingBox where they must not count as typing.
const QString section = QStringLiteral("PersonenEigenschaften");

// The object name is read as Latin-1, so it has to stay plain ASCII; the caption is a QString and
// may hold umlauts. The parent owns the button.
QPushButton* pageButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    setEnterRule(b);
    return b;
}

KivGridView* listGrid(QWidget* parent, const char* name) {
    auto* grid = new KivGridView(parent);
    grid->setObjectName(QLatin1String(name));
    return grid;
}

// The documents page and its "&Neueingabe" take a dropped file.
class DropFilter : public QObject {
public:
    // The filter becomes a child of the page it is made for and goes with it, so the callback
    // cannot outlive the sheet it captures as long as the page belongs to that sheet.
    DropFilter(QObject* parent, std::function<void(const QString&)> dropped)
        : QObject(parent), m_dropped(std::move(dropped)) {}

protected:
    // Takes a drag as soon as it carries URLs and looks at the number and kind of files only at
    // the drop. Two files dropped together are therefore consumed, but singleDroppedFile gives an
    // empty name and the callback is not run. Events not handled here go on to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast serves
            // both. The move has to be accepted as well as the entering, or Qt may refuse the drop
            // at that place.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = kivPersonenEigenschaften::singleDroppedFile(drop->mimeData());
            drop->acceptProposedAction();
            if (!file.isEmpty()) m_dropped(file);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QString&)> m_dropped;
};

} // namespace

// Besides the controls, this sets the grid and the prefix of m_family. The prefix keeps the stored
// layout of this list apart from the documents list, which uses the same section; changing it
// would cut the list off from the settings stored under it.
QWidget* kivPersonenEigenschaften::buildPageFamilie() {
    auto* page = new QWidget(this);
    dbgFamilie = listGrid(page, "dbgFamilie");
    cmdVKEYSeek = pageButton(page, "cmdVKEYSeek", QStringLiteral("&Vater..."));
    cmdMKEYSeek = pageButton(page, "cmdMKEYSeek", QStringLiteral("M&utter..."));
    cmdSohnNeu = pageButton(page, "cmdSohnNeu", QStringLiteral("&Sohn..."));
    cmdTochterNeu = pageButton(page, "cmdTochterNeu", QStringLiteral("&Tochter..."));
    cmdFamilieAendern = pageButton(page, "cmdFamilieAendern", QStringLiteral("&Ändern"));
    // Hidden from the start; a double click in the grid runs the same openFamilyRow, and
    // enableListButtons still keeps the button's state.
    cmdFamilieAendern->hide();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdVKEYSeek, cmdMKEYSeek, cmdSohnNeu, cmdTochterNeu, cmdFamilieAendern})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(dbgFamilie, 1);
    layout->addLayout(buttons);
    m_family.grid = dbgFamilie;
    m_family.prefix = QStringLiteral("Familie");
    return page;
}

// Sets up m_documents as buildPageFamilie does for m_family, and makes both the page and its
// "&Neueingabe" button drop targets. A dropped file goes to newDocument, the method the button
// calls with an empty name.
QWidget* kivPersonenEigenschaften::buildPageDokumente() {
    auto* page = new QWidget(this);
    dbgDokumente = listGrid(page, "dbgDokumente");
    cmdDokumentNeu = pageButton(page, "cmdDokumentNeu", QStringLiteral("&Neueingabe"));
    cmdDokumentAendern = pageButton(page, "cmdDokumentAendern", QStringLiteral("Details/&Ändern"));
    cmdDokumentStarten = pageButton(page, "cmdDokumentStarten", QStringLiteral("&Starten"));
    cmdDokumentLoeschen = pageButton(page, "cmdDokumentLoeschen", QStringLiteral("&Löschen"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdDokumentNeu, cmdDokumentAendern, cmdDokumentStarten, cmdDokumentLoeschen})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(dbgDokumente, 1);
    layout->addLayout(buttons);
    // One filter serves both targets. The button needs its own registration, because a widget that
    // accepts drops receives the drag events over its area itself.
    auto* drops = new DropFilter(page, [this](const QString& file) { newDocument(file); });
    for (QWidget* target : {page, static_cast<QWidget*>(cmdDokumentNeu)}) {
        target->setAcceptDrops(true);
        target->installEventFilter(drops);
    }
    m_documents.grid = dbgDokumente;
    m_documents.prefix = QStringLiteral("Dokumente");
    return page;
}

// Has to run once, after all pages are built: it dereferences the controls of both tabs, and a
// second run would connect each command twice. The models and selection controllers need not exist
// yet, since the handlers look them up when they are called.
void kivPersonenEigenschaften::connectRules() {
    for (QLineEdit* box :
         {fldSUCHCODE, fldNAME, fldVORNAME, fldZUSATZ, fldSTRASSE, fldLAND, fldPLZ, fldWOHNORT, fldWEBNAME,
          fldTELEFON, fldTELEFON2, fldEMAIL, fldLINK, fldQUELLE, fldKIVRATIEFE, fldVKEY, fldMKEY})
        connect(box, &QLineEdit::textChanged, this, [this] {
            // Text put in by code under m_settingBox is no change by the user. Proposals and place
            // lookups set their boxes without the flag, so they do count as changes.
            if (!m_settingBox) updateApplyButton();
        });
    connect(fldMEMO, &QPlainTextEdit::textChanged, this, [this] {
        if (m_settingBox) return;
        updateApplyButton();
        updateDataFilled();
    });
    // Qt sends clicked only for the user's action and not for setChecked, so this box needs no
    // check of m_settingBox.
    connect(fldKIVRAUM, &QCheckBox::clicked, this, [this] { updateApplyButton(); });
    connect(fldBERUF, &QComboBox::currentTextChanged, this, [this] {
        if (m_settingBox) return;
        // The length rule runs first, so that the button is judged by the text that remains after
        // an overlong entry was taken back.
        lengthRule(fldBERUF, m_berufMax, m_berufText, m_berufTyped);
        updateApplyButton();
    });
    connect(fldNOTIZ, &QComboBox::currentTextChanged, this, [this] {
        if (m_settingBox) return;
        lengthRule(fldNOTIZ, m_notizMax, m_notizText, m_notizTyped);
        updateApplyButton();
    });
    connect(cmdSeekORT, &QPushButton::clicked, this, [this] { lookupPlace(QString()); });
    connect(cmdVKEYOpen, &QPushButton::clicked, this, [this] { openParent(true); });
    connect(cmdMKEYOpen, &QPushButton::clicked, this, [this] { openParent(false); });
    connect(cmdVKEYSeek, &QPushButton::clicked, this, [this] { pickParent(true); });
    connect(cmdMKEYSeek, &QPushButton::clicked, this, [this] { pickParent(false); });
    connect(cmdSohnNeu, &QPushButton::clicked, this, [this] { newChild(QStringLiteral("Mann")); });
    connect(cmdTochterNeu, &QPushButton::clicked, this, [this] { newChild(QStringLiteral("Frau")); });
    connect(cmdFamilieAendern, &QPushButton::clicked, this, [this] { openFamilyRow(); });
    connect(dbgFamilie, &QAbstractItemView::doubleClicked, this, [this] { openFamilyRow(); });
    setEnterOpensRow(dbgFamilie);
    connect(cmdDokumentNeu, &QPushButton::clicked, this, [this] { newDocument(QString()); });
    connect(cmdDokumentAendern, &QPushButton::clicked, this, [this] { changeDocumentRow(); });
    connect(cmdDokumentStarten, &QPushButton::clicked, this, [this] { startDocumentRow(); });
    connect(dbgDokumente, &QAbstractItemView::doubleClicked, this, [this] { startDocumentRow(); });
    setEnterOpensRow(dbgDokumente);
    connect(cmdDokumentLoeschen, &QPushButton::clicked, this, [this] { deleteDocuments(); });
    connect(dbgFamilie->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { headerClicked(m_family, column); });
    connect(dbgDokumente->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { headerClicked(m_documents, column); });
    // The pointers captured here lead to members of the sheet, not to the loop's array, which
    // holds copies of the pointers only. The selection is read at each event because fillList
    // makes it with the first successful filling.
    for (GridList* list : {&m_family, &m_documents}) {
        KivGridView* grid = list->grid;
        grid->setMouseDownHandler([this, list](Qt::MouseButton b, Qt::KeyboardModifiers modifiers,
                                               const QPoint& at) {
            list->grid->setFocus();
            bool taken = false;
            // The controller gets number codes: 2 for the right button and 1 for any other, and 2
            // for Ctrl or 0 without it. A right click with Ctrl arrives as 2, 2. Shift is not
            // passed on.
            if (list->selection)
                taken = list->selection->handleMouseDown(
                    b == Qt::RightButton ? 2 : 1, modifiers & Qt::ControlModifier ? 2 : 0, at.x(), at.y());
            // The menu comes after the controller has handled the press, so it meets the marks as
            // the click left them. The event lies on the stack and is valid only during the hook's
            // call.
            if (b == Qt::RightButton) {
                QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), list->grid->mapToGlobal(QPointF(at)),
                                  Qt::RightButton, Qt::RightButton, modifiers);
                callHook(hooks().showEditPopup, "showEditPopup", static_cast<QWidget*>(this),
                         static_cast<const QMouseEvent*>(&event));
            }
            return taken;
        });
        grid->setKeyDownHandler(
            [list](QKeyEvent* event) { return list->selection && list->selection->handleKeyDown(event); });
    }
}

// ---- field rules ----

void kivPersonenEigenschaften::lengthRule(QComboBox* box, int maxLen, QString& lastText, bool& typed) {
    // Keeps the last text that fitted and puts it back when a longer one arrives. With maxLen 3
    // and "abc" accepted, typing a fourth letter beeps and restores "abc"; lastText and typed stay
    // as they were. A maxLen of 0 or less sets no limit.
    const QString text = box->currentText();
    if (maxLen > 0 && text.length() > maxLen) {
        QApplication::beep();
        // setEditText sends currentTextChanged again. Without the flag the handler would enter
        // this rule a second time and count the restored text as typed.
        m_settingBox = true;
        box->setEditText(lastText);
        m_settingBox = false;
        return;
    }
    lastText = text;
    typed = true;
}

// Needed after code has filled the box: under m_settingBox the change handler skips lengthRule, so
// the new text is not noted there. Without this call a later overlong entry would fall back to an
// older text, and a value merely loaded could count as typed.
void kivPersonenEigenschaften::markBerufUnchanged() {
    m_berufText = fldBERUF->currentText();
    m_berufTyped = false;
}

// The counterpart of markBerufUnchanged for the note box, with its own text and flag, so that the
// two boxes never share a fallback text.
void kivPersonenEigenschaften::markNotizUnchanged() {
    m_notizText = fldNOTIZ->currentText();
    m_notizTyped = false;
}

void kivPersonenEigenschaften::valueListCheck(QComboBox* box, bool active, bool& typed, const QString& kind) {
    // Cleared first: the question may move the focus, and leaving again must not ask twice.
    const bool ask = active && typed;
    // Also cleared when the check is not active, so an entry typed before the check was switched
    // on raises no question later unless it is typed again.
    typed = false;
    if (ask)
        comReferenzdatenAddIfMissing(box->currentText(), QStringLiteral("VORLAGEN"),
                                     QStringLiteral("VORLAGE"), kind, false);
}

// Fills the search code only while it is empty, so an entry by the user is never replaced. Name
// "A" and first name "B" give "A, B"; if one of them is empty the other stands alone, without the
// comma.
void kivPersonenEigenschaften::proposeSuchcode() {
    if (!fldSUCHCODE->text().isEmpty()) return;
    if (fldNAME->text().isEmpty())
        fldSUCHCODE->setText(fldVORNAME->text());
    else if (fldVORNAME->text().isEmpty())
        fldSUCHCODE->setText(fldNAME->text());
    else
        fldSUCHCODE->setText(fldNAME->text() + QStringLiteral(", ") + fldVORNAME->text());
}

// Takes the first name and falls back to the surname only when there is no first name: "A" and "B"
// as name and first name give "B".
void kivPersonenEigenschaften::proposeWebname() {
    if (!fldWEBNAME->text().isEmpty()) return;
    fldWEBNAME->setText(fldVORNAME->text().isEmpty() ? fldNAME->text() : fldVORNAME->text());
}

// An empty fieldName, as the button passes it, asks comReferenzdatenSelectPlace; a name tells
// comReferenzdatenLookupPlace which box was left. Both start from what the boxes hold now, so a
// corrected country has to be in its box before the call.
void kivPersonenEigenschaften::lookupPlace(const QString& fieldName) {
    const LandPLZOrt place =
        fieldName.isEmpty()
            ? comReferenzdatenSelectPlace(fldLAND->text(), fldPLZ->text(), QString())
            : comReferenzdatenLookupPlace(fieldName, fldLAND->text(), fldPLZ->text(), fldWOHNORT->text());
    // An invalid result changes nothing, so what the user typed stays.
    if (!place.IsValid) return;
    fldLAND->setText(place.Land);
    fldPLZ->setText(place.PLZ);
    fldWOHNORT->setText(place.Ort);
    // The dialling code goes in only where no phone number stands; blanks alone count as empty.
    if (fldTELEFON->text().trimmed().isEmpty()) fldTELEFON->setText(place.Vorwahl);
}

// Runs the rule of the box the focus has just left; control must not be null, since its parent is
// read. With toStore set, the value list questions are skipped and their typed flags stay, so the
// question can still come on a later leaving. Nothing runs before the sheet is loaded or after it
// is unloaded, when the boxes are not the user's to change.
void kivPersonenEigenschaften::leftControl(QWidget* control, bool toStore) {
    if (!m_loaded || m_unloaded) return;
    if (control == fldVORNAME) {
        proposeSuchcode();
        proposeWebname();
    } else if (control == fldLAND) {
        // "de" becomes "DE" before the lookup reads the box. Text already in capitals is not set
        // again, as setText would clear the box's undo history.
        if (fldLAND->text() != fldLAND->text().toUpper()) fldLAND->setText(fldLAND->text().toUpper());
        lookupPlace(QStringLiteral("LAND"));
    } else if (control == fldPLZ) {
        lookupPlace(QStringLiteral("PLZ"));
    } else if (control == fldWOHNORT) {
        lookupPlace(QStringLiteral("ORT"));
    } else if (control == fldBERUF || control->parentWidget() == fldBERUF) {
        if (!toStore) valueListCheck(fldBERUF, autoBerufActive, m_berufTyped, QStringLiteral("Beruf"));
    } else if (control == fldNOTIZ || control->parentWidget() == fldNOTIZ) {
        if (!toStore) valueListCheck(fldNOTIZ, autoNotizActive, m_notizTyped, QStringLiteral("Notiz-P"));
    } else if (control == fldGEBURTSTAG || control == fldTODESTAG || control == fldGESCHLECHT ||
               control->parentWidget() == fldGEBURTSTAG || control->parentWidget() == fldTODESTAG) {
        updateApplyButton();
    }
}

// Refreshes both value lists whatever sRefDat names, and only while a record is open, since the
// binder belongs to m_edit. The flag keeps the refilled boxes from being taken for typing.
void kivPersonenEigenschaften::updateRefDat(const QString& sRefDat) {
    Q_UNUSED(sRefDat);
    if (!m_edit.isOpen()) return;
    m_settingBox = true;
    try {
        m_edit.binder().updateComboBox(QStringLiteral("BERUF"));
        m_edit.binder().updateComboBox(QStringLiteral("NOTIZ"));
    } catch (...) {
        // Catching everything here also makes sure the flag is cleared below; were it left set,
        // the sheet would no longer notice typed changes.
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:updateRefDat"), currentFailure()));
    }
    m_settingBox = false;
}

// ---- lists ----

void kivPersonenEigenschaften::Form_Load_Init_DataGrids() {
    // Prepares one list without reading any rows. The columns are given to the layout before Init
    // ties it to the grid, and the sort settings are read only after Init has named the section
    // and prefix. Without stored settings the sort is column 0, ascending.
    const auto setUp = [this](GridList& list, const QStringList& columns, const char* sortCol,
                              const char* sortAsc) {
        list.model = new RecordsetTableModel(this);
        list.layout = std::make_unique<comTDBGridLayout>();
        list.layout->InitColumns(columns);
        list.layout->Init(list.grid, section, list.prefix, QString());
        list.sortCol =
            CLngErrorless(Variant(list.layout->GridGetSetting(QLatin1String(sortCol), QStringLiteral("0"))));
        list.sortAsc = CBoolErrorless(
            Variant(list.layout->GridGetSetting(QLatin1String(sortAsc), QStringLiteral("True"))));
    };
    try {
        // The second part of each column text is a field name and has to match an alias in the
        // statement of setFamilieRS. KEY is selected there too but is no column here;
        // openFamilyRow reads it from the model.
        setUp(m_family,
              {QStringLiteral("Fam-Beziehung|FAMBEZ|Text|1500"), QStringLiteral("Name|SUCHCODE|Text|1500"),
               QStringLiteral("Ort|ORT|Text|1500"),
               QStringLiteral("Geburtstag|GEB|Datum|1005|ZelleGrün:Monat")},
              "FamilienlisteSortCol", "FamilienlisteSortAsc");
        setUp(m_documents,
              {QStringLiteral("Datum|DATUM|Datum|1005|ZelleGrün:MonatJahr"),
               QStringLiteral("Dateiname|FILENAME|Text|3000"), QStringLiteral("Bemerkung|COMMENT|Text|3000"),
               QStringLiteral("Kategorie|KATEGORIE|Text|1500")},
              "DokumenteSortCol", "DokumenteSortAsc");
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:Form_Load_Init_DataGrids"),
                                currentFailure()));
    }
}

// Turns the sort column's number into the field behind it. A stored number may not fit the present
// columns: with four columns, 7 or -1 falls back to column 0. A grid without columns gives an
// empty name, for which setDokumenteRS adds no ORDER BY.
QString kivPersonenEigenschaften::sortField(GridList& list) const {
    if (list.grid->columnCount() == 0) return QString();
    const int column = list.sortCol >= 0 && list.sortCol < list.grid->columnCount() ? list.sortCol : 0;
    return list.grid->column(column).dataField;
}

// Swaps the rows of one list; the list's model must exist by then. If the statement fails, the
// error goes to the trace and the list stays empty with no recordset.
void kivPersonenEigenschaften::fillList(GridList& list, const QString& statement) {
    // The model and the grid let go of the old recordset before it is closed, so that a repaint
    // cannot read from a closed one.
    if (list.model) list.model->setRecordset(nullptr);
    list.grid->setRows(nullptr);
    dao::closeQuietly(list.rs);
    list.rs.reset();
    try {
        // A snapshot does not follow later changes to the tables; they show only after a refill,
        // as updateKEY and updateDKEY do it.
        list.rs = mandantDatabase->OpenRecordset(statement, dao::dbOpenSnapshot);
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("kivPersonenEigenschaften:fillList"), currentFailure()));
        return;
    }
    list.model->setRecordset(list.rs);
    list.grid->setRows(list.model);
    // A list opened stands on its first row, as its recordset does; refilled with a row noted,
    // the caller moves it back there.
    if (list.model->rowCount() > 0 && !list.grid->currentIndex().isValid())
        list.grid->selectionModel()->setCurrentIndex(list.grid->model()->index(0, 0),
                                                     QItemSelectionModel::NoUpdate);
    // One controller serves all fillings, since the grid's handlers and the frame reach it through
    // the GridList. Later fillings only tell it that the rows behind it are others.
    if (!list.selection)
        list.selection = new comTDBGridSelController(list.grid, list.model, nullptr, this);
    else
        list.selection->recordsetChanged();
    list.selection->searchFieldChanged(sortField(list));
    enableListButtons();
    updateDataFilled();
}

// Joins four selects into one list: father, mother, children and grandchildren. UNION drops equal
// rows, so a grandchild reached through both parents appears once, while someone who is both child
// and grandchild appears under each relation. The WHERE on PERSONEN.KEY removes the unmatched rows
// of the LEFT JOINs. FAMBEZ sorted descending gives Vater, Mutter, Kind, Enkel, with the birthday
// deciding within a group; a renamed relation would move its group.
void kivPersonenEigenschaften::setFamilieRS() {
    const QString k = QString::number(key);
    const QString statement =
        QStringLiteral("(SELECT 'Vater' AS FAMBEZ, PERSONEN_1.KEY AS KEY, PERSONEN_1.SUCHCODE AS SUCHCODE, "
                       "PERSONEN_1.WOHNORT AS ORT, PERSONEN_1.GEBURTSTAG AS GEB ") +
        QStringLiteral("FROM PERSONEN INNER JOIN PERSONEN AS PERSONEN_1 ON PERSONEN.VKEY = PERSONEN_1.KEY ") +
        QStringLiteral("WHERE PERSONEN.KEY=") + k + QStringLiteral(")") +
        QStringLiteral("UNION (SELECT 'Mutter' AS FAMBEZ, PERSONEN_1.KEY AS KEY, PERSONEN_1.SUCHCODE AS "
                       "SUCHCODE, PERSONEN_1.WOHNORT AS ORT, PERSONEN_1.GEBURTSTAG AS GEB ") +
        QStringLiteral("FROM PERSONEN INNER JOIN PERSONEN AS PERSONEN_1 ON PERSONEN.MKEY = PERSONEN_1.KEY ") +
        QStringLiteral("WHERE PERSONEN.KEY=") + k + QStringLiteral(")") +
        QStringLiteral(
            "UNION (SELECT 'Kind' AS FAMBEZ, PERSONEN_1.KEY AS KEY, PERSONEN_1.SUCHCODE AS SUCHCODE, "
            "PERSONEN_1.WOHNORT AS ORT, PERSONEN_1.GEBURTSTAG AS GEB ") +
        QStringLiteral(
            "FROM PERSONEN AS PERSONEN_1 LEFT JOIN PERSONEN ON (PERSONEN_1.VKEY = PERSONEN.KEY) OR "
            "(PERSONEN_1.MKEY = PERSONEN.KEY) ") +
        QStringLiteral("WHERE PERSONEN.KEY=") + k + QStringLiteral(")") +
        QStringLiteral("UNION (SELECT 'Enkel' AS FAMBEZ, PERSONEN_2.KEY AS [KEY], PERSONEN_2.SUCHCODE AS "
                       "SUCHCODE, PERSONEN_2.WOHNORT AS ORT, PERSONEN_2.GEBURTSTAG AS GEB ") +
        QStringLiteral("FROM PERSONEN AS PERSONEN_2 LEFT JOIN (PERSONEN AS PERSONEN_1 LEFT JOIN PERSONEN ON "
                       "(PERSONEN_1.VKEY = PERSONEN.KEY) OR (PERSONEN_1.MKEY = PERSONEN.KEY)) ") +
        QStringLiteral("ON (PERSONEN_2.VKEY = PERSONEN_1.KEY) OR (PERSONEN_2.MKEY = PERSONEN_1.KEY) ") +
        QStringLiteral("WHERE PERSONEN.KEY=") + k + QStringLiteral(")") +
        QStringLiteral(" ORDER BY FAMBEZ DESC, GEB");
    fillList(m_family, statement);
}

// KEYTYPE has to be the text newDocument passes on creation: it keeps out documents stored under
// the same number with another key type.
void kivPersonenEigenschaften::setDokumenteRS() {
    QString statement = QStringLiteral("SELECT * FROM DOKUMENTE WHERE KEY=") + QString::number(key) +
                        QStringLiteral(" AND KEYTYPE='KEY'");
    // The column's data field comes from the stored layout, which the user may edit: only a
    // column of the table may reach the statement.
    const QString field = sortField(m_documents);
    if (!field.isEmpty() && FieldExists(mandantDatabase, QStringLiteral("DOKUMENTE"), field)) {
        // The brackets let a field name with blanks or a reserved word pass. Column 0 of the
        // built-in layout, sorted downwards, gives " ORDER BY [DATUM] DESC".
        statement += QStringLiteral(" ORDER BY [") + field + QLatin1Char(']');
        if (!m_documents.sortAsc) statement += QStringLiteral(" DESC");
    }
    fillList(m_documents, statement);
}

// A second click on the same heading turns the direction; another heading starts ascending. The
// choice is stored before the refill, because sortField reads it while the list is filled again.
void kivPersonenEigenschaften::headerClicked(GridList& list, int column) {
    if (column == list.sortCol) {
        list.sortAsc = !list.sortAsc;
    } else {
        list.sortCol = column;
        list.sortAsc = true;
    }
    if (&list == &m_family)
        setFamilieRS();
    else
        setDokumenteRS();
}

// Looks at the rows only, not at the current row, so the commands still check for one themselves.
// "&Neueingabe" is left out because it needs no row.
void kivPersonenEigenschaften::enableListButtons() {
    const bool family = m_family.model && m_family.model->rowCount() > 0;
    cmdFamilieAendern->setEnabled(family);
    const bool documents = m_documents.model && m_documents.model->rowCount() > 0;
    for (QPushButton* b : {cmdDokumentAendern, cmdDokumentStarten, cmdDokumentLoeschen})
        b->setEnabled(documents);
}

// Refills a list and returns to the same row number, not to the same record. If the last of five
// rows (position 4) was current and one is gone, four rows remain and position 3 is taken. With no
// current row before, the last row becomes current.
void kivPersonenEigenschaften::keepPosition(GridList& list, bool family) {
    if (key == 0) return;
    int position = -1;
    // Has to be read before the refill, since fillList takes the rows from the grid and then
    // stands on the first one.
    if (list.grid->currentIndex().isValid()) position = list.grid->currentIndex().row();
    if (family)
        setFamilieRS();
    else
        setDokumenteRS();
    const int rows = list.model ? list.model->rowCount() : 0;
    if (position == -1 || position >= rows) position = rows - 1;
    // An empty list would leave position at -1, for which there is no index to set.
    if (rows == 0) return;
    list.grid->selectionModel()->setCurrentIndex(list.grid->model()->index(position, 0),
                                                 QItemSelectionModel::NoUpdate);
}

// Which person changed makes no difference: the list is read anew in full, as any person may be a
// relative shown here.
void kivPersonenEigenschaften::updateKEY(qint32 fkey) {
    Q_UNUSED(fkey);
    keepPosition(m_family, true);
}

void kivPersonenEigenschaften::updateDKEY(qint32 dkey) {
    Q_UNUSED(dkey);
    keepPosition(m_documents, false);
}

// ---- family ----

void kivPersonenEigenschaften::pickParent(bool father) {
    // Starts the choice at the parent now in the box; text that names no key counts as 0.
    QLineEdit* keyBox = father ? fldVKEY : fldMKEY;
    QLineEdit* nameBox = father ? fldVATER : fldMUTTER;
    const ReferencePersonChoice choice =
        selectReferencePerson(keyFromText(keyBox->text()).value_or(0),
                              father ? QStringLiteral("Vater") : QStringLiteral("Mutter"), key);
    if (!choice.valid) return;
    // Tested before a box is touched, so a refused choice leaves the old parent in place.
    if (!parentAllowed(choice.key)) return;
    keyBox->setText(QString::number(choice.key));
    nameBox->setText(choice.name);
    // A chosen parent is saved at once, together with whatever else was changed on the sheet.
    saveData();
}

// With key 0 the person has no key yet that a choice could equal. Otherwise only the person's own
// key is refused, with a message, so callers need not tell the user again.
bool kivPersonenEigenschaften::parentAllowed(qint32 parent) const {
    if (key == 0 || parent != key) return true;
    showMessage(QStringLiteral("Eine Person kann nicht ihr eigener Vater oder ihre eigene Mutter sein."),
                msgExclamation);
    return false;
}

// Goes by the key in the box, even one not yet saved. Without a usable key the button becomes the
// choice of a parent.
void kivPersonenEigenschaften::openParent(bool father) {
    const qint32 parent = keyFromText((father ? fldVKEY : fldMKEY)->text()).value_or(0);
    if (parent != 0)
        openPerson(parent);
    else
        pickParent(father);
}

// The sheet's person becomes one parent and the other stays 0. Only "Frau" puts the key in the
// mother's place; any other text, an empty one too, makes the person the father. The sex passed on
// is the child's.
void kivPersonenEigenschaften::newChild(const QString& sex) {
    if (fldGESCHLECHT->currentText() == QLatin1String("Frau"))
        newPerson(0, key, sex);
    else
        newPerson(key, 0, sex);
}

// KEY is looked up by name in the model, because it is no visible column and the user may
// rearrange those. No row, no such field or an unusable key all end as 0 and a beep.
void kivPersonenEigenschaften::openFamilyRow() {
    const QModelIndex current = dbgFamilie->currentIndex();
    qint32 relative = 0;
    if (current.isValid() && m_family.model) {
        const int field = m_family.model->fieldNames().indexOf(QStringLiteral("KEY"));
        if (field >= 0) relative = keyFromStored(m_family.model->value(current.row(), field)).value_or(0);
    }
    if (relative != 0)
        openPerson(relative);
    else
        QApplication::beep();
}

void kivPersonenEigenschaften::makeFamilyTree() {
    if (key == 0) return;
    // The box's whole number as the sheet stores it; anything else leaves the depth to the tree
    // settings (0), as an empty box does.
    const double typed = wholeNumberFromTypedText(fldKIVRATIEFE->text()).value_or(0);
    // The range is tested while the number is still a double, as converting one that does not fit
    // an int is undefined in C++. 5 is passed as 5, while 40000 lies above 32767 and becomes 0.
    makeTree(key, typed >= -32768 && typed <= 32767 ? static_cast<int>(typed) : 0, true);
}

// ---- grid toolbar and list settings ----

kivPersonenEigenschaften::GridList* kivPersonenEigenschaften::currentList() {
    // Gives null on tabs without a list, so each caller has to test the result. The pointer leads
    // to a member of the sheet and must not be kept beyond it.
    if (selectedTab() == m_familyTab) return &m_family;
    if (selectedTab() == m_documentsTab) return &m_documents;
    return nullptr;
}

// The numbers are the places in the toolbar that the person list uses too; places without a case
// here do nothing. A selection exists only after a successful filling, so the model can be used
// below without a test of its own.
void kivPersonenEigenschaften::toolbarButton(int index) {
    GridList* list = currentList();
    if (!list || !list->selection) return;
    switch (index) {
    case 0:
        if (list->model->rowCount() == 0) break;
        // One mark is what an ordinary click may leave, so only more than one counts as marked:
        // with 0 or 1 marks all rows are marked, with 2 or more all marks go.
        if (list->grid->marks().count() > 1)
            list->selection->doUnmarkAll();
        else
            list->selection->doMarkAll();
        list->grid->setFocus();
        break;
    case 1:
        list->layout->SetColor();
        list->grid->setFocus();
        break;
    case 4:
        list->layout->GridPrint(windowTitle());
        break;
    case 6:
        list->layout->Optimize();
        list->grid->setFocus();
        break;
    default:
        break;
    }
}

// Offers the choice of dialog again and again until it is left with 0; a dialog closed without a
// change only returns to that choice. It needs a list tab whose recordset is open.
void kivPersonenEigenschaften::listSettings() {
    GridList* list = currentList();
    if (!list || !list->layout || !list->rs) return;
    // The clone has a current record of its own, so the dialogs can move through the rows without
    // moving the recordset behind the grid.
    dao::RecordsetPtr clone = list->rs->Clone();
    for (;;) {
        const int choice = comSelectOption(QStringLiteral("Dialog für allgemeine Listen-Einstellungen"),
                                           QStringLiteral("Dialog für Spaltendefinitionen"),
                                           QStringLiteral("Listen-Einstellungen"));
        if (choice == 0) break;
        comBusyCursor busy;
        const bool changed = choice == 1 ? list->layout->OptionenShowDialog2(clone)
                                         : list->layout->SpaltenDefShowDialog(clone, list->prefix);
        if (!changed) continue;
        list->layout->GridSetSetting(QStringLiteral("Farben ausblenden"), false);
        // The general settings may touch both lists, so both layouts are read again; a change of
        // the columns concerns the current list alone.
        if (choice == 1) {
            m_family.layout->Init(dbgFamilie, section, m_family.prefix, QString());
            m_documents.layout->Init(dbgDokumente, section, m_documents.prefix, QString());
        } else {
            list->layout->Init(list->grid, section, list->prefix, QString());
            list->grid->refresh();
        }
        picTDBGToolbar->setVisible(list->layout->GridIsSetting(QStringLiteral("Toolbar"), true));
        if (list->layout->GridGetSetting(QStringLiteral("Erscheinung"), QStringLiteral("0")) ==
            QLatin1String("0"))
            fldMEMO->setFrameShape(QFrame::NoFrame);
    }
    clone->Close();
}

// ---- documents ----

QList<TemplateVariable> kivPersonenEigenschaften::personVariables() const {
    // Row 0 holds no variable: the variable list of a letter starts at row 1.
    QList<TemplateVariable> variables = {TemplateVariable{}};
    // If gathering fails, the variables collected so far are still returned and the document can
    // go on with them; the failure is only traced.
    try {
        addStandardVariables(variables);
        addPersonToTemplate(variables, key);
    } catch (...) {
        writeTrace(
            errorLogLine(QStringLiteral("kivPersonenEigenschaften:personVariables"), currentFailure()));
    }
    return variables;
}

// Accepts exactly one existing local file and gives its absolute path. Two files, a folder, a web
// address or null data give an empty string, which the drop filter takes as nothing to do.
QString kivPersonenEigenschaften::singleDroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return QString();
    const QFileInfo info(urls.first().toLocalFile());
    if (!info.exists() || !info.isFile()) return QString();
    return info.absoluteFilePath();
}

// An empty droppedFile means the call came from the button. With key 0 there is no person the
// document could belong to.
void kivPersonenEigenschaften::newDocument(const QString& droppedFile) {
    if (key == 0) return;
    const QList<TemplateVariable> variables = personVariables();
    // The proposed name is the search code, the day and the time to the minute on a 24-hour clock,
    // so half past two in the afternoon ends in "1430". The code is read from the box and may not
    // be saved yet.
    QString name =
        fldSUCHCODE->text() + QLatin1Char(' ') + currentDateTime().toString(QStringLiteral("yyyyMMdd hhmm"));
    newDocumentFromFile(key, QStringLiteral("KEY"), variables, name, QStringLiteral("Briefe"), droppedFile,
                        QString());
}

// Acts on the current row, whatever is marked. The person's variables are gathered only once a
// usable DKEY is found.
void kivPersonenEigenschaften::changeDocumentRow() {
    const QModelIndex current = dbgDokumente->currentIndex();
    qint32 dkey = 0;
    if (current.isValid() && m_documents.model) {
        const int field = m_documents.model->fieldNames().indexOf(QStringLiteral("DKEY"));
        if (field >= 0) dkey = keyFromStored(m_documents.model->value(current.row(), field)).value_or(0);
    }
    if (dkey == 0) {
        QApplication::beep();
        return;
    }
    changeDocument(dkey, personVariables());
}

// Needs only the file name, not the document's key. A row without a file name does nothing, and no
// beep is given.
void kivPersonenEigenschaften::startDocumentRow() {
    const QModelIndex current = dbgDokumente->currentIndex();
    if (!current.isValid() || !m_documents.model) return;
    const int field = m_documents.model->fieldNames().indexOf(QStringLiteral("FILENAME"));
    if (field < 0) return;
    const QString file = CStrErrorless(m_documents.model->value(current.row(), field));
    if (!file.isEmpty()) openDocument(file);
}

// First collects the keys of all marked rows, and only then deletes, so a bad key stops the
// command before anything is gone.
void kivPersonenEigenschaften::deleteDocuments() {
    if (!m_documents.model || m_documents.model->rowCount() == 0) return;
    const int field = m_documents.model->fieldNames().indexOf(QStringLiteral("DKEY"));
    if (field < 0) return;
    // Without a mark or a current row no document is chosen: none is taken in its place.
    if (!markGridCurrentRowOrTell(dbgDokumente)) return;
    const MarkList& marks = dbgDokumente->marks();
    // A document whose stored key names none (2.5) is never rounded into another's: the
    // deletion then deletes none of the marked.
    QList<qint32> keys;
    const int fileField = m_documents.model->fieldNames().indexOf(QStringLiteral("FILENAME"));
    for (int i = 0; i < marks.count(); ++i) {
        const int row = m_documents.model->rowOfBookmark(marks.item(i));
        if (row < 0) {
            // A mark whose row is no longer there keeps its place as 0. The count of keys then
            // equals the count of marks and decides below between deleting one and several.
            keys.append(0);
            continue;
        }
        const std::optional<qint32> dkey = keyFromStored(m_documents.model->value(row, field));
        if (!dkey) {
            showMessage(
                msgText(QStringLiteral("Das Dokument '$0' hat keinen gültigen Schlüssel. Der Befehl wird "
                                       "nicht ausgeführt."),
                        {fileField >= 0 ? m_documents.model->value(row, fileField) : Variant()}),
                msgExclamation);
            return;
        }
        keys.append(*dkey);
    }
    if (keys.size() == 1) {
        const int row = m_documents.model->rowOfBookmark(marks.item(0));
        // The one marked row need not be the current one; it is made current before deleteDokument
        // runs, so the user sees which document is meant.
        if (row >= 0) dbgDokumente->setCurrentIndex(dbgDokumente->model()->index(row, 0));
        if (keys.first() == 0) {
            QApplication::beep();
            return;
        }
        deleteDokument(keys.first(), true);
    } else {
        deleteDokumente(keys, true);
    }
}

// ---- child-window protocol ----

std::optional<qint32> kivPersonenEigenschaften::getReportkey() {
    // The result holds a value even for key 0, so a caller has to test the number as well.
    return key;
}

std::optional<QString> kivPersonenEigenschaften::getReportKeyType() {
    return QStringLiteral("KEY");
}

// The person list answers with the same text; a change here has to be made there too if both are
// to share a category.
std::optional<QString> kivPersonenEigenschaften::getReportCategory() {
    return QStringLiteral("Person (Liste)");
}

// On a tab without a list the optional is still filled, but with a null pointer; a caller has to
// test both. The same holds for the grid and the recordset below.
std::optional<comTDBGridSelController*> kivPersonenEigenschaften::getMarkierenSelectionController() {
    GridList* list = currentList();
    return list ? list->selection : nullptr;
}

std::optional<QTableView*> kivPersonenEigenschaften::getExportDBGrid() {
    GridList* list = currentList();
    return list ? list->grid : nullptr;
}

// Hands out the list's own recordset and not a clone: moving in it moves what the model reads
// from, and the next refill closes it.
std::optional<dao::RecordsetPtr> kivPersonenEigenschaften::getExportRecordset() {
    GridList* list = currentList();
    return list ? list->rs : nullptr;
}

} // namespace kivra

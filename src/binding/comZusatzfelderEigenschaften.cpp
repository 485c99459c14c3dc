/*
 * Lets the user define the captions and input formats of a record kind's user fields, kept in the
 * kind's row of table ZUSATZ together with four tab positions. The kind, its description and its
 * field count have to be handed over before the form loads; loading then makes sure the row
 * exists, opens it for editing, binds the visible inputs to its columns and fills them. Loading,
 * copying, moving and storing all work on the one edit session behind edit(), and the buttons
 * follow whether that session is open and editable. OK stores and closes, whereas inserting or
 * deleting a field shifts the records' contents and stores the definition at once.
 */
#include "binding/comZusatzfelderEigenschaften.h"

#include "binding/comFormDAORSBindController.h"
#include "binding/comZusatzfelder.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comHooks.h"
#include "common/comMessage.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "shell_ui/comSelectDialogs.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kivra {

namespace {

// Gives a widget its place in a control array: the elements share one object name and are told
// apart by the property "Index". Returns the widget in its own type, so creation and assignment
// fit in one expression.
template <typename W> W* arrayElement(W* w, const char* name, int index) {
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty("Index", index);
    return w;
}

// Puts the description of the current failure in the place of $0. It is called from the catch
// blocks here, while the failure is still being handled.
QString failureMessage(const QString& text) {
    return msgText(text, {currentFailure().description});
}

// In twips, 1440 to the inch. The rightmost button ends at 6360 + 1155 = 7515, just inside this
// width.
constexpr int designWidth = 7560;

// A typed beginning of a listed type ("D") stands for that type ("DATUM"), as picking it by its
// first letter would; the option after ";" stays as typed, and so does a type no listed one
// begins (a length, a display format, "JN").
void completeTypeName(QComboBox* box) {
    // With "D;x" the cut is at 1, the type looked up is "D", and the result is "DATUM;x", because
    // mid(cut) keeps the semicolon. Blanks around the type are ignored for the lookup.
    const QString text = box->currentText();
    const int cut = text.indexOf(QLatin1Char(';'));
    const QString type = (cut < 0 ? text : text.left(cut)).trimmed();
    const int entry = listEntryFor(box, type);
    if (entry < 0) return;
    const QString listed = box->itemText(entry);
    // A type already written out in full keeps the user's own upper and lower case.
    if (listed.compare(type, Qt::CaseInsensitive) == 0) return;
    box->setEditText(listed + (cut < 0 ? QString() : text.mid(cut)));
}

} // namespace

// Creates all maxRows rows, because the kind's field count only arrives later through
// constructor(); arrangeRows then hides the rows that are not needed.
comZusatzfelderEigenschaften::comZusatzfelderEigenschaften(QWidget* parent)
    : comPropertyDialog(parent, QStringLiteral("comZusatzfelderEigenschaften"), QStringLiteral("Form_Load"),
                        QString(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Load and store failures are told in this dialog's own words.
    edit().raiseFailures();
    for (int n = 1; n <= maxRows; ++n) {
        Label[n] = arrayElement(new QLabel(QString::number(n), this), "Label", n);
        Label[n]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        fldFELDNAME[n] = arrayElement(new QLineEdit(this), "fldFELDNAME", n);
        fldPIC[n] = arrayElement(new QComboBox(this), "fldPIC", n);
        setComboStyle(fldPIC[n], 0);
        for (QWidget* w : {static_cast<QWidget*>(fldFELDNAME[n]), static_cast<QWidget*>(fldPIC[n])})
            w->installEventFilter(this);
        // In an editable combo box the inner line edit receives the keys and the focus, so it
        // needs the filter as well as the box. lineEdit() is null for a box that is not editable,
        // so the style must be set first.
        fldPIC[n]->lineEdit()->installEventFilter(this);
        // Only a type the user typed is completed; a stored one stays as it was read.
        QComboBox* type = fldPIC[n];
        // textEdited is emitted for typing but not for text set by code, so loading, copying rows
        // and the completion itself leave the mark alone.
        connect(type->lineEdit(), &QLineEdit::textEdited, this, [type] { type->setProperty("typed", true); });
        // Completion waits until Return is pressed or the focus leaves, so it does not interfere
        // with typing. The mark is cleared first, so leaving the box again without typing changes
        // nothing.
        connect(type->lineEdit(), &QLineEdit::editingFinished, this, [type] {
            if (!type->property("typed").toBool()) return;
            type->setProperty("typed", false);
            completeTypeName(type);
        });
    }
    auto heading = [this](const char* name, const QString& text, double left, double width) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        // Above the first row's boxes, which begin at 330.
        l->setGeometry(rectFromTwips(left, 75, width, 240));
        return l;
    };
    Label3 = heading("Label3", QStringLiteral("Feldname"), 270, 1575);
    Label4 = heading("Label4", QStringLiteral("Eingabeformat"), 1890, 1815);
    Label1 = heading("Label1", QStringLiteral("Feldname"), 4050, 1575);
    Label2 = heading("Label2", QStringLiteral("Eingabeformat"), 5670, 1815);
    for (int i = 0; i < 2; ++i)
        lblPos[i] = arrayElement(new QLabel(QStringLiteral("Positionen"), this), "lblPos", i);
    for (int i = 1; i <= 4; ++i)
        fldTab[i] = arrayElement(new QLineEdit(this), "fldTab", i);
    // The buttons have no least size: arrangeRows places them, and the scaling may make them smaller.
    cmdCopy = makeButton(
        "cmdCopy", QStringLiteral("&Kopieren..."), 0, [this] { copyDefinitions(); }, Role::Plain, 0);
    cmdMove = makeButton(
        "cmdMove", QStringLiteral("&Verschieben..."), 0, [this] { moveFields(); }, Role::Plain, 0);
    cmdMove->setToolTip(
        QStringLiteral("Verschiebt die Zusatzfelder zum Einfügen oder Löschen eines Zusatzfeldes"));
    makeOkCancel(
        cmdOK, cmdCancel, 0, [this] { storeAndClose(); }, 0);
    arrangeRows();
}

comZusatzfelderEigenschaften::~comZusatzfelderEigenschaften() = default;

// Has to run before formLoad, which finds the row by m_art. The count is forced into 1 to maxRows,
// so a count of 0 becomes 1 and row indexes stay inside the control arrays.
void comZusatzfelderEigenschaften::constructor(const QString& l_art, const QString& l_descr, int l_nFeldCount,
                                               bool l_bCopy) {
    m_art = l_art;
    m_descr = l_descr;
    m_count = qBound(1, l_nFeldCount, maxRows);
    m_copy = l_bCopy;
    // The rows are placed before the first show scales them.
    arrangeRows();
}

// Places the rows in two columns and everything below them according to m_count. Counts of 16 and
// 24 have their own shorter layouts, and any other count gets the tallest one.
void comZusatzfelderEigenschaften::arrangeRows() {
    // The tallest layout is the default: the right column starts at row 16, and hiddenFrom lies
    // past the last row, so no row is hidden.
    int rightFrom = 16, hiddenFrom = maxRows + 1;
    double posTop = 5820, tabTop = 5790, buttonTop = 6330, height = 6825;
    if (m_count == 16) {
        rightFrom = 9;
        hiddenFrom = 17;
        posTop = 3300;
        tabTop = 3270;
        buttonTop = 3810;
        height = 4785;
    } else if (m_count == 24) {
        rightFrom = 13;
        hiddenFrom = 25;
        posTop = 4740;
        tabTop = 4710;
        buttonTop = 5250;
        height = 6225;
    }
    for (int n = 1; n <= maxRows; ++n) {
        const bool right = n >= rightFrom;
        // k is the line within the column. With 16 fields, row 9 is the first on the right: k = 0
        // and base = 3840, so its caption box starts at 4050, directly below the heading Label1.
        // Row 16 has k = 7 and a top of 330 + 360 * 7 = 2850, ending at 3165, above the tab boxes
        // at 3270.
        const int k = right ? n - rightFrom : n - 1;
        const double base = right ? 3840 : 60;
        // Centred over the room before the caption box, wide enough for two digits.
        Label[n]->setGeometry(rectFromTwips(base - 45, 390 + 360 * k, 255, 255));
        fldFELDNAME[n]->setGeometry(rectFromTwips(base + 210, 330 + 360 * k, 1575, 315));
        fldPIC[n]->setGeometry(rectFromTwips(base + 1830, 330 + 360 * k, 1815, 315));
        // Rows from hiddenFrom on still exist and get a geometry, but are not shown.
        const bool shown = n < hiddenFrom;
        for (QWidget* w : {static_cast<QWidget*>(Label[n]), static_cast<QWidget*>(fldFELDNAME[n]),
                           static_cast<QWidget*>(fldPIC[n])})
            w->setVisible(shown);
    }
    lblPos[0]->setGeometry(rectFromTwips(60, posTop, 1110, 255));
    lblPos[1]->setGeometry(rectFromTwips(3840, posTop, 1110, 255));
    // Indexed like fldTab from 1 to 4; the entry at 0 is only a filler.
    const double tabLeft[5] = {0, 1230, 2880, 5010, 6630};
    for (int i = 1; i <= 4; ++i)
        fldTab[i]->setGeometry(rectFromTwips(tabLeft[i], tabTop, 600, 315));
    cmdCopy->setGeometry(rectFromTwips(90, buttonTop, 1215, 375));
    cmdMove->setGeometry(rectFromTwips(1350, buttonTop, 1575, 375));
    cmdOK->setGeometry(rectFromTwips(5130, buttonTop, 1155, 375));
    cmdCancel->setGeometry(rectFromTwips(6360, buttonTop, 1155, 375));
    setFixedSize(pixelsFromTwips(designWidth), pixelsFromTwips(height));
}

// The order matters: the row must exist before it is opened for editing, and the boxes must be
// bound before loadControls can fill them. A failure in any of these steps ends in the same
// message.
void comZusatzfelderEigenschaften::formLoad() {
    try {
        createDefinition();
        edit().openForEdit(globalDatabase, QStringLiteral("SELECT * FROM ZUSATZ WHERE [ART]=?"), QString(),
                           {Variant(m_art)});
        bindFields();
        edit().loadControls();
    } catch (...) {
        // The dialog stays open to be read; nothing can be stored.
        edit().cancel();
        showMessage(failureMessage(QStringLiteral("Die Zusatzfelder konnten nicht gelesen werden: '$0'")),
                    msgCritical);
    }
    cmdOK->setEnabled(edit().isEditable());
    // Without copying, the move button takes the place of the hidden copy button. A later call of
    // arrangeRows would put it back at its usual place.
    if (!m_copy) {
        cmdCopy->setVisible(false);
        cmdMove->move(cmdCopy->pos());
    }
    // The hint depends on the text as loaded. The F5 key itself checks the current text, so it
    // also works for a type entered afterwards.
    for (int n = 1; n <= m_count; ++n)
        if (fldPIC[n]->currentText().left(5).toUpper() == QLatin1String("LISTE"))
            fldPIC[n]->setToolTip(QStringLiteral(
                "Die Referenzdatenliste zu diesem Zusatzfeld öffnen Sie mit der Taste F5 in diesem "
                "Feld."));
    updateDialogCaption();
    // Leaving the dialog counts as canceled until storeAndClose has stored successfully.
    m_canceled = true;
}

// Adds a row with default tab positions when the kind has none, and leaves an existing row
// untouched. Without a database it raises runtime error 91, which formLoad reports like any other
// load failure.
void comZusatzfelderEigenschaften::createDefinition() {
    if (!globalDatabase) throwRuntimeError(91);
    const Variant count = DLookUp(QStringLiteral("ANZAHL"),
                                  QStringLiteral("SELECT COUNT(*) AS ANZAHL FROM ZUSATZ WHERE [ART]=?"),
                                  globalDatabase, Variant::null(), {Variant(m_art)});
    if (CLngErrorless(count) != 0) return;
    // The kind's row exists from its first opening on, also when the user then cancels.
    comRecordEditSession first(objectName(), QStringLiteral("Form_Load"));
    first.raiseFailures();
    if (!first.openForAdd(globalDatabase, QStringLiteral("SELECT * FROM ZUSATZ WHERE [ART]=?"), QString(),
                          dao::dbOpenDynaset, {Variant(m_art)}))
        return;
    first.store(QStringLiteral("Form_Load"), [this](dao::Recordset& rs) {
        rs.setValue(QStringLiteral("ART"), m_art);
        rs.setValue(QStringLiteral("TAB1"), 0);
        rs.setValue(QStringLiteral("TAB2"), 24);
        rs.setValue(QStringLiteral("TAB3"), 80);
        rs.setValue(QStringLiteral("TAB4"), 100);
    });
}

// Ties rows 1 to m_count to the columns FELDNAME and PIC with the row's number appended, and the
// four tab boxes to TAB1 to TAB4. Rows beyond m_count stay unbound.
void comZusatzfelderEigenschaften::bindFields() {
    // One recordset supplies the format list of all the combo boxes, so it is closed only after
    // the last one has been added and addingFinished has run.
    dao::RecordsetPtr types = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT KEY, VALUE FROM COMBOBOXSRC WHERE CATEGORY='Zusatzformat' ORDER BY SORT"),
        dao::dbOpenSnapshot);
    comFormDAORSBindController& ctl = edit().binder();
    const dao::RecordsetPtr& rs = edit().recordset();
    for (int n = 1; n <= m_count; ++n) {
        const QString nn = zusatzfeldNumber(n);
        ctl.addTextBox(fldFELDNAME[n], rs, QStringLiteral("FELDNAME") + nn);
        ctl.addComboBox(fldPIC[n], rs, QStringLiteral("PIC") + nn, types, QStringLiteral("VALUE"), QString(),
                        0);
    }
    for (int i = 1; i <= 4; ++i)
        ctl.addTextBox(fldTab[i], rs, QStringLiteral("TAB%1").arg(i));
    ctl.addingFinished();
    types->Close();
}

void comZusatzfelderEigenschaften::updateDialogCaption() {
    setWindowTitle(edit().caption(
        msgText(QStringLiteral("Zusatzfelder für ") + m_descr + QStringLiteral(" definieren..."))));
}

// Remembers the row the user was last in and opens the reference list on F5. Apart from a handled
// F5, events go on to the base class.
bool comZusatzfelderEigenschaften::eventFilter(QObject* watched, QEvent* event) {
    for (int n = 1; n <= m_count; ++n) {
        const bool caption = watched == fldFELDNAME[n];
        const bool type = watched == fldPIC[n] || watched == fldPIC[n]->lineEdit();
        if (!caption && !type) continue;
        // Recorded on leaving the input, because a click on the move button takes the focus away
        // before moveFields asks for the row.
        if (event->type() == QEvent::FocusOut) m_currentRow = n;
        if (type && event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only a plain F5 counts; with Shift, Ctrl or Alt held the key is passed on.
            if (key->key() == Qt::Key_F5 && (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                                 Qt::AltModifier)) == Qt::NoModifier) {
                editZusatzliste(n);
                return true;
            }
        }
        // A widget belongs to one row, so the search ends with the first match.
        break;
    }
    return comPropertyDialog::eventFilter(watched, event);
}

// Works for types beginning with "LISTE" in any case. "LISTE;Farben" opens the list Farben, while
// a bare "LISTE" uses the field's caption as the list name. With neither an option nor a caption
// nothing opens.
void comZusatzfelderEigenschaften::editZusatzliste(int row) {
    const QString text = fldPIC[row]->currentText();
    if (text.left(5).toUpper() != QLatin1String("LISTE")) return;
    // The list the run-time field reads: the option trimmed, up to a second ";".
    QString list = zusatzfeldTyp(text).option;
    if (list.isEmpty()) list = fldFELDNAME[row]->text();
    if (IsEmptyOrNull(list)) return;
    callHook(hooks().showReferenceList, "showReferenceList", QStringLiteral("ZUSATZLISTEN"),
             QStringLiteral("INHALT"), list, list, QStringLiteral("Ja"), 40, 0);
}

// The definition is copied into the recordset being edited, not into the boxes, so loadControls
// has to follow to show it.
void comZusatzfelderEigenschaften::copyDefinitions() {
    if (!edit().isOpen()) return;
    try {
        copyZusatzfelderDefinition(edit().recordset());
        edit().loadControls();
    } catch (...) {
        showMessage(failureMessage(QStringLiteral("Die Zusatzfelder konnten nicht kopiert werden: '$0'")),
                    msgCritical);
    }
}

// Enabling does not switch OK on unconditionally: it stays disabled while the session cannot be
// edited, as after a failed load.
void comZusatzfelderEigenschaften::setButtonsEnabled(bool enabled) {
    cmdCopy->setEnabled(enabled);
    cmdMove->setEnabled(enabled);
    cmdOK->setEnabled(enabled && edit().isEditable());
    cmdCancel->setEnabled(enabled);
}

// Asks whether to insert before or delete the current row, confirms, and leaves the work to
// moveRows. Each return before that leaves definitions and contents unchanged.
void comZusatzfelderEigenschaften::moveFields() {
    // Before any row was current the first row is meant.
    const int c = m_currentRow > 0 ? m_currentRow : 1;
    // The row is named by its caption. One of up to 15 characters also gets its number, a longer
    // one stands alone to keep the option text short, and a row without a caption appears as "Nr.
    // 3", for example.
    const QString caption = fldFELDNAME[c]->text();
    QString rowText;
    if (IsEmptyOrNull(caption))
        rowText = QStringLiteral("Nr. %1").arg(c);
    else if (caption.size() < 16)
        rowText = QLatin1Char('\'') + caption + QStringLiteral("' (Nr. %1)").arg(c);
    else
        rowText = QLatin1Char('\'') + caption + QLatin1Char('\'');
    const int option = comSelectOption(
        QStringLiteral("Vor Feld ") + rowText +
            QStringLiteral(" ein Zusatzfeld einfügen, alle Felder ab dort nach hinten verschieben"),
        QStringLiteral("Zusatzfeld ") + rowText +
            QStringLiteral(" löschen, alle nachfolgenden Felder nach vorne verschieben"),
        QStringLiteral("Zusatzfeld einfügen oder löschen"));
    if (option == 0) return;
    // Inserting pushes every row from c on down by one, so a defined last field would have nowhere
    // to go. Deleting frees a row and needs no such check.
    if (option == 1 && !IsEmptyOrNull(fldFELDNAME[m_count]->text())) {
        showMessage(
            QStringLiteral("Sie können kein Zusatzfeld einfügen, wenn das letzte Zusatzfeld auch schon "
                           "definiert ist!"),
            msgCritical);
        return;
    }
    if (!askYesNo(
            QStringLiteral("Achtung: Beim Verschieben der Zusatzfelder werden auch die entsprechenden "
                           "Inhalte mit verschoben! Sollen die Zusatzfelder jetzt wie angegeben verschoben "
                           "werden?")))
        return;
    bool moved = false;
    {
        comBusyCursor hourglass;
        // The buttons are locked during the move so that no second move, copy or store can start
        // in between.
        setButtonsEnabled(false);
        moved = moveRows(c, option);
        setButtonsEnabled(true);
    }
    if (!moved)
        showMessage(
            QStringLiteral("Die Zusatzfelder wurden nicht verschoben, da die Inhalte der Datensätze nicht "
                           "mit verschoben werden können."),
            msgExclamation);
    fldFELDNAME[c]->setFocus();
}

// Has the hook shift the contents first, then shifts captions and types in the boxes to match and
// stores them. False means nothing was shifted; true means the contents were moved, even if
// storing the definition failed, which is reported here with its own message.
bool comZusatzfelderEigenschaften::moveRows(int c, int option) {
    // The definitions move only together with the stored contents of the records.
    if (!edit().isOpen()) return false;
    if (!callHook(hooks().moveZusatzfelder, "moveZusatzfelder", false, m_art, m_count, c, option))
        return false;
    const auto copyRow = [this](int from, int to) {
        fldFELDNAME[to]->setText(fldFELDNAME[from]->text());
        fldPIC[to]->setEditText(fldPIC[from]->currentText());
    };
    const auto emptyRow = [this](int row) {
        fldFELDNAME[row]->clear();
        fldPIC[row]->setEditText(QString());
    };
    if (option == 1) {
        // Runs from the bottom up so that each row is copied before it is overwritten. With 16
        // fields and c = 3, row 15 goes to 16, then 14 to 15, down to 3 to 4, and row 3 is emptied
        // for the new field.
        for (int i = m_count - 1; i >= c; --i)
            copyRow(i, i + 1);
        emptyRow(c);
    } else {
        // Runs from the top down for the same reason. With 16 fields and c = 3, row 4 goes to 3,
        // up to 16 to 15, and row 16 is emptied. When c is the last row the loop does nothing and
        // only the emptying remains.
        for (int i = c; i <= m_count - 1; ++i)
            copyRow(i + 1, i);
        emptyRow(m_count);
    }
    try {
        // Stored right away rather than at OK, because the contents have already moved and the
        // definition must match them. editStoredRow then puts the row back into editing so the
        // dialog can go on.
        edit().store(QStringLiteral("cmdMove_Click"));
        edit().editStoredRow();
    } catch (...) {
        showMessage(failureMessage(QStringLiteral("Die Zusatzfelder konnten nicht gespeichert werden: '$0'")),
                    msgCritical);
    }
    return true;
}

void comZusatzfelderEigenschaften::storeAndClose() {
    if (!edit().isOpen()) return;
    try {
        edit().store(QStringLiteral("cmdOK_Click"));
    } catch (...) {
        // The dialog stays open with the user's input; nothing counts as stored.
        showMessage(failureMessage(QStringLiteral("Die Zusatzfelder konnten nicht gespeichert werden: '$0'")),
                    msgCritical);
        return;
    }
    // Reached only after a successful store, so a caller that finds the dialog not canceled can
    // rely on the definition having been stored.
    m_canceled = false;
    accept();
}

} // namespace kivra

/*
 * Edits one entry of a value list, either changing a stored value or adding a new one. The caller
 * first runs constructor with value, table, column and kind, may then adjust MaxLen and MaxLen2,
 * and loadRecord opens the record and fills the boxes. With MaxLen2 above zero the value is shown
 * in two boxes but stored as one text with a separator between the halves. The OK button runs
 * save, which checks the input, writes through the edit() object of the base class and closes the
 * dialog once the record is stored.
 */
#include "refdata/comReferenzdatenEigenschaften.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "platform/dao/Recordset.h"
#include "refdata/comReferenzdaten.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

// Used both to split a stored value and to join it again, so changing it would leave values
// already stored in the old form undivided.
const QString joint = QStringLiteral(" = ");

} // namespace

comReferenzdatenEigenschaften::comReferenzdatenEigenschaften(QWidget* parent)
    : comPropertyDialog(parent, QStringLiteral("comReferenzdatenEigenschaften"), QStringLiteral("Form_Load"),
                        QString(), dialogFlags | Qt::MSWindowsFixedSizeDialogHint) {

    labRefDat = new QLabel(QStringLiteral("Daten"), this);
    labRefDat->setObjectName(QStringLiteral("labRefDat"));
    fldREFDAT = new QLineEdit(this);
    fldREFDAT->setObjectName(QStringLiteral("fldREFDAT"));
    fldREFDAT2 = new QLineEdit(this);
    fldREFDAT2->setObjectName(QStringLiteral("fldREFDAT2"));
    // Stays hidden until loadRecord finds a MaxLen2 above zero.
    fldREFDAT2->hide();
    labRefDat->setBuddy(fldREFDAT);
    makeOkCancel(cmdOK, cmdCancel, 1200, [this] { save(); });

    auto* layout = new QVBoxLayout(this);
    // Ties the dialog to the size its layout asks for, so it follows when loadRecord changes the
    // widths or shows the second box.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(labRefDat);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(designPixels(150));
    boxes->addWidget(fldREFDAT);
    boxes->addWidget(fldREFDAT2);
    layout->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    fldREFDAT->setMinimumWidth(designPixels(5400));

    setPlainBackground();
    scaleNow();
}

comReferenzdatenEigenschaften::~comReferenzdatenEigenschaften() = default;

// Has to run before loadRecord. A MaxLen set beforehand is kept unless it is 0, but MaxLen2 is
// reset, so a caller who wants two boxes must set it after this call.
void comReferenzdatenEigenschaften::constructor(const QString& l_refdat, const QString& l_tabelle,
                                                const QString& l_feld, const QString& l_art,
                                                const QString& l_titel) {
    m_refdat = l_refdat;
    // Keeps the value as it was at opening for the duplicate check in save, since save overwrites
    // m_refdat.
    m_opened = l_refdat;
    m_art = l_art;
    m_titel = l_titel;
    // For a refused list m_valid is false and loadRecord opens no record.
    m_valid = referenceListNames(l_tabelle, l_feld, m_tabelle, m_feld);
    if (MaxLen == 0) MaxLen = 120;
    MaxLen2 = 0;
}

void comReferenzdatenEigenschaften::limitTyping(QLineEdit* box, int maxLength) {
    // QLineEdit's own maxLength would cut a longer stored value when it is loaded; the limit
    // holds for typing only, so an edit may not make the text longer than the limit, while a
    // loaded longer text stays whole and may be shortened.
    box->setProperty("refdatMaxLen", maxLength);
    // Takes the current text as the starting point, so the box must be loaded before this function
    // is called.
    box->setProperty("refdatLast", box->text());
    connect(box, &QLineEdit::textChanged, box, [box] {
        const int limit = box->property("refdatMaxLen").toInt();
        const QString last = box->property("refdatLast").toString();
        const QString now = box->text();
        // With limit 5, typing into "abcde" makes 6 characters and is undone. A loaded text of 8
        // may shrink to 7, but growing back to 8 is refused. A paste that exceeds the limit is
        // dropped whole, not cut to fit.
        if (box->isModified() && now.size() > limit && now.size() > last.size()) {
            // Moves the cursor back by the characters refused: 6 characters instead of 5 with the
            // cursor at 3 puts it at 2, where it stood before the key.
            const int cursor = qMax(0, box->cursorPosition() - (now.size() - last.size()));
            // Without the block, setText would send textChanged and enter this handler again.
            const QSignalBlocker block(box);
            box->setText(last);
            box->setCursorPosition(cursor);
            // Restores the flag that setText clears, since the user has edited this box.
            box->setModified(true);
            return;
        }
        box->setProperty("refdatLast", now);
    });
}

void comReferenzdatenEigenschaften::loadRecord() {
    // A second run would connect the typing limits twice and overwrite what the user has typed.
    if (m_loaded) return;
    m_loaded = true;
    if (MaxLen <= 0) MaxLen = 120;
    if (MaxLen2 > 0) {
        // The boxes share the first box's width by their lengths.
        const double w = 5400;
        const double total = MaxLen + MaxLen2;
        // Lengths 40 and 80 give 40 * 5400 / 120 - 300 = 1500 and 80 * 5400 / 120 + 150 = 3750;
        // with the spacing of 150 this makes 5400 again. The lower bound of 300 keeps a very short
        // first box usable.
        fldREFDAT->setMinimumWidth(designPixels(qMax(300.0, MaxLen * w / total - 300)));
        fldREFDAT->setMaximumWidth(fldREFDAT->minimumWidth());
        fldREFDAT2->setFixedWidth(designPixels(MaxLen2 * w / total + 150));
        fldREFDAT2->show();
    }

    const QString sql = QStringLiteral("SELECT * FROM ") + m_tabelle + QStringLiteral(" WHERE ") +
                        referenceValueCondition(m_feld, m_refdat, m_art);
    // An empty value means a new entry; this one test picks the way the record is opened, the
    // loading of the text and the caption.
    const bool change = !m_refdat.isEmpty();
    if (m_valid && change) edit().openForEdit(globalDatabase, sql);
    if (m_valid && !change) edit().openForAdd(globalDatabase, sql, QString(), dao::dbOpenDynaset);

    QString caption;
    if (change) {
        QString text;
        try {
            const dao::RecordsetPtr& rs = edit().recordset();
            if (rs && !rs->isEOF()) text = CStrErrorless(rs->value(m_feld));
        } catch (...) {
        }
        // Splits at the first separator: "A = B = C" becomes "A" and "B = C". A value without one
        // goes whole into the first box.
        const int at = text.indexOf(joint);
        if (MaxLen2 > 0 && at >= 0) {
            fldREFDAT->setText(text.left(at));
            fldREFDAT2->setText(text.mid(at + joint.size()));
        } else {
            fldREFDAT->setText(text);
        }
        caption = IsEmptyOrNull(m_titel) ? QStringLiteral("Daten ändern...")
                                         : m_titel + QStringLiteral(" ändern...");
    } else {
        caption = IsEmptyOrNull(m_titel) ? QStringLiteral("Neue Daten eingeben ...")
                                         : m_titel + QStringLiteral(" neu...");
    }
    if (!IsEmptyOrNull(m_titel)) labRefDat->setText(m_titel);
    // A record that could not be opened for editing can still be looked at, but not stored; save
    // tests the same condition again.
    if (!edit().isEditable()) cmdOK->setEnabled(false);
    setWindowTitle(edit().caption(msgText(caption)));
    // Comes after the texts are set, so a stored value longer than the limit is loaded whole.
    limitTyping(fldREFDAT, MaxLen);
    if (MaxLen2 > 0) limitTyping(fldREFDAT2, MaxLen2);
    fldREFDAT->selectAll();
    fldREFDAT->setFocus();
}

// The checks come before the write, and each one that fails leaves the dialog open; the empty and
// duplicate checks also put the focus back on the first box.
void comReferenzdatenEigenschaften::save() {
    if (!edit().isEditable()) return;
    const QString text = fldREFDAT->text();
    if (text.isEmpty()) {
        showMessage(msgText(QStringLiteral("Geben Sie bitte einen Wert ein!")), msgCritical);
        fldREFDAT->setFocus();
        return;
    }
    // The lists compare without case, so a change of capitals alone keeps the value itself and
    // is no duplicate.
    if (text.compare(m_opened, Qt::CaseInsensitive) != 0 &&
        comReferenzdatenExists(text, m_tabelle, m_feld, m_art)) {
        showMessage(msgText(QStringLiteral("Dieser Datensatz existiert bereits!")), msgCritical);
        fldREFDAT->setFocus();
        return;
    }
    const bool stored =
        edit()
            .store(QStringLiteral("cmdOK_Click"),
                   [&](dao::Recordset& rs) {
                       // With a blank kind the whole table is one list, so ART is left alone.
                       if (!IsEmptyOrNull(m_art)) rs.setValue(QStringLiteral("ART"), Variant(m_art));
                       // Only a new value is numbered: it lands at the end of a sortable list. A changed
                       // value keeps its place, which the user sets with the arrows of the list.
                       if (edit().isNew() && FieldExists(globalDatabase, m_tabelle, QStringLiteral("SORT"))) {
                           // Counts the rows of the same kind, since each kind is a list with its
                           // own order: with four rows there, the new one gets SORT 4. Without a
                           // kind the whole table is counted.
                           QString count = QStringLiteral("SELECT * FROM ") + m_tabelle;
                           if (!IsEmptyOrNull(m_art))
                               count += QStringLiteral(" WHERE ") + referenceKindCondition(m_art);
                           rs.setValue(QStringLiteral("SORT"),
                                       Variant(static_cast<qint16>(DCount(count, globalDatabase))));
                       }
                       rs.setValue(m_feld, Variant(MaxLen2 > 0 ? text + joint + fldREFDAT2->text() : text));
                   })
            .has_value();
    // A store that failed keeps the dialog open with the typed text, so the user can try again or
    // cancel.
    if (!stored) return;
    m_saved = true;
    m_refdat = text;
    accept();
}

} // namespace kivra

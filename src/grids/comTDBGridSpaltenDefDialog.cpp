/*
 * Edits a list grid's column definitions as rows of title, field, type, width and a colour with
 * its condition, and keeps each definition as one text joined by "|". The caller hands over the
 * settings key, the recordset and the key prefix first, then loadSettings fills the controls and
 * saveSettings writes the rows back. Between the two, the event filter tracks the current row,
 * proposes values for a chosen field and clears rows. Beside the controls, each row keeps its
 * stored text and a snapshot of what was shown for it after loading, and both have to move with
 * the row so that an unedited definition is written back unchanged.
 */
#include "grids/comTDBGridSpaltenDefDialog.h"

#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comText.h"
#include "grids/comTDBGridLayout.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Dao.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivra {

namespace {

// These words, like the styles and conditions below, are stored as text inside a definition and
// looked up by text on loading. Respelling one would leave definitions already stored without a
// match.
const char* const kTypes[6] = {"Text", "Nummer", "Betrag", "Datum", "Uhrzeit", "Ja/Nein"};
const char* const kStyles[9] = {"Fett", "Blau",      "ZelleBlau", "Rot",      "ZelleRot",
                                "Gelb", "ZelleGelb", "Grün",      "ZelleGrün"};
const char* const kConditions[9] = {"Heute", "TagMonat", "MonatJahr", "Tag",    "Monat",
                                    "Jahr",  "Ja",       "Nein",      "(immer)"};

// The pieces count from 1: 1 title, 2 field, 3 type, 4 width, 5 colour and condition, 6 a piece
// the dialog carries along without showing it. "Ort|ORT|Text|1000|Rot:Ja" gives "Ort" at 1 and
// "Rot:Ja" at 5.
QList<QString> definitionPieces(const QString& text) {
    QList<QString> parts(7);
    splitText(text, parts, QStringLiteral("|"));
    return parts;
}

// The number is padded to two digits: prefix "X" and n = 3 give "XColumn03". n counts from 1,
// while the row arrays count from 0.
QString definitionKey(const QString& prefix, int n) {
    return prefix + QStringLiteral("Column") + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The type and width a field of this kind proposes.
std::pair<QString, QString> proposal(const dao::Field& f) {
    switch (f.Type()) {
    // Both limits are inclusive: size 9 gives 1000, 10 and 24 give 2000, 25 gives 2500.
    case dao::dbText:
        return {QStringLiteral("Text"), f.Size() <= 9    ? QStringLiteral("1000")
                                        : f.Size() <= 24 ? QStringLiteral("2000")
                                                         : QStringLiteral("2500")};
    case dao::dbMemo:
        return {QStringLiteral("Text"), QStringLiteral("3000")};
    case dao::dbLong:
        return {QStringLiteral("Nummer"), QStringLiteral("1000")};
    case dao::dbDouble:
        return {QStringLiteral("Betrag"), QStringLiteral("1200")};
    case dao::dbDate:
        return {QStringLiteral("Datum"), QStringLiteral("1200")};
    case dao::dbBoolean:
        return {QStringLiteral("Ja/Nein"), QStringLiteral("600")};
    default:
        return {QStringLiteral("Text"), QStringLiteral("1500")};
    }
}

// Turns an int row number into an array index; a negative number would become a huge one, so
// callers pass 0 or more.
size_t at(int n) {
    return static_cast<size_t>(n);
}

} // namespace

comTDBGridSpaltenDefDialog::comTDBGridSpaltenDefDialog(QWidget* parent)
    : comGridSettingsDialog(parent, QStringLiteral("comTDBGridSpaltenDefDialog"),
                            QStringLiteral("Spalten-Definitionen"), QStringLiteral("Farbe:2  7560 x 6300")) {
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    makeTabPages(layout,
                 {QStringLiteral("Spaltendefinitionen ..."), QStringLiteral("weitere Spaltendefinitionen")});
    // The pages continue one numbering: the first holds rows 0 to 11, the second starts at row 12.
    for (int i = 0; i < 2; ++i)
        buildPage(tabControl[i], i * 12);

    cmdInsert = makeButton("cmdInsert", QStringLiteral("&Spalte einfügen"), 1215, [this] { insertRow(); });
    cmdInsert->setToolTip(QStringLiteral("Fügt über der aktuellen Spaltendefinition eine neue Spalte ein."));
    makeGridOkCancel(layout, cmdInsert);
}

comTDBGridSpaltenDefDialog::~comTDBGridSpaltenDefDialog() = default;

void comTDBGridSpaltenDefDialog::buildPage(QWidget* page, int first) {
    auto* grid = new QGridLayout(page);
    const char* heads[5] = {"Titel", "Feldname", "Typ", "Breite", "Farbe | wenn Inhalt gleich..."};
    for (int c = 0; c < 5; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(heads[c]), page), 0, c + 1, 1, c == 4 ? 2 : 1);
    for (int e = first; e < first + 12; ++e) {
        const int line = e - first + 1;
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(e + 1), page), line, 0);
        // Names a control after its row, such as "fldTitel(3)", and returns it so that the event
        // filter can be installed in the same statement.
        const auto named = [e](QWidget* w, const char* name) {
            w->setObjectName(QStringLiteral("%1(%2)").arg(QString::fromLatin1(name)).arg(e));
            return w;
        };
        fldTitel[at(e)] = new QLineEdit(page);
        named(fldTitel[at(e)], "fldTitel")->installEventFilter(this);
        fldTitel[at(e)]->setMinimumWidth(designPixels(1600));
        fldSpalte[at(e)] = new QComboBox(page);
        named(fldSpalte[at(e)], "fldSpalte")->installEventFilter(this);
        fldSpalte[at(e)]->setMinimumWidth(designPixels(1600));
        fldTyp[at(e)] = new QComboBox(page);
        named(fldTyp[at(e)], "fldTyp");
        fldBreite[at(e)] = new QLineEdit(page);
        named(fldBreite[at(e)], "fldBreite");
        fldBreite[at(e)]->setMaximumWidth(designPixels(900));
        fldStil[at(e)] = new QComboBox(page);
        named(fldStil[at(e)], "fldStil")->installEventFilter(this);
        fldBedingung[at(e)] = new QComboBox(page);
        named(fldBedingung[at(e)], "fldBedingung");
        setTypedTextCombo(fldBedingung[at(e)]);
        fldBedingung[at(e)]->setMinimumWidth(designPixels(1400));
        for (int k = 0; k < 9; ++k)
            fldStil[at(e)]->addItem(QString::fromUtf8(kStyles[k]));
        // Adding entries to an empty combo box selects the first one, so the selection is taken
        // back; otherwise each blank row would show "Fett".
        fldStil[at(e)]->setCurrentIndex(-1);
        QWidget* row[6] = {fldTitel[at(e)],  fldSpalte[at(e)], fldTyp[at(e)],
                           fldBreite[at(e)], fldStil[at(e)],   fldBedingung[at(e)]};
        for (int c = 0; c < 6; ++c)
            grid->addWidget(row[c], line, c + 1);
    }
    grid->setRowStretch(13, 1);
}

// Only stores the values; it has to run before loadSettings, which builds its keys from them. The
// recordset may be null: the field lists then stay empty and no type or width is proposed.
void comTDBGridSpaltenDefDialog::constructor(const QString& rkey, const dao::RecordsetPtr& rs,
                                             const QString& prefix) {
    m_rkey = rkey;
    m_rs = rs;
    m_prefix = prefix;
}

// Entries are added to the combo boxes without clearing them, so a second call on the same dialog
// would list everything twice.
void comTDBGridSpaltenDefDialog::loadSettings() {
    showFirstTabPage();

    QStringList fields;
    try {
        if (m_rs)
            for (int f = 0; f < m_rs->FieldCount(); ++f)
                fields.append(m_rs->Fields(f).Name().toLower());
    } catch (const dao::DaoError&) {
        // a recordset that cannot tell its fields offers none
    }
    for (int e = 0; e < rowCount; ++e) {
        fldSpalte[at(e)]->addItems(fields);
        fldSpalte[at(e)]->setCurrentIndex(-1);
        for (const char* t : kTypes)
            fldTyp[at(e)]->addItem(QString::fromUtf8(t));
        // Without this a blank row would already have the type "Text", and validateField, which
        // fills only an unset type, would never propose another.
        fldTyp[at(e)]->setCurrentIndex(-1);
        for (const char* c : kConditions)
            fldBedingung[at(e)]->addItem(QString::fromUtf8(c));
        fldBedingung[at(e)]->setCurrentIndex(-1);
        fldBedingung[at(e)]->setEditText(QString());
    }
    for (int e = 0; e < rowCount; ++e) {
        const QString text = gridDialogSetting(m_rkey, definitionKey(m_prefix, e + 1), QString());
        const QList<QString> p = definitionPieces(text);
        // A definition without title but with a field is kept too; the grid shows no column for it.
        if (IsEmptyOrNull(text) || (IsEmptyOrNull(p[1]) && IsEmptyOrNull(p[2]))) continue;
        m_loaded[at(e)] = text;
        fldTitel[at(e)]->setText(p[1]);
        // Stored field names are upper case, the list holds lower case; lowering the name lets it
        // meet its entry.
        selectOrAddEntry(fldSpalte[at(e)], p[2].toLower());
        selectComboByText(fldTyp[at(e)], p[3], false, 0);
        fldBreite[at(e)]->setText(p[4]);
        // Only the first colon separates: "Rot:a:b" gives the style "Rot" and the condition "a:b".
        // A piece without a colon leaves both blank.
        const int colon = p[5].indexOf(QLatin1Char(':'));
        if (!IsEmptyOrNull(p[5]) && colon >= 0) {
            selectComboByText(fldStil[at(e)], p[5].left(colon), false, 0);
            fldBedingung[at(e)]->setEditText(p[5].mid(colon + 1));
        }
    }
    // Taken from the controls after filling, not from the stored text, because a control may show
    // a value differently from how it is stored. Such a difference then does not count as an edit.
    for (int e = 0; e < rowCount; ++e)
        m_loadedShown[at(e)] = shown(e);
    m_current = 1;
}

comTDBGridSpaltenDefDialog::Row comTDBGridSpaltenDefDialog::shown(int e) const {
    return {fldTitel[at(e)]->text(),  fldSpalte[at(e)]->currentText(), fldTyp[at(e)]->currentIndex(),
            fldBreite[at(e)]->text(), fldStil[at(e)]->currentIndex(),  fldBedingung[at(e)]->currentText()};
}

// Shows the values only; m_loaded and m_loadedShown are left to the caller, which must move or
// clear them to match.
void comTDBGridSpaltenDefDialog::showRow(int e, const Row& row) {
    fldTitel[at(e)]->setText(row.title);
    selectOrAddEntry(fldSpalte[at(e)], row.field);
    fldTyp[at(e)]->setCurrentIndex(row.type);
    fldBreite[at(e)]->setText(row.width);
    fldStil[at(e)]->setCurrentIndex(row.style);
    // Dropping the selection can empty the edit text, so it comes before the condition is set.
    fldBedingung[at(e)]->setCurrentIndex(-1);
    fldBedingung[at(e)]->setEditText(row.condition);
}

// Runs from the bottom up so that each row is copied before it is overwritten. With m_current = 3,
// the rows from index 3 on take over their predecessors and index 2 becomes blank; what stood in
// the last row drops out.
void comTDBGridSpaltenDefDialog::insertRow() {
    for (int e = rowCount - 1; e >= m_current; --e) {
        showRow(e, shown(e - 1));
        // The stored text and its snapshot travel with the row, so a definition that was merely
        // shifted still counts as untouched when saving.
        m_loaded[at(e)] = m_loaded[at(e - 1)];
        m_loadedShown[at(e)] = m_loadedShown[at(e - 1)];
    }
    showRow(m_current - 1, Row());
    // An empty stored text is enough to mark the row as new, since saveSettings tests it before
    // comparing the snapshot.
    m_loaded[at(m_current - 1)].clear();
}

// Runs when the field list loses focus and fills only what is still blank, so entries made by hand
// stay. The title comes from the name alone ("ORT" gives "Ort"), hence also without a recordset or
// for a field it lacks.
void comTDBGridSpaltenDefDialog::validateField(int e) {
    const QString field = fldSpalte[at(e)]->currentText();
    if (IsEmptyOrNull(field)) return;
    if (IsEmptyOrNull(fldTitel[at(e)]->text()))
        fldTitel[at(e)]->setText(field.left(1).toUpper() + field.mid(1).toLower());
    if (!m_rs) return;
    try {
        const auto [type, width] = proposal(m_rs->Fields(field));
        if (fldTyp[at(e)]->currentIndex() < 0) selectComboByText(fldTyp[at(e)], type, false, 0);
        if (IsEmptyOrNull(fldBreite[at(e)]->text())) fldBreite[at(e)]->setText(width);
    } catch (const dao::DaoError&) {
        // a field the recordset lacks proposes nothing
    }
}

// Rows without a field are skipped and the others numbered without gaps: if only rows 1 and 3 have
// a field, they become Column01 and Column02, and the keys from 03 up are deleted so that no old
// definition remains behind them.
void comTDBGridSpaltenDefDialog::saveSettings() {
    int n = 0;
    for (int e = 0; e < rowCount; ++e) {
        const QString field = fldSpalte[at(e)]->currentText();
        if (IsEmptyOrNull(field)) continue;
        ++n;
        const QString& loaded = m_loaded[at(e)];
        QString text;
        if (!loaded.isEmpty() && shown(e) == m_loadedShown[at(e)]) {
            // Untouched: as stored, with the pieces the dialog does not show.
            text = loaded;
        } else {
            const QString fixed = loaded.isEmpty() ? QString() : definitionPieces(loaded)[6];
            const QString condition = fldBedingung[at(e)]->currentText();
            text = fldTitel[at(e)]->text() + QLatin1Char('|') + field.toUpper() + QLatin1Char('|') +
                   fldTyp[at(e)]->currentText() + QLatin1Char('|') + fldBreite[at(e)]->text();
            // A style is stored only together with a condition; a style chosen alone is dropped.
            const QString cell = IsEmptyOrNull(condition)
                                     ? QString()
                                     : fldStil[at(e)]->currentText() + QLatin1Char(':') + condition;
            // The fifth piece is written even when empty if a sixth follows, which keeps the sixth
            // in its place: "Ort|ORT|Text|1000||x".
            if (!cell.isEmpty() || !IsEmptyOrNull(fixed)) text += QLatin1Char('|') + cell;
            if (!IsEmptyOrNull(fixed)) text += QLatin1Char('|') + fixed;
        }
        m_store->GridSaveSetting(definitionKey(m_prefix, n), text);
    }
    for (int m = n + 1; m <= rowCount; ++m)
        m_store->GridDeleteSetting(definitionKey(m_prefix, m));
}

bool comTDBGridSpaltenDefDialog::eventFilter(QObject* watched, QEvent* event) {
    for (int e = 0; e < rowCount; ++e) {
        // Only the title box sets the current row, so it stays put while focus moves to other
        // boxes or to the insert button.
        if (event->type() == QEvent::FocusIn && watched == fldTitel[at(e)]) m_current = e + 1;
        // Opening its own list is no leaving of the field list.
        if (event->type() == QEvent::FocusOut && watched == fldSpalte[at(e)] &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            validateField(e);
        // Delete in the field list blanks the whole row, in the style list only style and
        // condition. Returning true keeps the key from the combo box; in the other controls Delete
        // works as usual.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            if (watched == fldSpalte[at(e)]) {
                showRow(e, Row());
                m_loaded[at(e)].clear();
                return true;
            }
            if (watched == fldStil[at(e)]) {
                fldStil[at(e)]->setCurrentIndex(-1);
                fldBedingung[at(e)]->setCurrentIndex(-1);
                fldBedingung[at(e)]->setEditText(QString());
                return true;
            }
        }
    }
    return comGridSettingsDialog::eventFilter(watched, event);
}

} // namespace kivra

// The pages "Zeilenmarkierungen" and "Farben" of the list settings dialog.

#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comText.h"
#include "grids/comGridDialogParts.h"
#include "grids/comTDBGridLayout.h"
#include "grids/comTDBGridOptionenDialog.h"
#include "platform/controls/ControlProperties.h"
#include "platform/dao/Dao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace kivra {

namespace {

// saveRules() stores only the first character of an entry, so "!!  (enthält)" goes out as "!". The
// first characters must therefore stay different from each other.
const char* const kOperators[5] = {"=  (gleich)", "<  (kleiner)", ">  (grösser)", "#  (nicht gleich)",
                                   "!!  (enthält)"};
// The operator words the rule evaluation also understands, in the order of the entries.
const char* const kOperatorWords[5] = {"gleich", "kleiner", "groesser", "nicht gleich", "enthält"};
// Suggestions only: the value box also takes typed text, and loadRules() puts a stored value into
// its edit line whether or not it is listed here.
const char* const kValues[10] = {"Heute", "TagMonat", "MonatJahr", "Tag",    "Monat",
                                 "Jahr",  "Ja",       "Nein",      "(leer)", "(egal)"};
// The order counts, because a stored rule may name its style by number from 1: "4" is "Rot".
const char* const kStyles[8] = {"Fett", "Highlight", "Blau", "Rot", "Gelb", "Grün", "Hellgrau", "Merker"};

// One line of the colour page with its setting keys and defaults. The index i addresses the
// control arrays and comGridColourLines, and it is not the place on the page. An empty back means
// no background of its own by default; bold and italic are read only where style is true.
struct ColourLine {
    int i;
    const char* label;
    const char* key; // the keys are key + "Hintergrund" and so on
    const char* back;
    const char* colour;
    bool style;
    bool bold;
    bool italic;
};

// In the order of the page, top to bottom.
const ColourLine kLines[9] = {
    {0, "Filterbar", "Filterbar:", "EEEEEE", "000000", false, false, false},
    {1, "Zeilenfarben 1. Zeile", "Zeile1:", "FFFFFF", "000000", false, false, false},
    {2, "Zeilenfarben 2. Zeile", "Zeile2:", "F3F3EB", "000000", false, false, false},
    {8, "markierte Zeilen", "MarkierteZeile:", "", "FFFFFF", false, false, false},
    {3, "Zeile Highlight", "ZeileHighlight:", "DDDDDD", "0000FF", true, true, false},
    {4, "Zeile Blau", "ZeileBlau:", "", "0000FF", true, false, false},
    {5, "Zeile Rot", "ZeileRot:", "", "CC0000", true, true, false},
    {6, "Zeile Gelb", "ZeileGelb:", "666666", "FFFF00", true, false, false},
    {7, "Zeile Grün", "ZeileGrün:", "", "00A800", true, true, false},
};

// Joins the two halves of a setting name, as in "Zeile1:" and "Hintergrund" to
// "Zeile1:Hintergrund". UTF-8 is needed for "ZeileGrün:".
QString key(const ColourLine& line, const char* part) {
    return QString::fromUtf8(line.key) + QString::fromUtf8(part);
}

// The pieces are used from element 1 on, and element 0 is not read. For "Ort||=|Bonn|Rot" the
// field is element 1, the operator 3, the value 4 and the style 5. Element 2 has no control on the
// page and is only carried along.
QList<QString> rulePieces(const QString& text) {
    QList<QString> parts(6);
    splitText(text, parts, QStringLiteral("|"));
    return parts;
}

// Turns a row or line number into an array index. It checks nothing, so the number must be 0 to 8.
size_t at(int n) {
    return static_cast<size_t>(n);
}

} // namespace

// Only the operator boxes get their entries here. Fields, values and styles follow in loadRules(),
// when the recordset is known.
void comTDBGridOptionenDialog::buildRulesPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    const char* heads[4] = {"Feld", "Operator", "Wert", "Farbe"};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(heads[c]), page), 0, c + 1);
    static const QRegularExpression noBar(QStringLiteral("[^|]*"));
    for (int row = 0; row < 9; ++row) {
        const int line = row + 1;
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(line), page), line, 0);
        auto* feld = new QComboBox(page);
        feld->setObjectName(QStringLiteral("fldFeld(%1)").arg(row));
        feld->setMinimumWidth(designPixels(2000));
        // Without this, eventFilter() would not see the Delete key that clears the rule.
        feld->installEventFilter(this);
        auto* op = new QComboBox(page);
        op->setObjectName(QStringLiteral("fldOperator(%1)").arg(row));
        for (int k = 0; k < 5; ++k)
            op->addItem(QString::fromUtf8(kOperators[k]), k);
        auto* wert = new QComboBox(page);
        wert->setObjectName(QStringLiteral("fldWert(%1)").arg(row));
        setTypedTextCombo(wert);
        wert->setMinimumWidth(designPixels(1600));
        // "|" separates the pieces of a stored rule: a value cannot hold it.
        wert->setValidator(new QRegularExpressionValidator(noBar, wert));
        auto* farbe = new QComboBox(page);
        farbe->setObjectName(QStringLiteral("fldFarbe(%1)").arg(row));
        fldFeld[at(row)] = feld;
        fldOperator[at(row)] = op;
        fldWert[at(row)] = wert;
        fldFarbe[at(row)] = farbe;
        grid->addWidget(feld, line, 1);
        grid->addWidget(op, line, 2);
        grid->addWidget(wert, line, 3);
        grid->addWidget(farbe, line, 4);
    }
    grid->setRowStretch(10, 1);
}

// Lays the lines out in table order, with row as the running grid line: headings in 0, four plain
// lines in 1 to 4, headings again in 5 and the five style lines in 6 to 10.
void comTDBGridOptionenDialog::buildColoursPage(QWidget* page) {
    colourLines = new comGridColourLines(this);
    auto* grid = new QGridLayout(page);
    int row = 0;
    // Captures row by reference and moves it on, so the next line lands below the headings.
    const auto heads = [&](bool attributes) {
        grid->addWidget(new QLabel(QStringLiteral("Schriftfarbe"), page), row, 1);
        grid->addWidget(new QLabel(QStringLiteral("Hintergrund"), page), row, 2);
        if (attributes) grid->addWidget(new QLabel(QStringLiteral("Attribute"), page), row, 3, 1, 2);
        ++row;
    };
    heads(false);
    for (const ColourLine& line : kLines) {
        if (line.i == 3) heads(true);
        grid->addWidget(new QLabel(QString::fromUtf8(line.label), page), row, 0);
        // Fills in the two edit fields, which are null until then, so it must come before their
        // widths are set.
        colourLines->addLine(line.i, page, fldColor[at(line.i)], fldBack[at(line.i)]);
        fldColor[at(line.i)]->setMaximumWidth(designPixels(1000));
        fldBack[at(line.i)]->setMinimumWidth(designPixels(2200));
        grid->addWidget(fldColor[at(line.i)], row, 1);
        grid->addWidget(fldBack[at(line.i)], row, 2);
        if (line.style) {
            auto* fett = new QCheckBox(QStringLiteral("Fett"), page);
            fett->setObjectName(QStringLiteral("chkFett(%1)").arg(line.i));
            auto* kursiv = new QCheckBox(QStringLiteral("Kursiv"), page);
            kursiv->setObjectName(QStringLiteral("chkKursiv(%1)").arg(line.i));
            chkFett[at(line.i)] = fett;
            chkKursiv[at(line.i)] = kursiv;
            grid->addWidget(fett, row, 3);
            grid->addWidget(kursiv, row, 4);
            const int i = line.i;
            // The boxes pass their state on through toggled, so a tick set by loadColours()
            // reaches colourLines in the same way as a click.
            connect(fett, &QCheckBox::toggled, this, [this, i](bool on) { colourLines->setBold(i, on); });
            connect(kursiv, &QCheckBox::toggled, this, [this, i](bool on) { colourLines->setItalic(i, on); });
        }
        ++row;
    }
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    // Only the two row colours decide whether alternating makes sense, so the other lines are
    // ignored.
    connect(colourLines, &comGridColourLines::validated, this, [this](int i) {
        if (i == 1 || i == 2) adjustAlternating(true);
    });
}

// Works in three passes: fill the choices and leave every row blank, show the stored rules, then
// note what each row shows for the comparison in saveRules().
void comTDBGridOptionenDialog::loadRules() {
    QStringList fields;
    try {
        if (m_rs)
            for (int f = 0; f < m_rs->FieldCount(); ++f)
                fields.append(m_rs->Fields(f).Name());
    } catch (const dao::DaoError&) {
        // a recordset that cannot tell its fields offers none
    }
    for (int row = 0; row < 9; ++row) {
        fldFeld[at(row)]->addItems(fields);
        // Adding entries to an empty box selects the first one. Left so, a blank row would name a
        // field and be saved as a rule.
        fldFeld[at(row)]->setCurrentIndex(-1);
        fldOperator[at(row)]->setCurrentIndex(-1);
        for (const char* v : kValues)
            fldWert[at(row)]->addItem(QString::fromUtf8(v));
        fldWert[at(row)]->setCurrentIndex(-1);
        fldWert[at(row)]->setEditText(QString());
        for (const char* s : kStyles)
            fldFarbe[at(row)]->addItem(QString::fromUtf8(s));
        fldFarbe[at(row)]->setCurrentIndex(-1);
    }
    for (int row = 0; row < 9; ++row) {
        const QString text = gridDialogSetting(m_rkey, QStringLiteral("RowMark%1").arg(row + 1), QString());
        const QList<QString> p = rulePieces(text);
        // A missing rule or one without a field leaves its row blank. The gap closes at the next
        // save, because saveRules() numbers the filled rows anew.
        if (IsEmptyOrNull(text) || IsEmptyOrNull(p[1])) continue;
        // The whole text is kept, since its second piece cannot be read back from the controls.
        m_ruleLoaded[at(row)] = text;
        // A field the recordset lacks stays the row's field, so the rule is not lost.
        selectOrAddEntry(fldFeld[at(row)], p[1]);
        QComboBox* op = fldOperator[at(row)];
        // The entries are tried first, then the words: "nicht gleich" selects the fourth entry,
        // "#". If neither fits, no operator is shown.
        if (!selectComboByText(op, p[3], true, 1)) {
            for (int k = 0; k < 5; ++k)
                if (p[3] == QString::fromUtf8(kOperatorWords[k])) op->setCurrentIndex(k);
        }
        fldWert[at(row)]->setEditText(p[4]);
        QComboBox* farbe = fldFarbe[at(row)];
        // A style is looked up by name first and then as a number from 1 to 8. "4" selects index
        // 3, "Rot"; "9" selects nothing.
        if (!selectComboByText(farbe, p[5], false, 0)) {
            bool number = false;
            const int n = p[5].trimmed().toInt(&number);
            if (number && n >= 1 && n <= 8) farbe->setCurrentIndex(n - 1);
        }
    }
    // Taken from the controls and not from the stored text, because the two may differ: a stored
    // "gleich" is shown as "=  (gleich)".
    for (int row = 0; row < 9; ++row)
        m_ruleShown[at(row)] = ruleShown(row);
}

// Compares by what is visible, so a change that the user takes back counts as no change.
comTDBGridOptionenDialog::RuleShown comTDBGridOptionenDialog::ruleShown(int row) const {
    return {fldFeld[at(row)]->currentText(), fldOperator[at(row)]->currentIndex(),
            fldWert[at(row)]->currentText(), fldFarbe[at(row)]->currentIndex()};
}

// An empty field is what makes saveRules() skip the row. The loaded text is dropped too, so a new
// rule entered here does not inherit the hidden second piece of the old one.
void comTDBGridOptionenDialog::clearRule(int row) {
    fldFeld[at(row)]->setCurrentIndex(-1);
    fldOperator[at(row)]->setCurrentIndex(-1);
    fldFarbe[at(row)]->setCurrentIndex(-1);
    fldWert[at(row)]->setCurrentIndex(-1);
    fldWert[at(row)]->setEditText(QString());
    m_ruleLoaded[at(row)].clear();
}

// Packs the rules without gaps: with rows 1 and 3 filled, they become RowMark1 and RowMark2, and
// RowMark3 to RowMark9 are deleted.
void comTDBGridOptionenDialog::saveRules() {
    int count = 0;
    for (int row = 0; row < 9; ++row) {
        const QString field = fldFeld[at(row)]->currentText();
        if (IsEmptyOrNull(field)) continue;
        ++count;
        const QString& loaded = m_ruleLoaded[at(row)];
        QString text;
        if (!loaded.isEmpty() && ruleShown(row) == m_ruleShown[at(row)]) {
            // Untouched: as stored, with the pieces the page cannot show.
            text = loaded;
        } else {
            // An edited rule keeps its hidden second piece: "Ort|20|=|Bonn|Rot" with a new value
            // becomes "Ort|20|=|Köln|Rot". A row that held no rule gets an empty piece, so the
            // later ones keep their places.
            const QString length = loaded.isEmpty() ? QString() : rulePieces(loaded)[2];
            text = field + QLatin1Char('|') + length + QLatin1Char('|') +
                   fldOperator[at(row)]->currentText().left(1) + QLatin1Char('|') +
                   fldWert[at(row)]->currentText() + QLatin1Char('|') + fldFarbe[at(row)]->currentText();
        }
        m_store->GridSaveSetting(QStringLiteral("RowMark%1").arg(count), text);
    }
    // Removes the numbers no longer in use; otherwise a deleted or moved-up rule would come back
    // at the next load.
    for (int k = count + 1; k <= 9; ++k)
        m_store->GridDeleteSetting(QStringLiteral("RowMark%1").arg(k));
}

void comTDBGridOptionenDialog::loadColours() {
    for (const ColourLine& line : kLines) {
        colourLines->load(
            line.i, gridDialogSetting(m_rkey, key(line, "Hintergrund"), QString::fromUtf8(line.back)),
            gridDialogSetting(m_rkey, key(line, "Schriftfarbe"), QString::fromUtf8(line.colour)));
        if (line.i == 2 && colourLines->sameColours(1, 2)) adjustAlternating(false);
        if (line.style) {
            // The last argument is the line's own default, so "Zeile Rot" is offered as bold but
            // not italic.
            if (gridDialogSettingBool(m_rkey, key(line, "Kursiv"), line.italic))
                chkKursiv[at(line.i)]->setChecked(true);
            if (gridDialogSettingBool(m_rkey, key(line, "Fett"), line.bold))
                chkFett[at(line.i)]->setChecked(true);
        }
    }
    for (const ColourLine& line : kLines)
        colourLines->paint(line.i);
}

// With switchState the tick follows the colours, so choosing two different ones switches
// alternating on even if it was off before. Without it only the lock changes.
void comTDBGridOptionenDialog::adjustAlternating(bool switchState) {
    const bool same = colourLines->sameColours(1, 2);
    // Equal row colours alternate with nothing: the box has no meaning then.
    if (switchState) chkZeilenfarbenWechselnd->setChecked(!same);
    chkZeilenfarbenWechselnd->setEnabled(!same);
}

void comTDBGridOptionenDialog::saveColours() {
    for (const ColourLine& line : kLines) {
        const int i = line.i;
        QString back = colourLines->back(i);
        if (colourLines->backStillBlank(i))
            back.clear(); // still no background of its own
        else if (i == 8 && back == colourLines->colour(8))
            back.clear();
        else if ((i == 4 || i == 5 || i == 7) && back == colourLines->back(1))
            back.clear();
        // An empty background is written as well, so that it replaces a colour stored earlier.
        m_store->GridSaveSetting(key(line, "Hintergrund"), back);
        m_store->GridSaveSetting(key(line, "Schriftfarbe"), colourLines->colour(i));
        // Lines without a style have null boxes, so this test must stay in front of them.
        if (line.style) {
            m_store->GridSetSetting(key(line, "Kursiv"), chkKursiv[at(i)]->isChecked());
            m_store->GridSetSetting(key(line, "Fett"), chkFett[at(i)]->isChecked());
        }
    }
}

} // namespace kivra

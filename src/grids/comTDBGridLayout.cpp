/*
 * Turns the stored settings of one list into the look of its grid, and writes changed column
 * widths back. Init is the centre: it remembers the grid and the settings section, seeds missing
 * column definitions from handed columns or from Listen.def, then sets colours, row rules, columns
 * and lines. The definitions are "|"-separated texts under numbered keys, which buildColumns reads
 * and saveColumnSize rewrites. While the grid paints, FetchRowStyle checks each row against the
 * rules that Init loaded. Most other methods use the section and grid kept by Init, so it has to
 * run before them.
 */
#include "grids/comTDBGridLayout.h"
#include "platform/variant/comTempFiles.h"

#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comText.h"
#include "grids/comGridActions.h"
#include "grids/comTDBGridOptionen2Dialog.h"
#include "grids/comTDBGridOptionenDialog.h"
#include "grids/comTDBGridSpaltenDefDialog.h"
#include "platform/dao/Dao.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comClock.h"
#include "platform/variant/comWholeFile.h"
#include "shell_ui/comColor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cmath>

namespace kivra {

namespace {

QString app() {
    return QCoreApplication::applicationName();
}

constexpr int maxLineLength = 255;

// A layouts file that is there but cannot be used is treated as a missing one (no list is seeded
// from it), and the user is told once per file as it stands, not by every list that opens.
void tellUnusableListFile(const QString& path, const QString& why, bool damaged) {
    static QSet<QString> told;
    // Path, size and time of change together stand for one state of the file. A file that is
    // replaced but still unusable is therefore reported again, while an unchanged one stays quiet
    // for the rest of the run.
    const QFileInfo info(path);
    const QString state = path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                          QString::number(info.lastModified().toMSecsSinceEpoch());
    if (told.contains(state)) return;
    told.insert(state);
    showMessage(
        msgText(damaged ? QStringLiteral("Die Listendefinitionsdatei '$0' ist beschädigt: $1\r\n")
                        : QStringLiteral("Die Listendefinitionsdatei '$0' kann nicht gelesen werden: $1\r\n"),
                {path, why}) +
            QStringLiteral(
                "Die Listen erhalten daher nicht ihre gelieferten Spalten. Kopieren Sie die mit dem "
                "Programm gelieferte Datei zurück oder stellen Sie sie aus einer Datensicherung "
                "wieder her."),
        msgExclamation);
}

// Reads one line of Listen.def and what ends it. A line that stopped at a line end loses that
// line end (CR LF, CR or LF alone), so files with either ending read alike; a line cut at its
// greatest length loses the two characters after it.
QString readListLine(QFile& file) {
    const QString line = FileRead(file, maxLineLength, true, true);
    // Peeking does not consume the character, so the line end is still there for the read that
    // removes it.
    char next = 0;
    if (file.peek(&next, 1) == 1 && (next == '\r' || next == '\n'))
        FileRead(file, -1, false, false);
    else
        FileRead(file, 2, false, false);
    return line;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Column 3 under the prefix "X" has the key "XColumn03". Seeding, building, resetting and saving
// all go through this one form, so a change here loses touch with the settings already stored.
QString definitionKey(const QString& keyprefix, int n) {
    return keyprefix + QStringLiteral("Column") + twoDigits(n);
}

// The pieces 1..count of a "|"-separated text: trimmed but the last, missing ones empty.
QList<QString> pieces(const QString& text, int count) {
    // One slot more than count lets the piece numbers serve directly as indexes; the callers leave
    // slot 0 alone.
    QList<QString> parts(count + 1);
    splitText(text, parts, QStringLiteral("|"));
    return parts;
}

// The colours and flags are the defaults for a row style; loadNamedStyles lets the settings
// override them wherever key is set.
struct NamedStyle {
    const char* name;
    const char* key; // the German name in the keys; null: no keys
    const char* background;
    const char* foreground;
    bool italic;
    bool bold;
};

// Index i is the style of row-rule style number i + 1.
const NamedStyle kNamedStyles[8] = {
    {"styleBold", nullptr, nullptr, nullptr, false, true},
    {"styleHighlight", "Highlight", "DDDDDD", "0000FF", false, true},
    {"styleBlue", "Blau", nullptr, "0000FF", false, false},
    {"styleRed", "Rot", nullptr, "CC0000", false, true},
    {"styleYellow", "Gelb", "666666", "FFFF00", false, false},
    {"styleGreen", "Grün", nullptr, "00A800", false, true},
    {"styleHellgrau", "Hellgrau", "FFFFFF", "999999", false, false},
    {"styleMerker", "Merker", "EEEEEE", "900090", true, true},
};

// The names a row rule may use in its fifth piece. The order has to match kNamedStyles, because
// the position becomes the style number: "Rot" at index 3 gives number 4, which leads back to
// index 3, styleRed.
const char* const kRuleStyleNames[8] = {"Fett", "Highlight", "Blau",     "Rot",
                                        "Gelb", "Grün",      "Hellgrau", "Merker"};

// What a type word in a column definition stands for. The width applies only when the definition
// gives no positive one of its own.
struct ColumnType {
    const char* word;
    Qt::Alignment alignment;
    int width;
    const char* format;
};

// The words are part of the stored definitions and are also written by InitStandardColumns, so
// renaming one makes existing columns fall back to plain left-aligned text. The format "Yes/No" is
// also tested by conditionPattern.
const ColumnType kTypes[] = {
    {"Text", Qt::AlignLeft, 2000, ""},
    {"Nummer", Qt::AlignRight, 1000, ""},
    {"Betrag", Qt::AlignRight, 1200, "#,##0.00"},
    {"Datum", Qt::AlignHCenter, 1200, "dd.mm.yyyy"},
    {"Uhrzeit", Qt::AlignHCenter, 900, "hh:mm"},
    {"Ja/Nein", Qt::AlignHCenter, 600, "Yes/No"},
};

// How the start of a column's fifth piece chooses a style: with a colour, background tells whether
// it fills the cell or colours the text.
struct CellPrefix {
    const char* prefix;
    bool background;
    const char* colour; // null: bold
};

// No entry is the beginning of another, "Blau:" and "ZelleBlau:" included, so the order of the
// table does not decide which one matches.
const CellPrefix kCellPrefixes[] = {
    {"Fett:", false, nullptr},      {"Blau:", false, "0000FF"},    {"ZelleBlau:", true, "A0D0F0"},
    {"Rot:", false, "DD0000"},      {"ZelleRot:", true, "F0A0D0"}, {"Gelb:", false, "FFFF00"},
    {"ZelleGelb:", true, "F0F080"}, {"Grün:", false, "00A800"},    {"ZelleGrün:", true, "80F0A0"},
};

// A user's condition must not stall painting: the engine gives up on a runaway match, which
// then counts as no match.
const QString kMatchLimit = QStringLiteral("(*LIMIT_MATCH=100000)(*LIMIT_DEPTH=1000)");

// The pattern of a cell condition; today is the day Init runs.
QString conditionPattern(const QString& condition, const QString& format) {
    const QDate today = currentDate();
    if (condition == QLatin1String("Heute")) return today.toString(QStringLiteral("dd.MM.yyyy"));
    // On 5 March this gives "^05.03\.", which finds dates of that day in any year by the start of
    // the cell text. Month and year conditions look for a leading dot instead, as they stand
    // further back in the text.
    if (condition == QLatin1String("TagMonat"))
        return QLatin1Char('^') + today.toString(QStringLiteral("dd.MM")) + QStringLiteral("\\.");
    if (condition == QLatin1String("MonatJahr"))
        return QStringLiteral("\\.") + today.toString(QStringLiteral("MM.yyyy"));
    if (condition == QLatin1String("Tag"))
        return QLatin1Char('^') + today.toString(QStringLiteral("dd")) + QStringLiteral("\\.");
    if (condition == QLatin1String("Monat"))
        return QStringLiteral("\\.") + today.toString(QStringLiteral("MM."));
    if (condition == QLatin1String("Jahr"))
        return QStringLiteral("\\.") + today.toString(QStringLiteral("yyyy"));
    // A Yes/No column is matched by the words Ja and Nein, any other column by the numbers -1 and
    // 0, so the pattern depends on the column's format.
    const bool yesNo = format == QLatin1String("Yes/No");
    if (condition == QLatin1String("Ja")) return yesNo ? QStringLiteral("Ja") : QStringLiteral("-1");
    if (condition == QLatin1String("Nein")) return yesNo ? QStringLiteral("Nein") : QStringLiteral("0");
    if (condition == QLatin1String("*") || condition == QLatin1String("(immer)") ||
        condition == QLatin1String("(egal)"))
        return QStringLiteral(".");
    // Nothing and "(leer)" mark the empty cells.
    if (condition.isEmpty() || condition == QLatin1String("(leer)")) return QStringLiteral("^$");
    // "#AB" becomes "^[^AB]": the first character must be neither A nor B. An empty cell does not
    // match, because the class needs one character.
    if (condition.size() > 1 && condition.startsWith(QLatin1Char('#')))
        return QStringLiteral("^[^") + condition.mid(1) + QLatin1Char(']');
    // Any other condition is used as a regular expression just as it was typed; buildColumns
    // checks whether it is valid.
    return condition;
}

// The field text of a row rule in a date form; blank or no date: unchanged, or "99999999" for
// the day itself, so an empty date never lies before today.
QString asDate(const QString& text, const QString& pattern, bool emptyIsLast) {
    // Day 0 serves as the sign for "no date", so blank text and text that is no date take the same
    // path.
    const double day = IsEmptyOrNull(text) ? 0 : CDateErrorless(Variant(text));
    if (day == 0) return emptyIsLast ? QStringLiteral("99999999") : text;
    return formatDatePattern(day, pattern);
}

// Field text and rule value both pass through here, so that different spellings of yes and no are
// compared in one form.
QString yesNoText(const QString& text) {
    return Variant(CBoolErrorless(Variant(CBoolText(Variant(text))))).toString();
}

} // namespace

comTDBGridLayout::comTDBGridLayout() = default;
comTDBGridLayout::~comTDBGridLayout() = default;

QString comTDBGridLayout::GridGetSetting(const QString& sName, const QString& sData) {
    // Reading can also write: when nothing is stored and a real default is given, the default is
    // saved and returned, so it becomes a visible setting. Callers that only want to look pass
    // noInitDefault, which leaves the settings untouched.
    const QString value = GetSetting(app(), m_rkey, sName, QString());
    if (sData == noInitDefault || !IsEmptyOrNull(value)) return value;
    SaveSetting(app(), m_rkey, sName, sData);
    return sData;
}

void comTDBGridLayout::Filterbar() {
    gridFilterbar(m_grid, *this);
}

void comTDBGridLayout::SetColor() {
    gridSetColor(m_grid, *this);
}

void comTDBGridLayout::Optimize() {
    gridOptimize(m_grid);
}

void comTDBGridLayout::GridPrint(const QString& sCaption) {
    gridPrint(m_grid, sCaption);
}

void comTDBGridLayout::GridReport(const QString& sFilename) {
    gridReport(m_grid, sFilename);
}

void comTDBGridLayout::GridSaveSetting(const QString& sName, const QString& sData) {
    SaveSetting(app(), m_rkey, sName, sData);
}

void comTDBGridLayout::GridDeleteSetting(const QString& sName) {
    DeleteSetting(app(), m_rkey, sName);
}

bool comTDBGridLayout::GridIsSetting(const QString& sName, bool bStatus) {
    return GetSettingBool(app(), m_rkey, sName, bStatus);
}

void comTDBGridLayout::GridSetSetting(const QString& sName, bool bStatus) {
    SaveSettingBool(app(), m_rkey, sName, bStatus);
}

// Copies the list's section of Listen.def into the settings. The answer is true as soon as a
// matching header was found, even if no value under it was usable. sCopy names a second section
// that is accepted as well, so that a list can take over the columns of another.
bool comTDBGridLayout::loadListDefaults(const QString& sCopy) {
    QString folder = getStartFolder();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');
    const QString path = folder + QStringLiteral("Listen.def");
    if (!FileExists(path)) return false;
    QFile file(path);
    if (!openWithoutWaiting(file, path)) {
        // errno is read at once after the failed open, before another call can change it.
        tellUnusableListFile(path, fileErrorReason(errno), false);
        return false;
    }
    const QString own = QLatin1Char('[') + m_rkey + QLatin1Char(']');
    const QString copy = QLatin1Char('[') + sCopy + QLatin1Char(']');
    // A line "Column01"="Name|NAME|Text|2000" is split at the inner quotes and equals sign into
    // "Column01 and Name|NAME|Text|2000", each with one outer quote left. Those two are removed
    // further down.
    const QString separator = QStringLiteral("\"=\"");
    bool inSection = false;
    bool headerSeen = false;
    while (!file.atEnd()) {
        QString line = readListLine(file);
        // Characters 255 and 254 are a byte order mark; without this cut a section header right
        // behind it would not be recognised.
        if (line.size() >= 2 && line[0] == QChar(255) && line[1] == QChar(254)) line = line.mid(2);
        // Any header counts here, not just the one wanted. That separates a damaged file, which is
        // reported, from a sound one that merely lacks this list.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) headerSeen = true;
        // This test comes before the one that ends the section, so if the own and the copied
        // section follow each other directly, both are read and the later value wins for a name
        // found in both.
        if (line == own || line == copy) {
            inSection = true;
            continue;
        }
        if (IsEmptyOrNull(line) || !inSection) continue;
        // The next foreign header ends the search; a matching section further down is not read any
        // more.
        if (line.startsWith(QLatin1Char('['))) break;
        const QStringList parts = line.split(separator);
        // Comments, lines without the separator and lines with more than one are skipped, since
        // name and value could not be told apart.
        if (parts.size() != 2) continue;
        QString name = parts[0].trimmed();
        QString value = parts[1];
        if (IsEmptyOrNull(name) || IsEmptyOrNull(value)) continue;
        if (name.startsWith(QLatin1Char('"'))) name.remove(0, 1);
        if (value.endsWith(QLatin1Char('"'))) value.chop(1);
        // A name is a value of this section only: a separator of sections never passes.
        if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))) continue;
        GridSaveSetting(name, value);
    }
    if (!headerSeen)
        tellUnusableListFile(path, QStringLiteral("Sie enthält keinen Abschnitt einer Liste."), true);
    return inSection;
}

QColor comTDBGridLayout::colour(const QString& hex) const {
    return gridColour(hex);
}

GridStylePtr comTDBGridLayout::namedStyle(const QString& name) const {
    // An unknown name gives null, and so does a known one whose style has not been made yet.
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (name == QLatin1String(kNamedStyles[i].name)) return m_styles[i];
    return nullptr;
}

// Has to be called before Init, which then seeds from these columns instead of Listen.def. An
// empty list counts as handed too.
void comTDBGridLayout::InitColumns(const QStringList& l_col) {
    m_columns = l_col;
    m_columnsHanded = true;
}

bool comTDBGridLayout::Init(KivGridView* l_tdbg, const QString& rkey, const QString& keyprefix,
                            const QString& sCopy) {
    // Grid and section are stored first because every settings call below works on them.
    m_grid = l_tdbg;
    m_rkey = rkey;
    if (m_grid) {
        m_grid->setLayoutName(rkey.left(30));
        m_grid->setTwipsPerPixel(gridTwipsPerPixel());
    }
    bool answer = true;
    // The first definition stands for all of them: if it exists, the list counts as set up and
    // neither the handed columns nor Listen.def can overwrite what the user has changed.
    if (IsEmptyOrNull(GridGetSetting(definitionKey(keyprefix, 1), noInitDefault))) {
        if (m_columnsHanded) {
            for (int i = 0; i < m_columns.size(); ++i)
                GridSaveSetting(definitionKey(keyprefix, i + 1), m_columns[i]);
        } else {
            answer = loadListDefaults(sCopy);
        }
    }
    // Without a grid the call still seeds the settings; only the display part is left out.
    if (!m_grid) return answer;
    KivGridView& g = *m_grid;
    // The row height and divider are noted once, before this method changes them. A later Init
    // could otherwise read back its own 240 twips and would have nothing to restore when the row
    // lines are switched on again.
    if (!m_gridLinesKnown) {
        m_gridLinesKnown = true;
        m_gridRowHeight = g.rowHeightTwips();
        m_gridRowDivider = g.rowDividerStyle();
    }
    applyGridLook(
        g, [this](const QString& key, const QString& def) { return GridGetSetting(key, def); },
        [this](const QString& key, bool def) { return GridIsSetting(key, def); }, true);
    const bool rowColours = GridIsSetting(QStringLiteral("Zeilenfarben"), true);
    g.setFetchRowStyle(rowColours);
    // Styles and rules are loaded only while row colours are on; applyRowStyle copes with styles
    // that were not made.
    if (rowColours) {
        loadNamedStyles();
        for (int i = 1; i <= 9; ++i)
            m_rules[static_cast<size_t>(i)] =
                GridGetSetting(QStringLiteral("RowMark") + QString::number(i), noInitDefault);
    }
    // This comes after the row colour setting on purpose, because hiding the colours overrules it.
    if (GridIsSetting(QStringLiteral("Farben ausblenden"), false)) {
        g.setAlternatingRows(false);
        g.setFetchRowStyle(false);
    }
    // The columns must exist before the line settings, since the loop below changes the divider of
    // each one.
    buildColumns(keyprefix);
    if (!GridIsSetting(QStringLiteral("Zeilenlinien"), true)) {
        // 240 twips grown by the form size, which the grid's twips already are.
        g.setRowHeightTwips(240);
        g.setRowDividerStyle(0);
        const int divider = GridIsSetting(QStringLiteral("Spaltenlinien"), true) ? 6 : 0;
        for (int i = 0; i < g.columnCount(); ++i) {
            KivGridColumn c = g.column(i);
            c.dividerStyle = divider;
            g.setColumn(i, c);
        }
    } else {
        g.setRowHeightTwips(m_gridRowHeight);
        g.setRowDividerStyle(m_gridRowDivider);
    }
    g.restyle();
    return answer;
}

void comTDBGridLayout::loadNamedStyles() {
    for (size_t i = 0; i < m_styles.size(); ++i) {
        const NamedStyle& n = kNamedStyles[i];
        // An existing style object is kept and changed in place, so a repeated Init refreshes its
        // colours without replacing the pointer.
        if (!m_styles[i]) {
            m_styles[i] = std::make_shared<GridStyle>();
            m_styles[i]->name = QString::fromUtf8(n.name);
        }
        // A grid that has the style already keeps its own; the layout goes on with the one it holds.
        m_grid->addNamedStyle(m_styles[i]);
        GridStyle& s = *m_styles[i];
        // The bold style has no settings. Leaving here also keeps its missing foreground colour
        // away from the code below.
        if (!n.key) {
            s.bold = true;
            continue;
        }
        // For "Blau" the keys read "ZeileBlau:Hintergrund", "ZeileBlau:Schriftfarbe" and so on.
        const QString key = QStringLiteral("Zeile") + QString::fromUtf8(n.key) + QLatin1Char(':');
        // A style without a default background passes noInitDefault, so no empty setting is
        // written and the background stays unset until the user chooses one.
        const QString back = GridGetSetting(key + QStringLiteral("Hintergrund"),
                                            n.background ? QString::fromLatin1(n.background) : noInitDefault);
        if (IsEmptyOrNull(back))
            s.background.reset();
        else
            s.background = colour(back);
        s.foreground =
            colour(GridGetSetting(key + QStringLiteral("Schriftfarbe"), QString::fromLatin1(n.foreground)));
        s.italic = GridIsSetting(key + QStringLiteral("Kursiv"), n.italic);
        s.bold = GridIsSetting(key + QStringLiteral("Fett"), n.bold);
    }
}

// Builds the columns from their definitions: title, field, type, width, cell style and "Fixiert".
// "Summe|betrag|Betrag|1500|Rot:^-|Fixiert" gives the title Summe over the field BETRAG,
// right-aligned with two decimals, 1500 twips wide, red where the text starts with a minus, and
// fixed.
void comTDBGridLayout::buildColumns(const QString& keyprefix) {
    KivGridView& g = *m_grid;
    const bool cellColours = GridIsSetting(QStringLiteral("Zellenfarben"), true);
    bool first = true;
    for (int n = 1; n <= 50; ++n) {
        const QString definition = GridGetSetting(definitionKey(keyprefix, n), noInitDefault);
        // A blank definition ends the list, whereas one without a title is only passed over, so
        // definitions behind a gap in the numbers are not reached.
        if (IsEmptyOrNull(definition)) break;
        const QList<QString> p = pieces(definition, 6);
        if (IsEmptyOrNull(p[1])) continue;
        // The old columns go only when the first usable definition turns up; a list without one
        // keeps the columns it has.
        if (first) {
            g.removeAllColumns();
            first = false;
        }
        KivGridColumn c;
        c.caption = p[1];
        c.dataField = p[2].toUpper();
        c.alignment = Qt::AlignLeft;
        c.width = 1500;
        c.tag = n;
        // Without a known type word the column stays left-aligned at 1500 twips, and the width in
        // the definition is not used.
        if (!IsEmptyOrNull(p[3])) {
            const qint32 w = CLngErrorless(Variant(p[4]));
            for (const ColumnType& t : kTypes)
                if (p[3] == QLatin1String(t.word)) {
                    c.alignment = t.alignment;
                    c.width = w > 0 ? w : t.width;
                    c.numberFormat = QString::fromLatin1(t.format);
                }
        }
        c.visible = true;
        if (cellColours && !IsEmptyOrNull(p[5])) {
            for (const CellPrefix& cp : kCellPrefixes) {
                const QString prefix = QString::fromUtf8(cp.prefix);
                if (!p[5].startsWith(prefix)) continue;
                auto style = std::make_shared<GridStyle>();
                if (!cp.colour)
                    style->bold = true;
                else if (cp.background)
                    style->background = colour(QString::fromLatin1(cp.colour));
                else
                    style->foreground = colour(QString::fromLatin1(cp.colour));
                const QString condition = p[5].mid(prefix.size());
                // The type has to be settled before this point, as the pattern for Ja and Nein
                // depends on the number format. A broken condition costs the column only its cell
                // style: it is logged and the column is still added.
                const QRegularExpression pattern(kMatchLimit + conditionPattern(condition, c.numberFormat));
                if (pattern.isValid())
                    c.cellStyles.append({pattern, style});
                else
                    writeLog(QStringLiteral("Init: Die Bedingung '") + condition +
                             QStringLiteral("' der Spalte '") + c.caption +
                             QStringLiteral("' ist kein gültiges Suchmuster (") + pattern.errorString() +
                             QStringLiteral(")."));
                break;
            }
        }
        if (p[6] == QLatin1String("Fixiert")) {
            c.fixed = true;
            c.fixedOrder = n;
        }
        g.addColumn(c);
    }
}

// Writes one definition per field of the recordset, replacing those with the same numbers. A
// whole-number field ID becomes "ID|ID|Nummer|1000". The grid itself is not touched; a following
// Init finds the first definition present and builds from these.
void comTDBGridLayout::InitStandardColumns(const dao::RecordsetPtr& rs, const QString& keyprefix) {
    if (!rs) return;
    try {
        for (int i = 0; i < rs->FieldCount(); ++i) {
            dao::Field f = rs->Fields(i);
            QString type = QStringLiteral("Text");
            int width = 1500;
            switch (f.Type()) {
            case dao::dbText:
                // Text columns follow the field size: up to 9 characters get 1000 twips, 10 to 24
                // get 2000, and longer ones 2500.
                width = f.Size() <= 9 ? 1000 : f.Size() <= 24 ? 2000 : 2500;
                break;
            case dao::dbMemo:
                width = 3000;
                break;
            case dao::dbLong:
                type = QStringLiteral("Nummer");
                width = 1000;
                break;
            case dao::dbDouble:
                type = QStringLiteral("Betrag");
                width = 1200;
                break;
            case dao::dbDate:
                type = QStringLiteral("Datum");
                width = 1200;
                break;
            case dao::dbBoolean:
                type = QStringLiteral("Ja/Nein");
                width = 600;
                break;
            default:
                break;
            }
            GridSaveSetting(definitionKey(keyprefix, i + 1), f.Name() + QLatin1Char('|') + f.Name() +
                                                                 QLatin1Char('|') + type + QLatin1Char('|') +
                                                                 QString::number(width));
        }
    } catch (const dao::DaoError& e) {
        // Definitions stored before the error remain, so the list may end up with only the first
        // columns.
        writeLog(QStringLiteral("InitStandardColumns() Fehler ") + QString::number(e.number()) +
                 QStringLiteral(": '") + e.description() + QLatin1Char('\''));
    }
}

bool comTDBGridLayout::Reset(KivGridView* l_tdbg, const QString& rkey, const QString& keyprefix,
                             const QString& sCopy) {
    // The old definitions are removed first, because Init seeds a list only when its first
    // definition is missing. The loop stops at the first blank one and at 99, the last number that
    // fits two digits.
    for (int n = 1; n < 100; ++n) {
        const QString key = definitionKey(keyprefix, n);
        if (IsEmptyOrNull(GridGetSetting(key, noInitDefault))) break;
        GridDeleteSetting(key);
    }
    const bool answer = Init(l_tdbg, rkey, keyprefix, sCopy);
    if (m_grid) {
        for (int i = 0; i < m_grid->columnCount(); ++i) {
            const double before = m_grid->columnWidthTwips(i);
            m_grid->sizeColumnToContent(i);
            // Fitting to the content may only widen a column: one of 1000 twips whose content
            // needs 800 goes back to 1000, while one that needs 1400 keeps 1400.
            if (m_grid->columnWidthTwips(i) < before) m_grid->setColumnWidthTwips(i, before);
        }
    }
    return answer;
}

// Takes each definition apart and puts it together again with the width now on screen, leaving the
// title, type, cell style and fixing as they were. A column without a stored definition is
// skipped, so saving does not create new ones.
void comTDBGridLayout::saveColumnSize(const QString& keyprefix) {
    if (!m_grid) return;
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        // A column remembers the definition it was built from: a definition without title builds
        // none, so positions and definition numbers may differ.
        const int n = m_grid->column(i).tag > 0 ? m_grid->column(i).tag : i + 1;
        const QString key = definitionKey(keyprefix, n);
        const QString definition = GridGetSetting(key, noInitDefault);
        if (IsEmptyOrNull(definition)) continue;
        const QList<QString> p = pieces(definition, 6);
        if (IsEmptyOrNull(p[1])) continue;
        QString text = p[1] + QLatin1Char('|') + p[2].toUpper() + QLatin1Char('|') + p[3] + QLatin1Char('|') +
                       QString::number(static_cast<qint64>(std::trunc(m_grid->columnWidthTwips(i))));
        // The fifth piece is written even when empty if a sixth follows, so that "Fixiert" keeps
        // its place, as in "Name|NAME|Text|2000||Fixiert".
        if (!IsEmptyOrNull(p[5]) || !IsEmptyOrNull(p[6])) text += QLatin1Char('|') + p[5];
        if (!IsEmptyOrNull(p[6])) text += QLatin1Char('|') + p[6];
        GridSaveSetting(key, text);
    }
}

void comTDBGridLayout::loadColumnSize(const QString& keyprefix) {
    if (!m_grid) return;
    const QString separator = GetSystemDecimalSep();
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        const int n = m_grid->column(i).tag > 0 ? m_grid->column(i).tag : i + 1;
        // The stored value is read as a plain number, and the width on screen serves as default,
        // so a column without a stored value keeps its size.
        QString value = GetSetting(QCoreApplication::applicationName(), m_rkey, definitionKey(keyprefix, n),
                                   QString::number(m_grid->columnWidthTwips(i)));
        // The text is brought to the system's decimal sign before conversion: with a comma
        // "1200.5" becomes "1200,5", with a point it is the other way round. The default needs
        // this as well, because QString::number writes a point.
        if (separator != QLatin1String("."))
            value.replace(QLatin1Char('.'), separator);
        else
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        m_grid->setColumnWidthTwips(i, CDblErrorless(Variant(value)));
    }
}

// Gives the mask that decides which toolbar buttons are shown, the first character standing for
// button 0. The short form "11111000" hides the report and column width buttons. Text other than
// the known words is passed on as a mask of its own.
QString comTDBGridLayout::GridGetToolbar() {
    const QString toolbar =
        GetSetting(QCoreApplication::applicationName(), m_rkey, QStringLiteral("Toolbar"));
    if (IsEmptyOrNull(toolbar) || toolbar == QLatin1String("Mini")) return QStringLiteral("11111000");
    if (toolbar == QLatin1String("3D") || toolbar == QLatin1String("flach"))
        return QStringLiteral("11111111");
    if (toolbar == QLatin1String("ohne")) return QStringLiteral("00000000");
    return toolbar;
}

// Tests the row against up to nine rules, each made of field, length, operator, value and style.
// Every rule that matches is applied in order, so a later one is laid over an earlier one.
void comTDBGridLayout::FetchRowStyle(int Split, dao::Bookmark Bookmark, GridStyle& RowStyle,
                                     const dao::RecordsetPtr& rsClone) {
    Q_UNUSED(Split);
    const QDate today = currentDate();
    for (int i = 1; i <= 9; ++i) {
        const QString& rule = m_rules[static_cast<size_t>(i)];
        // A blank rule ends the list, while a rule without a field is only skipped.
        if (IsEmptyOrNull(rule)) break;
        const QList<QString> p = pieces(rule, 5);
        if (IsEmptyOrNull(p[1])) continue;
        const qint32 length = CLngErrorless(Variant(p[2]));
        QString value = p[4];
        int styleNumber = 0;
        for (int s = 0; s < 8; ++s)
            if (p[5] == QString::fromUtf8(kRuleStyleNames[s])) styleNumber = s + 1;
        // A style may also be given by number. Text that names no style ends up in applyRowStyle
        // with a number outside 1 to 8 and gets the highlight style.
        if (styleNumber == 0) styleNumber = CLngErrorless(Variant(p[5]));
        QString text;
        try {
            if (!rsClone) continue;
            // Only the clone is moved to the row being painted, and it must stand there before the
            // field is read.
            rsClone->setBookmark(Bookmark);
            text = CStrErrorless(rsClone->value(p[1]));
        } catch (const dao::DaoError&) {
            // A row the clone cannot reach or a field it lacks meets no rule.
            continue;
        }
        // The cut comes before the date conversion, so a length that shortens a date also changes
        // what is compared. Zero or less means the whole text.
        if (length > 0) text = text.left(length);
        bool anyContent = false;
        if (value == QLatin1String("Heute")) {
            // Putting the year first makes text order equal to date order: on 5 March 2024 the
            // value is "20240305", and a field of 4 March gives "20240304", which "<" finds as
            // earlier.
            text = asDate(text, QStringLiteral("yyyymmdd"), true);
            value = today.toString(QStringLiteral("yyyyMMdd"));
        } else if (value == QLatin1String("TagMonat")) {
            text = asDate(text, QStringLiteral("dd.mm."), false);
            value = today.toString(QStringLiteral("dd.MM."));
        } else if (value == QLatin1String("MonatJahr")) {
            text = asDate(text, QStringLiteral("mm.yyyy"), false);
            value = today.toString(QStringLiteral("MM.yyyy"));
        } else if (value == QLatin1String("Tag")) {
            text = asDate(text, QStringLiteral("dd."), false);
            value = today.toString(QStringLiteral("dd."));
        } else if (value == QLatin1String("Monat")) {
            text = QLatin1Char('.') + asDate(text, QStringLiteral("mm."), false);
            value = QLatin1Char('.') + today.toString(QStringLiteral("MM."));
        } else if (value == QLatin1String("Jahr")) {
            text = QLatin1Char('.') + asDate(text, QStringLiteral("yyyy"), false);
            value = QLatin1Char('.') + today.toString(QStringLiteral("yyyy"));
        } else if (value == QLatin1String("Ja") || value == QLatin1String("Nein") ||
                   value == QLatin1String("True") || value == QLatin1String("False")) {
            text = yesNoText(text);
            value = yesNoText(value);
        } else if (value.isEmpty() || value == QLatin1String("(leer)")) {
            // An empty value compares with the field text as it is, so "=" finds empty fields and
            // "#" finds filled ones.
            value.clear();
        } else if (value == QLatin1String("*") || value == QLatin1String("(immer)") ||
                   value == QLatin1String("(egal)")) {
            // The operator no longer matters for these values; any text at all in the field is a
            // match.
            anyContent = true;
        }
        // All comparisons work on text, not numbers, so "10" sorts before "9". Equality and
        // "contains" ignore case, the other three do not. An operator not listed here matches
        // nothing.
        const QString& op = p[3];
        bool match = false;
        if (anyContent)
            match = !text.isEmpty();
        else if (op == QLatin1String("=") || op == QLatin1String("gleich"))
            match = text.toUpper() == value.toUpper();
        else if (op == QLatin1String("<") || op == QLatin1String("kleiner"))
            match = text < value;
        else if (op == QLatin1String(">") || op == QLatin1String("groesser"))
            match = text > value;
        else if (op == QLatin1String("#") || op == QLatin1String("nicht gleich"))
            match = text != value;
        else if (op == QLatin1String("!") || op == QString::fromUtf8("enthält"))
            match = text.toUpper().contains(value.toUpper());
        if (match) applyRowStyle(styleNumber, RowStyle);
    }
}

void comTDBGridLayout::applyRowStyle(int styleNumber, GridStyle& rowStyle) {
    // Style number 1 is index 0, and so on up to 8. Any number outside that range falls back to
    // index 1, the highlight style.
    const size_t index = styleNumber >= 1 && styleNumber <= 8 ? static_cast<size_t>(styleNumber - 1) : 1;
    if (!m_styles[index]) {
        // Row colours were off at Init: an empty style of that name.
        m_styles[index] = std::make_shared<GridStyle>();
        m_styles[index]->name = QString::fromUtf8(kNamedStyles[index].name);
    }
    rowStyle.apply(*m_styles[index]);
}

namespace {

// Shows a settings dialog of the list modal over the main window; true when it was left by OK.
template <typename Dialog, typename... Args> bool showSettingsDialog(Args&&... args) {
    // The dialog lives only for this call. Its constructor method is a second step after creation
    // and hands over the arguments before the dialog is shown; the answer is read once the modal
    // run is over.
    Dialog dialog(FindForm(QStringLiteral("kivMain")));
    dialog.constructor(std::forward<Args>(args)...);
    execModal(&dialog);
    return !dialog.wasCanceled();
}

} // namespace

// This and the two methods below only report whether OK was pressed. They do not rebuild the grid,
// so the caller has to run Init again for new settings to show.
bool comTDBGridLayout::OptionenShowDialog(const dao::RecordsetPtr& rs) {
    return showSettingsDialog<comTDBGridOptionenDialog>(m_rkey, rs);
}

bool comTDBGridLayout::OptionenShowDialog2(const dao::RecordsetPtr& rs) {
    return showSettingsDialog<comTDBGridOptionen2Dialog>(m_rkey, rs);
}

bool comTDBGridLayout::SpaltenDefShowDialog(const dao::RecordsetPtr& rs, const QString& keyprefix) {
    return showSettingsDialog<comTDBGridSpaltenDefDialog>(m_rkey, rs, keyprefix);
}

} // namespace kivra

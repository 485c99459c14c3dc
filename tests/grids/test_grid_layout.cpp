// A main list's stored layout applied to the grid: column definitions, the look, the named
// styles and the row rules, proven on a list window stand-in over a real database file.

#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "grids/comTDBGridLayout.h"
#include "grids/comTDBGridLayoutUB.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/variant/comClock.h"
#include "support/DbFixture.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QHeaderView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// Both names go into each settings call made through the helpers below, so the tests work on one
// shared section; a value stored in a test stays in force for each later Init in that test until
// it is overwritten or deleted.
const QString kApp = QStringLiteral("Kivra");
const QString kList = QStringLiteral("Testliste");

void store(const QString& key, const QString& value) {
    SaveSetting(kApp, kList, key, value);
}

// The default is a marker text, so a missing key can be told apart from a key stored with an empty
// value; the tests compare with it to prove that a key was deleted.
QString stored(const QString& key) {
    return GetSetting(kApp, kList, key, QStringLiteral("<fehlt>"));
}

// The keys the settings file holds in a section, in file order.
QStringList keysOf(const QString& section) {
    // Reads the settings file itself, because GetSetting needs a key to ask for and could not
    // reveal keys that nobody expected.
    const QStringList lines =
        QString::fromUtf8(test::readFileBytes(settingsFilePath(kApp))).split(QLatin1Char('\n'));
    QStringList keys;
    bool in = false;
    for (QString line : lines) {
        line = line.trimmed();
        // Each header line switches collecting on or off. The name is compared as it stands in the
        // file, without decoding, so this works for section names that are written there
        // unchanged.
        if (line.startsWith(QLatin1Char('['))) {
            in = line == QLatin1Char('[') + section + QLatin1Char(']');
            continue;
        }
        // The key ends at the first equals sign, so one inside a value does no harm. Keys are
        // percent-encoded in the file: an encoded %FC becomes the byte FC, which is ü in Latin-1,
        // and ZeileGr%FCn reads as ZeileGrün.
        if (in && line.contains(QLatin1Char('=')))
            keys.append(QString::fromLatin1(
                QByteArray::fromPercentEncoding(line.left(line.indexOf(QLatin1Char('='))).toLatin1())));
    }
    return keys;
}

// A list window as the person lists will be: its grid over a recordset of a real file, the
// layout applied at load, the row styles from FetchRowStyle with a clone of the recordset.
class ListWindow : public QWidget {
public:
    // The default statement sorts by KEY, so grid row 0 is the person with the lowest key; the
    // tests rely on this when they name rows by index.
    explicit ListWindow(const dao::DatabasePtr& db,
                        const QString& statement = QStringLiteral("SELECT * FROM PERSONEN ORDER BY KEY")) {
        grid = new KivGridView(this);
        auto* box = new QVBoxLayout(this);
        box->addWidget(grid);
        rs = db->OpenRecordset(statement);
        // The clone has a position of its own. The style rules may move it to the row being drawn
        // while the recordset behind the grid stays where it is.
        clone = rs->Clone();
        model.setRecordset(rs);
        grid->setRows(&model);
        grid->setRowStyleHandler([this](int, dao::Bookmark bookmark, GridStyle& style) {
            // Counts just the requests that come from the grid: rowStyleName goes to the layout
            // directly and leaves the counter alone.
            ++asked;
            layout.FetchRowStyle(0, bookmark, style, clone);
        });
        resize(700, 400);
    }
    // May be called again on the same window after settings were changed; the tests do so to have
    // the new values read and applied. The result is false if Init finds no column definitions.
    bool load() { return layout.Init(grid, kList, QString(), QString()); }
    // The named style a row gets (compared by name, as the grid's named styles are shared).
    QString rowStyleName(int row) {
        // Starts from an empty style for each call, so what remains in it comes from the rules of
        // this one row.
        GridStyle style;
        layout.FetchRowStyle(0, model.bookmark(row), style, clone);
        for (const char* name : {"styleBold", "styleHighlight", "styleBlue", "styleRed", "styleYellow",
                                 "styleGreen", "styleHellgrau", "styleMerker"}) {
            GridStylePtr s = layout.namedStyle(QString::fromLatin1(name));
            // All four properties must agree, and an unset one equals just another unset one. The
            // first hit wins, so two named styles with the same four values would both be reported
            // under the earlier name in the list.
            if (s && !style.isEmpty() && style.background == s->background &&
                style.foreground == s->foreground && style.bold == s->bold && style.italic == s->italic)
                return QString::fromLatin1(name);
        }
        // An empty name means that no rule set anything; the question mark means a mixture that
        // equals none of the named styles, so a wrong overlay shows up as a failed comparison.
        return style.isEmpty() ? QString() : QStringLiteral("?");
    }

    comTDBGridLayout layout;
    // Created with the window as parent, so Qt deletes it together with the window.
    KivGridView* grid = nullptr;
    RecordsetTableModel model;
    dao::RecordsetPtr rs, clone;
    int asked = 0;
};

// PERSONEN with the rows given: KEY, NAME, GEBURTSTAG (day number or 0 for none), KIVRAUM.
dao::DatabasePtr persons(std::initializer_list<std::tuple<int, const char*, double, bool>> rows) {
    dao::DatabasePtr db = test::createTestDatabase();
    // BETRAG, NOTIZ and KZ are not filled by the insert below. They are here for their field
    // kinds, which the standard columns are derived from; NOTIZ also takes the long text of the
    // cell condition test.
    test::makeTable(db, QStringLiteral("PERSONEN"),
                    {{"KEY", dao::dbLong},
                     {"NAME", dao::dbText, 30},
                     {"GEBURTSTAG", dao::dbDate},
                     {"KIVRAUM", dao::dbBoolean},
                     {"BETRAG", dao::dbDouble},
                     {"NOTIZ", dao::dbMemo},
                     {"KZ", dao::dbText, 5}});
    // A day of 0 is stored as null, not as day zero, which gives the date rules an empty field to
    // work on. A failing insert is reported because of dbFailOnError instead of leaving a row out
    // silently.
    for (const auto& [key, name, day, yes] : rows)
        db->Execute(
            QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, GEBURTSTAG, KIVRAUM) VALUES (?, ?, ?, ?)"),
            {Variant(key), Variant(QString::fromUtf8(name)),
             day > 0 ? Variant::fromDate(day) : Variant::null(), Variant(yes)},
            dao::dbFailOnError);
    return db;
}

} // namespace

// A definition reads caption, field, kind, width, then optional cell styles and Fixiert. Of the
// seven stored here, 02 has no caption and makes no column, and the missing 07 ends the reading
// before 08, which leaves five. Pieces are trimmed and field names put in capitals. Width 0
// becomes the default of the kind, 2000 for Text and 1200 for Datum; an unknown kind gets 1500
// whatever width is stored, as 4711 and 900 show.
TEST(GridLayout, ColumnsComeFromTheDefinitionsAndWidthsGoBackToTheirOwn) {
    dao::DatabasePtr db = persons({{1, "Abel", 0, false}});
    store(QStringLiteral("Column01"), QStringLiteral("A|X|Text|0"));
    store(QStringLiteral("Column02"), QStringLiteral("|Y|Text|100"));
    store(QStringLiteral("Column03"), QStringLiteral("C|Z|Nummer|800"));
    store(QStringLiteral("Column04"), QStringLiteral("Ort|ORT|  |4711"));
    store(QStringLiteral("Column05"), QStringLiteral("D | geb |Datum| 0 "));
    store(QStringLiteral("Column06"), QStringLiteral("E|name|Wort|900|Fett:Abel|Fixiert"));
    store(QStringLiteral("Column08"), QStringLiteral("nach einer Lücke|NAME|Text|1"));
    ListWindow w(db);
    EXPECT_TRUE(w.load());
    KivGridView& g = *w.grid;
    // Stops the test here if the count is wrong, because the loop below reads columns 0 to 4 by
    // index.
    ASSERT_EQ(g.columnCount(), 5);
    const struct {
        const char* caption;
        const char* field;
        Qt::Alignment alignment;
        double width;
        const char* format;
    } expected[] = {{"A", "X", Qt::AlignLeft, 2000, ""},
                    {"C", "Z", Qt::AlignRight, 800, ""},
                    {"Ort", "ORT", Qt::AlignLeft, 1500, ""},
                    {"D", "GEB", Qt::AlignHCenter, 1200, "dd.mm.yyyy"},
                    {"E", "NAME", Qt::AlignLeft, 1500, ""}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.column(i).caption, QString::fromUtf8(expected[i].caption));
        EXPECT_EQ(g.column(i).dataField, QString::fromLatin1(expected[i].field));
        EXPECT_EQ(g.column(i).alignment, expected[i].alignment);
        EXPECT_EQ(g.column(i).width, expected[i].width);
        EXPECT_EQ(g.column(i).numberFormat, QString::fromLatin1(expected[i].format));
    }
    EXPECT_TRUE(g.column(4).fixed);
    EXPECT_EQ(g.column(4).cellStyles.size(), 1);

    // Widening C and the fixed E: each width lands in its own definition, 02 stays.
    g.setColumnWidthTwips(1, 1234.5);
    // Grid column 4 belongs to definition 06 and column 1 to definition 03, since 02 made no
    // column. The layout has to remember the definition number of each column; counting from the
    // grid index would put the widths into the wrong keys.
    g.setColumnWidthTwips(4, 777);
    w.layout.saveColumnSize(QString());
    // Saving writes the width in use, not the one once stored: the 0 has become 2000. The
    // definition is also written in its tidied form, as 05 shows further down with D and GEB.
    EXPECT_EQ(stored(QStringLiteral("Column01")), QStringLiteral("A|X|Text|2000"));
    EXPECT_EQ(stored(QStringLiteral("Column02")), QStringLiteral("|Y|Text|100"));
    EXPECT_EQ(stored(QStringLiteral("Column03")), QStringLiteral("C|Z|Nummer|1234"));
    EXPECT_EQ(stored(QStringLiteral("Column05")), QStringLiteral("D|GEB|Datum|1200"));
    EXPECT_EQ(stored(QStringLiteral("Column06")), QStringLiteral("E|NAME|Wort|777|Fett:Abel|Fixiert"));

    // Fixed with an empty fifth piece: both pieces are written again.
    store(QStringLiteral("Column01"), QStringLiteral("A|x|Text|2000||Fixiert"));
    // The changed definition takes effect only with this new load; without it the layout would
    // still hold the pieces of the first one.
    w.load();
    g.setColumnWidthTwips(0, 1234.5);
    w.layout.saveColumnSize(QString());
    EXPECT_EQ(stored(QStringLiteral("Column01")), QStringLiteral("A|X|Text|1234||Fixiert"));

    // Plain widths under the definitions' keys.
    store(QStringLiteral("Column03"), QStringLiteral("900,5"));
    // Column03 now holds a bare number with a decimal comma instead of a definition. Grid column 1
    // came from definition 03, so it takes its width from that key and gets 900.5.
    w.layout.loadColumnSize(QString());
    EXPECT_EQ(g.columnWidthTwips(1), 900.5);
    db->Close();
}

// The stored widths and the row height without lines are drawn at form size 100 %: a larger form
// size grows them with the font, and a width the user sets goes back at 100 %, for the main lists
// and the small ones alike.
TEST(GridLayout, StoredWidthsGrowWithTheFormSizeAndAreKeptAt100Percent) {
    dao::DatabasePtr db = persons({{1, "Abel", 0, false}});
    for (const double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        // The factor is global and is set before the window is built, so that the layout applies
        // its stored widths with it.
        comOptScaleFactor(factor);
        // The number of 100 % twips that one pixel stands for at this form size. With 15 twips per
        // pixel and a factor of 1.5 this is 10, so a stored 3000 is drawn 300 pixels wide instead
        // of 200.
        const double perPixel = currentTwipsPerPixel() / factor;
        store(QStringLiteral("Column01"), QStringLiteral("A|NAME|Text|3000"));
        store(QStringLiteral("Zeilenlinien"), QStringLiteral("Nein"));
        ListWindow w(db);
        w.load();
        KivGridView& g = *w.grid;
        EXPECT_EQ(g.columnWidth(0), qRound(3000 / perPixel));
        EXPECT_EQ(g.rowHeight(0), qRound(240 / perPixel));
        // Sets the width in pixels at the header, as dragging does, and not through the twips
        // setter. At 10 twips per pixel these are 360 pixels, and saving must turn them back into
        // 3600, not into 5400.
        g.horizontalHeader()->resizeSection(0, qRound(3600 / perPixel));
        w.layout.saveColumnSize(QString());
        EXPECT_EQ(stored(QStringLiteral("Column01")), QStringLiteral("A|NAME|Text|3600"));

        comTDBGridLayoutUB small;
        small.Init(&g, kList);
        // The small layout keeps a bare width for each column under prefix, Column and the grid
        // index counted from 0, whereas the main lists keep whole definitions numbered from 01.
        store(QStringLiteral("KleinColumn0"), QStringLiteral("2400"));
        small.loadColumnSize(QStringLiteral("Klein"));
        EXPECT_EQ(g.columnWidth(0), qRound(2400 / perPixel));
        g.horizontalHeader()->resizeSection(0, qRound(1800 / perPixel));
        small.saveColumnSize(QStringLiteral("Klein"));
        EXPECT_EQ(stored(QStringLiteral("KleinColumn0")), QStringLiteral("1800"));
    }
    // Puts the global factor back, otherwise the tests that run later in the same process would
    // measure at 150 %.
    comOptScaleFactor(1.0);
    db->Close();
}

TEST(GridLayout, SeedingAndReset) {
    dao::DatabasePtr db = persons({{1, "Abel", 0, false}});
    // A list handed over is stored as 01..n; Listen.def is not read then.
    {
        ListWindow w(db);
        // Handed over before load(), because Init is the step that needs the definitions when the
        // section has none yet.
        w.layout.InitColumns(
            {QStringLiteral("Name|NAME|Text|1000"), QStringLiteral("Schlüssel|KEY|Nummer|500")});
        EXPECT_TRUE(w.load());
        EXPECT_EQ(stored(QStringLiteral("Column02")), QStringLiteral("Schlüssel|KEY|Nummer|500"));
        EXPECT_EQ(w.grid->columnCount(), 2);
    }
    // Reset deletes up to the first gap and seeds again from Listen.def.
    store(QStringLiteral("Column04"), QStringLiteral("Spät|NAME|Text|1000"));
    // With 01 and 02 stored and 03 missing, the deletion ends at 03 and leaves 04 alone. The file
    // offers one definition, so after the reset 01 is new and 02 is gone.
    test::writeFileBytes(getStartFolder() + QStringLiteral("/Listen.def"),
                         QByteArray("[Testliste]\r\n\"Column01\"=\"Neu|NAME|Text|100\"\r\n"));
    ListWindow w(db);
    w.load();
    EXPECT_TRUE(w.layout.Reset(w.grid, kList, QString(), QString()));
    EXPECT_EQ(stored(QStringLiteral("Column01")), QStringLiteral("Neu|NAME|Text|100"));
    EXPECT_EQ(stored(QStringLiteral("Column02")), QStringLiteral("<fehlt>"));
    EXPECT_EQ(stored(QStringLiteral("Column04")), QStringLiteral("Spät|NAME|Text|1000"));
    // Widened to its heading, never narrowed.
    EXPECT_GT(w.grid->columnWidthTwips(0), 100);

    // An unseeded list without Listen.def section answers false and keeps the grid's columns.
    SaveSetting(kApp, QStringLiteral("Ohne"), QStringLiteral("x"), QStringLiteral("1"));
    // The section exists because of the key x but holds no column definitions, so Init has nothing
    // to build columns from. The count taken before the call proves that the grid was not emptied
    // on the way.
    comTDBGridLayout other;
    const int before = w.grid->columnCount();
    EXPECT_FALSE(other.Init(w.grid, QStringLiteral("Ohne"), QString(), QString()));
    EXPECT_EQ(w.grid->columnCount(), before);

    // Standard columns by the field kinds; keys beyond the fields stay.
    store(QStringLiteral("FColumn09"), QStringLiteral("bleibt"));
    // The prefix goes in front of each key, giving FColumn01 to FColumn07 next to the list's own
    // definitions. Text fields differ by their length: NAME with 30 characters gets 2500, KZ with
    // 5 gets 1000.
    w.layout.InitStandardColumns(w.rs, QStringLiteral("F"));
    const QStringList expected = {"KEY|KEY|Nummer|1000",
                                  "NAME|NAME|Text|2500",
                                  "GEBURTSTAG|GEBURTSTAG|Datum|1200",
                                  "KIVRAUM|KIVRAUM|Ja/Nein|600",
                                  "BETRAG|BETRAG|Betrag|1200",
                                  "NOTIZ|NOTIZ|Text|3000",
                                  "KZ|KZ|Text|1000"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(stored(QStringLiteral("FColumn0%1").arg(i + 1)), expected[i]);
    EXPECT_EQ(stored(QStringLiteral("FColumn09")), QStringLiteral("bleibt"));
    db->Close();
}

TEST(GridLayout, InitOnAnEmptySectionWritesItsDefaultsAndNoOthers) {
    dao::DatabasePtr db = persons({{1, "Abel", 0, false}});
    ListWindow w(db);
    w.load();
    // The complete set of keys that a first Init writes. A new default that gets written to the
    // settings must be added here, as the lists are compared as a whole; both are sorted first
    // because the order in the file does not matter.
    const QStringList expected = {"MarqueeStyle",
                                  "Erscheinung",
                                  "Zellentooltips",
                                  "Zeile1:Hintergrund",
                                  "Zeile1:Schriftfarbe",
                                  "Zeile2:Hintergrund",
                                  "Zeile2:Schriftfarbe",
                                  "MarkierteZeile:Schriftfarbe",
                                  "ZeileHighlight:Hintergrund",
                                  "ZeileHighlight:Schriftfarbe",
                                  "ZeileBlau:Schriftfarbe",
                                  "ZeileRot:Schriftfarbe",
                                  "ZeileGelb:Hintergrund",
                                  "ZeileGelb:Schriftfarbe",
                                  "ZeileGrün:Schriftfarbe",
                                  "ZeileHellgrau:Hintergrund",
                                  "ZeileHellgrau:Schriftfarbe",
                                  "ZeileMerker:Hintergrund",
                                  "ZeileMerker:Schriftfarbe"};
    QStringList keys = keysOf(kList);
    keys.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(keys, sorted);
    KivGridView& g = *w.grid;
    EXPECT_EQ(g.marksMode(), 2);
    EXPECT_EQ(g.marqueeStyle(), 3);
    EXPECT_EQ(g.cellTips(), 1);
    EXPECT_TRUE(g.alternatingRows());
    EXPECT_TRUE(g.fetchRowStyle());
    EXPECT_EQ(g.row2Style().background, QColor(0xF3, 0xF3, 0xEB));
    EXPECT_EQ(g.deadAreaColor(), QColor(0xEC, 0xE9, 0xD8));
    // In mode 2 the current row looks like a plain row.
    EXPECT_EQ(g.currentRowStyle().background, QColor(255, 255, 255));
    // Styles without a background of their own keep the row's colour.
    EXPECT_FALSE(w.layout.namedStyle(QStringLiteral("styleBlue"))->background.has_value());
    EXPECT_EQ(w.layout.namedStyle(QStringLiteral("styleMerker"))->italic, true);
    // Grid and layout hold the same style object, not two equal ones, so a change made by the
    // layout reaches the grid without registering the style again.
    EXPECT_EQ(g.namedStyle(QStringLiteral("styleRed")), w.layout.namedStyle(QStringLiteral("styleRed")));

    // A second Init updates the style objects the layout holds.
    const GridStylePtr red = w.layout.namedStyle(QStringLiteral("styleRed"));
    // Six hex digits in the order red, green, blue: 102030 becomes 0x10, 0x20, 0x30.
    store(QStringLiteral("ZeileRot:Hintergrund"), QStringLiteral("102030"));
    store(QStringLiteral("ZeileRot:Kursiv"), QStringLiteral("Ja"));
    w.load();
    EXPECT_EQ(w.layout.namedStyle(QStringLiteral("styleRed")), red);
    EXPECT_EQ(red->background, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(red->italic, true);
    db->Close();
}

TEST(GridLayout, SettingsChangeTheGridsBehaviourAndLook) {
    dao::DatabasePtr db = persons({{1, "Abel", 0, false}});
    ListWindow w(db);
    KivGridView& g = *w.grid;
    store(QStringLiteral("Mehrfachauswahl"), QStringLiteral("Nein"));
    store(QStringLiteral("MultiSelectNone"), QStringLiteral("1"));
    store(QStringLiteral("MarkierteZeile:Hintergrund"), QStringLiteral("112233"));
    store(QStringLiteral("Zeilenlinien"), QStringLiteral("Nein"));
    store(QStringLiteral("Spaltenlinien"), QStringLiteral("Nein"));
    store(QStringLiteral("Zellentooltips"), QStringLiteral("x"));
    store(QStringLiteral("Column01"), QStringLiteral("A|NAME|Text|1000"));
    // A rule reads field, length, operator, value, style; an empty length compares the whole
    // field.
    store(QStringLiteral("RowMark1"), QStringLiteral("NAME||=|Abel|Fett"));
    w.load();
    EXPECT_EQ(g.marksMode(), 1);
    EXPECT_EQ(g.currentRowStyle().background, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(g.rowHeightTwips(), 240);
    EXPECT_EQ(g.rowDividerStyle(), 0);
    EXPECT_EQ(g.column(0).dividerStyle, 0);
    EXPECT_EQ(g.cellTips(), 0); // a letter keeps the grid's value
    store(QStringLiteral("Spaltenlinien"), QStringLiteral("Ja"));
    w.load();
    EXPECT_EQ(g.column(0).dividerStyle, 6);

    // Colours switched off: no alternating rows and no row rules, but the rules stay loaded.
    store(QStringLiteral("Farben ausblenden"), QStringLiteral("Ja"));
    w.load();
    EXPECT_FALSE(g.alternatingRows());
    EXPECT_FALSE(g.fetchRowStyle());
    EXPECT_EQ(w.layout.rowRule(1), QStringLiteral("NAME||=|Abel|Fett"));
    // Row rules off: the earlier rule table stays, the grid never asks.
    store(QStringLiteral("Farben ausblenden"), QStringLiteral("Nein"));
    store(QStringLiteral("Zeilenfarben"), QStringLiteral("Nein"));
    store(QStringLiteral("RowMark1"), QStringLiteral("NAME||=|Zander|Rot"));
    w.load();
    EXPECT_FALSE(g.fetchRowStyle());
    // RowMark1 already names Zander in the settings, yet the layout still answers with the Abel
    // rule: with row colours off the rules are not read again. With the colours hidden above, they
    // were read and merely not used.
    EXPECT_EQ(w.layout.rowRule(1), QStringLiteral("NAME||=|Abel|Fett"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Forces a real paint of the visible rows, which is when the grid would call the style
    // handler; without it a count of 0 would prove nothing.
    g.viewport()->grab();
    EXPECT_EQ(w.asked, 0);

    // The layout name is the section's first 30 characters; the settings use the whole name.
    comTDBGridLayout layout;
    const QString longName = QString(40, QLatin1Char('L'));
    SaveSetting(kApp, longName, QStringLiteral("MarqueeStyle"), QStringLiteral("2"));
    layout.Init(&g, longName, QString(), QString());
    EXPECT_EQ(g.layoutName(), QString(30, QLatin1Char('L')));
    EXPECT_EQ(g.marqueeStyle(), 2);
    db->Close();
}

// Empty and Mini give the same mask, flach and 3D switch everything on, ohne switches everything
// off. Any other text comes back unchanged, even Nein, so callers cannot count on eight digits.
TEST(GridLayout, ToolbarMaskIsReadPlainly) {
    const struct {
        const char* stored;
        const char* mask;
    } cases[] = {{"", "11111000"},     {"Mini", "11111000"},     {"flach", "11111111"}, {"3D", "11111111"},
                 {"ohne", "00000000"}, {"10100000", "10100000"}, {"Nein", "Nein"}};
    comTDBGridLayout layout;
    // The section name alone is enough here; no grid and no Init are needed to read the mask.
    layout.setSection(kList);
    for (const auto& c : cases) {
        store(QStringLiteral("Toolbar"), QString::fromLatin1(c.stored));
        EXPECT_EQ(layout.GridGetToolbar(), QString::fromLatin1(c.mask)) << c.stored;
    }
    // Reading the mask must not write a default back into the settings, unlike Init, which does so
    // for its own keys.
    DeleteSetting(kApp, kList, QStringLiteral("Toolbar"));
    layout.GridGetToolbar();
    EXPECT_FALSE(keysOf(kList).contains(QStringLiteral("Toolbar")));
}

// With the clock at 7 March 2024 the four birthdays are 1 February 2023, 8 March 2024, none, and 7
// March 1980. So TagMonat meets the last row alone, and Heute with < meets the first and the last.
TEST(GridLayout, RowRulesGiveTheStylesOfEveryMatchingRule) {
    FixedDateTimeSource clock(QDateTime(QDate(2024, 3, 7), QTime(10, 0)));
    const double today = dateFromQDate(QDate(2024, 3, 7));
    dao::DatabasePtr db = persons({{1, "abel", today - 400, true},
                                   {2, "Zander", today + 1, false},
                                   {3, "10", 0, false},
                                   {4, "", dateFromQDate(QDate(1980, 3, 7)), true}});
    ListWindow w(db);
    const struct {
        const char* what;
        QStringList rules;
        QStringList styles; // per row 0..3
    } cases[] = {
        {"Heute <: before today; an empty date never",
         {"GEBURTSTAG||<|Heute|Rot"},
         {"styleRed", "", "", "styleRed"}},
        {"Heute >: an empty date always", {"GEBURTSTAG||>|Heute|Rot"}, {"", "styleRed", "styleRed", ""}},
        {"TagMonat", {"GEBURTSTAG||=|TagMonat|Grün"}, {"", "", "", "styleGreen"}},
        {"Ja on a yes/no field", {"KIVRAUM||=|Ja|Blau"}, {"styleBlue", "", "", "styleBlue"}},
        {"= ignores case, # does not",
         {"NAME||=|ABEL|Gelb", "NAME||#|ABEL|Merker"},
         {"styleMerker", "styleMerker", "styleMerker", "styleMerker"}},
        {"= with (leer) the empty field", {"NAME||=|(leer)|3"}, {"", "", "", "styleBlue"}},
        {"< by character codes", {"NAME||<|9|Fett"}, {"", "", "styleBold", "styleBold"}},
        {"length 3", {"NAME|3|=|ZAN|Hellgrau"}, {"", "styleHellgrau", "", ""}},
        {"style 4 is Rot, rot is Highlight",
         {"KEY||=|1|4", "KEY||=|2|rot"},
         {"styleRed", "styleHighlight", "", ""}},
        {"a gap ends the rules", {"KEY||=|1|Rot", "", "KEY||=|2|Rot"}, {"styleRed", "", "", ""}},
        {"a field the clone lacks meets nothing", {"FEHLT||=||Rot"}, {"", "", "", ""}},
        {"(immer) marks every non-empty field",
         {"NAME||#|(immer)|Fett"},
         {"styleBold", "styleBold", "styleBold", ""}},
        {"unknown operator", {"NAME||~|abel|Fett"}, {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes all nine keys in each round. Rules beyond those of the current case become empty,
        // so none is left over from the case before; an empty one ends the list.
        for (int i = 1; i <= 9; ++i)
            store(QStringLiteral("RowMark%1").arg(i), i <= c.rules.size() ? c.rules[i - 1] : QString());
        w.load();
        // In the case with = and #, row 0 holds abel and meets both rules: = ignores case, and #
        // finds abel different from ABEL. It gets yellow first and Merker over it, and the result
        // equals Merker alone. In the case with <, "10" comes before "9" because the code of 1 is
        // lower, while the letters come after it.
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(w.rowStyleName(row), c.styles[row]) << row;
    }
    // Two matches: bold first, then red over it where both set a property.
    for (int i = 1; i <= 9; ++i)
        store(QStringLiteral("RowMark%1").arg(i), QString());
    store(QStringLiteral("RowMark1"), QStringLiteral("KEY||=|1|Fett"));
    store(QStringLiteral("RowMark2"), QStringLiteral("KEY||=|1|Rot"));
    w.load();
    EXPECT_EQ(w.rowStyleName(0), QStringLiteral("styleRed"));
    // Only the clone moves.
    w.rs->MoveLast();
    // Working out the style of row 0 has to move something to that row. The recordset still stands
    // on its last row, position 3 counted from 0, so it was the clone that moved.
    w.rowStyleName(0);
    EXPECT_EQ(w.rs->AbsolutePosition(), 3);

    // Painting asks once per drawn row through the list window.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(20);
    // Showing the window may already have painted and counted, so the counter starts again once
    // the waiting events are done. The following grab then gives one request for each of the four
    // rows, not one for each cell.
    w.asked = 0;
    w.grid->viewport()->grab();
    EXPECT_EQ(w.asked, 4);
    db->Close();
}

// The clock stands at 7 March 2024 and row 0 was born on 7 May 1999, so Tag matches and Monat does
// not. In NAME the rows hold x and an empty text: * meets the x alone, (leer) the empty cell
// alone, and #abc meets x where #xyz does not.
TEST(GridLayout, CellConditionsBecomePatternsAndBadOnesAreRefused) {
    FixedDateTimeSource clock(QDateTime(QDate(2024, 3, 7), QTime(10, 0)));
    // A thousand times a and then b: (a+)+$ can never match at the end, but a plain search would
    // try a vast number of ways to split the run of a before giving up.
    const QString longText = QString(1000, QLatin1Char('a')) + QLatin1Char('b');
    dao::DatabasePtr db = persons({{1, "x", dateFromQDate(QDate(1999, 5, 7)), true}, {2, "", 0, false}});
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ = ? WHERE KEY = 1"), {Variant(longText)},
                dao::dbFailOnError);
    const struct {
        const char* definition;
        bool row0;
        bool row1;
    } cases[] = {
        {"T|GEBURTSTAG|Datum|0|ZelleGrün:Tag", true, false},
        {"T|GEBURTSTAG|Datum|0|ZelleGrün:Monat", false, false},
        {"T|KIVRAUM|Ja/Nein|0|ZelleGrün:Ja", true, false},
        {"T|KIVRAUM|Text|0|ZelleGrün:Ja", true, false},
        {"T|NAME|Text|0|ZelleGrün:(leer)", false, true},
        {"T|NAME|Text|0|ZelleGrün:*", true, false},
        {"T|NAME|Text|0|ZelleGrün:#xyz", false, false},
        {"T|NAME|Text|0|ZelleGrün:#abc", true, false},
        {"T|NOTIZ|Text|0|ZelleGrün:(a+)+$", false, false},
    };
    ListWindow w(db);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        store(QStringLiteral("Column01"), QString::fromUtf8(c.definition));
        w.load();
        // The style is attached in each case, also where neither row matches, so a false result
        // below comes from the condition and not from a definition that was dropped.
        ASSERT_EQ(w.grid->column(0).cellStyles.size(), 1);
        const QColor green(0x80, 0xF0, 0xA0);
        EXPECT_EQ(w.grid->cellStyle(0, 0).background == green, c.row0);
        EXPECT_EQ(w.grid->cellStyle(1, 0).background == green, c.row1);
    }
    // Paints at all: the nested pattern against the long text would backtrack for ever.
    w.grid->viewport()->grab();

    // An invalid pattern adds no style and says so once in the log.
    test::LogCapture log(test::LogCapture::GeneralOnly);
    // The open bracket without its partner makes the pattern invalid. The log capture starts
    // before this load, so it sees the message that the load writes.
    store(QStringLiteral("Column01"), QStringLiteral("T|NAME|Text|0|ZelleRot:("));
    w.load();
    EXPECT_TRUE(w.grid->column(0).cellStyles.isEmpty());
    EXPECT_EQ(log.generalContaining(QStringLiteral("'('")).size(), 1);
    // Without cell colours no style is added, the rest of the definition holds.
    store(QStringLiteral("Column01"), QStringLiteral("T|NAME|Nummer|0|ZelleRot:x"));
    store(QStringLiteral("Zellenfarben"), QStringLiteral("Nein"));
    w.load();
    EXPECT_TRUE(w.grid->column(0).cellStyles.isEmpty());
    EXPECT_EQ(w.grid->column(0).alignment, Qt::AlignRight);
    db->Close();
}

TEST(GridLayout, FiftyDefinitionsAtMost) {
    dao::DatabasePtr db = persons({{1, "Abel", 0, false}});
    // Numbers are padded to two digits, 1 giving Column01, which is the form the layout looks for.
    // The 51st definition follows without a gap, so only the limit can keep it out of the grid.
    for (int n = 1; n <= 51; ++n)
        store(QStringLiteral("Column%1").arg(n, 2, 10, QLatin1Char('0')),
              QStringLiteral("S%1|NAME|Text|100").arg(n));
    ListWindow w(db);
    w.load();
    ASSERT_EQ(w.grid->columnCount(), 50);
    EXPECT_EQ(w.grid->column(24).caption, QStringLiteral("S25"));
    EXPECT_EQ(w.grid->column(49).caption, QStringLiteral("S50"));
    db->Close();
}

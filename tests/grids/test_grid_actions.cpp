// The list toolbar: its actions on both layout objects (filter bar, colours, widths, printout,
// HTML report), the toolbar templates, and the small lists' layout object as a whole.

#include "common/comDesktop.h"
#include "common/comRegistry.h"
#include "grids/comGridActions.h"
#include "grids/comTDBGridImages.h"
#include "grids/comTDBGridLayout.h"
#include "grids/comTDBGridLayoutUB.h"
#include "platform/grid/ArrayTableModel.h"
#include "platform/grid/KivGridView.h"
#include "platform/printer/Printers.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"
#include "support/TurnLedger.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

const QString app = QStringLiteral("Kivra");

// The keys stored in a section of the settings file, in file order.
QStringList sectionKeys(const QString& section) {
    QFile file(settingsFilePath(app));
    QStringList keys;
    // A settings file that cannot be opened gives an empty list, the same result as a section
    // without keys.
    if (!file.open(QIODevice::ReadOnly)) return keys;
    bool inside = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The header is compared with both brackets, so a section "Ort" does not match
            // "[Orte]". Any other header switches the collecting off again.
            inside = line.compare(QLatin1Char('[') + section + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" or with nothing before it are passed over. Keys are percent-decoded so
        // that the tests can compare them in plain text, umlauts and colons included.
        if (inside && eq > 0) keys << QUrl::fromPercentEncoding(line.left(eq).toUtf8());
    }
    return keys;
}

QString setting(const QString& section, const QString& key) {
    return GetSetting(app, section, key, QStringLiteral("<none>"));
}

// A two-column list on its own model, ready for a layout's Init. Without rows it fills itself with
// five, "Name 0" to "Name 4"; an empty vector counts as no rows too, so a test that needs an empty
// list has to clear the model afterwards.
struct Grid {
    explicit Grid(std::vector<std::vector<Variant>> rows = {})
        : model({QStringLiteral("NAME"), QStringLiteral("ORT")}) {
        if (rows.empty())
            for (int i = 0; i < 5; ++i)
                rows.push_back(
                    {Variant(QStringLiteral("Name %1").arg(i)), Variant(QStringLiteral("Ort %1").arg(i))});
        model.setRows(std::move(rows));
        grid.setRows(&model);
        grid.addColumn({QStringLiteral("Name"), QStringLiteral("NAME")});
        grid.addColumn({QStringLiteral("Wohnort"), QStringLiteral("ORT")});
        grid.setWindowTitle(QStringLiteral("Personen"));
        grid.resize(400, 300);
    }
    // Declared before the view, so it is built first and destroyed last: the view is handed its
    // address in the constructor.
    ArrayTableModel model;
    KivGridView grid;
};

} // namespace

TEST(ListToolbar, FilterbarStoresItsColoursOnlyWhenShown) {
    Grid g;
    comTDBGridLayoutUB layout;
    layout.Init(&g.grid, QStringLiteral("Referenzdaten"));
    EXPECT_FALSE(g.grid.filterBarVisible());
    layout.Filterbar();
    EXPECT_TRUE(g.grid.filterBarVisible());
    EXPECT_EQ(setting(QStringLiteral("Referenzdaten"), QStringLiteral("Filterbar:Hintergrund")), "EEEEEE");
    EXPECT_EQ(setting(QStringLiteral("Referenzdaten"), QStringLiteral("Filterbar:Schriftfarbe")), "000000");
    EXPECT_EQ(g.grid.filterBarStyle().background, QColor(0xEE, 0xEE, 0xEE));
    // Showing the bar stores its two colours but not the fact that it is shown.
    EXPECT_EQ(setting(QStringLiteral("Referenzdaten"), QStringLiteral("Filterbar")), "<none>");

    // The key is removed first, so that a write by the second call, which hides the bar, would
    // show up as the key coming back.
    DeleteSetting(app, QStringLiteral("Referenzdaten"), QStringLiteral("Filterbar:Hintergrund"));
    layout.Filterbar();
    EXPECT_FALSE(g.grid.filterBarVisible());
    EXPECT_EQ(setting(QStringLiteral("Referenzdaten"), QStringLiteral("Filterbar:Hintergrund")), "<none>");
}

// Each SetColor call flips between hidden and shown. With colours configured, the first call hides
// them and stores "Ja", the second brings them back and stores "Nein". With both settings at
// "Nein" there is nothing to hide, so both calls store "Nein" and the list stays plain.
TEST(ListToolbar, SetColorSwitchesAndStoresTheState) {
    const struct {
        const char* alternating;
        const char* rules;
        QStringList stored;
        bool alternatingAfter;
    } cases[] = {
        {"Ja", "Ja", {"Ja", "Nein"}, true},
        {"Nein", "Nein", {"Nein", "Nein"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alternating);
        SaveSetting(app, QStringLiteral("Personenliste"), QStringLiteral("Zeilenfarben abwechselnd"),
                    QString::fromLatin1(c.alternating));
        SaveSetting(app, QStringLiteral("Personenliste"), QStringLiteral("Zeilenfarben"),
                    QString::fromLatin1(c.rules));
        // A new grid and layout for each case, built after the settings are saved because Init
        // applies them.
        Grid g;
        comTDBGridLayout layout;
        layout.InitColumns({QStringLiteral("Name|NAME|Text|1500")});
        layout.Init(&g.grid, QStringLiteral("Personenliste"), QString(), QString());
        QStringList stored;
        layout.SetColor();
        stored << setting(QStringLiteral("Personenliste"), QStringLiteral("Farben ausblenden"));
        EXPECT_FALSE(g.grid.alternatingRows());
        EXPECT_FALSE(g.grid.fetchRowStyle());
        layout.SetColor();
        stored << setting(QStringLiteral("Personenliste"), QStringLiteral("Farben ausblenden"));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(g.grid.alternatingRows(), c.alternatingAfter);
        // Comparing with alternatingAfter works for the rule colours too, because both cases give
        // the two settings the same value.
        EXPECT_EQ(g.grid.fetchRowStyle(), c.alternatingAfter);
    }
}

TEST(ListToolbar, OptimizeWidensColumnsAndStoresNothing) {
    Grid g({{Variant(QStringLiteral("Ein sehr langer Name, der nicht in die Spalte passt")),
             Variant(QStringLiteral("X"))}});
    // Far too narrow for the long name, so Optimize has something to widen.
    g.grid.setColumnWidthTwips(0, 300);
    comTDBGridLayoutUB layout;
    layout.Init(&g.grid, QStringLiteral("BackupJobs"));
    // Taken after Init, which writes default keys of its own; a difference later can then only
    // come from Optimize.
    const QStringList before = sectionKeys(QStringLiteral("BackupJobs"));
    layout.Optimize();
    EXPECT_GT(g.grid.columnWidthTwips(0), 1500);
    EXPECT_EQ(sectionKeys(QStringLiteral("BackupJobs")), before);
}

// The marks decide which rows go into the report. None or a single one means the whole list, so
// marking row 1 still brings "Drei". Two or more mean just those rows: marks 2 and 0 leave "Zwei"
// out. The first name holds all five characters that HTML needs escaped.
TEST(ListToolbar, ReportEscapesAndTakesTheMarkedRowsWhenMoreThanOne) {
    Grid g({{Variant(QStringLiteral("<b>&\"'")), Variant(QStringLiteral("Köln"))},
            {Variant(QStringLiteral("Zwei")), Variant(QStringLiteral("Bonn"))},
            {Variant(QStringLiteral("Drei")), Variant(QStringLiteral("Ulm"))}});
    QList<QUrl> opened;
    // Takes the place of the desktop's opener, so no browser starts and the test can count what
    // would have been opened.
    setDesktopOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    comTDBGridLayoutUB layout;
    layout.Init(&g.grid, QStringLiteral("Referenzdaten"));
    const QString file = test::programFolder() + QStringLiteral("/Standardliste.html");
    const struct {
        QList<int> marks;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {{}, {"Zwei", "Drei"}, {}},
        {{1}, {"Zwei", "Drei", "&lt;b&gt;&amp;&quot;&#39;"}, {}},
        {{2, 0}, {"Drei", "&lt;b&gt;&amp;&quot;&#39;"}, {"Zwei", "<b>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks.size());
        // The grid is shared by the cases. Without this, the mark on row 1 would survive into the
        // last case and bring "Zwei" into a report that must not have it.
        g.grid.clearMarks();
        for (int row : c.marks)
            g.grid.addMark(row);
        layout.GridReport(file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        EXPECT_TRUE(html.contains(QStringLiteral("<th>Wohnort</th>")));
        // "Köln" stands in the same row as the name to be escaped, so it is demanded just in the
        // cases that list that name. It also shows that the umlaut survives as UTF-8.
        EXPECT_TRUE(html.contains(QStringLiteral("Köln")) ||
                    !c.present.contains("&lt;b&gt;&amp;&quot;&#39;"));
        for (const QString& text : c.present)
            EXPECT_TRUE(html.contains(text)) << qPrintable(text);
        for (const QString& text : c.absent)
            EXPECT_FALSE(html.contains(text)) << qPrintable(text);
    }
    // One opening for each of the three cases.
    EXPECT_EQ(opened.size(), 3);

    // A report that cannot be written opens nothing, not even an older one of that name, and says
    // why.
    QDir().mkpath(test::programFolder() + QStringLiteral("/Ordner.html"));
    // Forgets the three reports opened above, so that the check below speaks for the failed one
    // alone.
    opened.clear();
    {
        test::ScriptedAnswerer answers;
        // Prepares the reply to the message box that the failure brings up; the text of that box
        // is compared below.
        answers.answer(1);
        EXPECT_FALSE(gridReport(&g.grid, test::programFolder() + QStringLiteral("/Ordner.html")));
        EXPECT_EQ(answers.texts(),
                  QStringList{QStringLiteral("'%1' ist ein Ordner und keine Datei.")
                                  .arg(test::programFolder() + QStringLiteral("/Ordner.html"))});
    }
    EXPECT_TRUE(opened.isEmpty());
    // An empty list reports nothing.
    Grid empty;
    // Grid fills itself with five rows when it is given none, so the empty list has to be made
    // here.
    empty.model.clear();
    // Removes the report left by the loop; otherwise its presence would say nothing about the
    // empty list.
    QFile::remove(file);
    layout.Init(&empty.grid, QStringLiteral("Referenzdaten"));
    layout.GridReport(file);
    EXPECT_FALSE(QFile::exists(file));
    // The opener refers to the local list "opened", so it must be reset before the test returns,
    // or a later test would write through a dangling reference.
    setDesktopOpener({});
}

namespace {

// The text pdftotext reads from a PDF file, its lines as laid out ("" when it cannot).
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // If pdftotext is not installed, the process never starts and waitForFinished returns false,
    // so the caller gets an empty text and its assertion stops the test.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    // The ligatures the font draws ("ff" as one sign) read as their letters.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

// The printout holds every cell whole as the list shows it, however narrow the list's columns
// are on the screen: no date, postcode or heading loses its end.
TEST(ListToolbar, ThePrintoutShowsEveryCellWholeAsTheListShows) {
    const QString pdf = test::programFolder() + QStringLiteral("/liste.pdf");
    // Prints to this printer end up in the given PDF file, which the test then reads back as text.
    printer::installTestPrinters({{QStringLiteral("Testdrucker"), pdf}});
    const QStringList fields{QStringLiteral("NAME"),       QStringLiteral("VORNAME"),
                             QStringLiteral("GEBURTSTAG"), QStringLiteral("STERBETAG"),
                             QStringLiteral("LANDPLZ"),    QStringLiteral("WOHNORT"),
                             QStringLiteral("BERUF"),      QStringLiteral("NOTIZ")};
    const QStringList headings{QStringLiteral("Name"),       QStringLiteral("Vorname"),
                               QStringLiteral("Geburtstag"), QStringLiteral("Sterbetag"),
                               QStringLiteral("Land-PLZ"),   QStringLiteral("Wohnort"),
                               QStringLiteral("Beruf"),      QStringLiteral("Notiz")};
    std::vector<std::vector<Variant>> rows;
    // Enough rows to run onto a second page, which the search for "Seite 2" relies on. The
    // remainders keep the year part at two digits: row 95 gives 10 + 15 = 25, so a birthday in
    // 1925, and 10 + 5 = 15, so a death in 2015. Row 7 alone carries a long note; the others leave
    // that column empty.
    for (int i = 0; i < 120; ++i)
        rows.push_back(
            {Variant(QStringLiteral("Mustermann%1").arg(i)), Variant(QStringLiteral("Friederike")),
             Variant(QStringLiteral("10.04.19%1").arg(10 + i % 80)),
             Variant(QStringLiteral("01.12.20%1").arg(10 + i % 90)),
             Variant(QStringLiteral("DE-%1").arg(20095 + i)), Variant(QStringLiteral("Hamburg-Altona")),
             Variant(QStringLiteral("Schiffbauingenieur")),
             Variant(i == 7 ? QStringLiteral("Ein langer Vermerk, der auf keine Zeile passt, weil er "
                                             "von der Reise nach Übersee und zurück erzählt.")
                            : QString())});
    ArrayTableModel model(fields);
    model.setRows(std::move(rows));
    KivGridView grid;
    grid.setRows(&model);
    // Columns as narrow as a user may drag them: the screen shows their cells cut.
    for (int c = 0; c < fields.size(); ++c) {
        KivGridColumn column;
        column.caption = headings[c];
        column.dataField = fields[c];
        column.width = 400;
        grid.addColumn(column);
    }
    comTDBGridLayoutUB layout;
    layout.Init(&grid, QStringLiteral("Referenzdaten"));
    {
        test::ScriptedAnswerer answers; // no question, no box
        test::TurnLedger ledger;
        layout.GridPrint(QStringLiteral("Personen"));
        // The file read back, synced and put in place beside the window.
        EXPECT_EQ(ledger.runs().size(), 1u);
        EXPECT_EQ(ledger.runsWithoutTurns(), 0);
    }
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.isEmpty());
    // A copy with every run of blanks and line breaks reduced to one blank, used for the note that
    // wraps. Short cells are looked up in the text as laid out, where a cell broken over two lines
    // would not be found.
    QString words = text;
    words.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (const QString& heading : headings)
        EXPECT_TRUE(text.contains(heading)) << heading.toStdString();
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int c = 0; c < fields.size(); ++c) {
            // The expected text is what the list's own model displays, not the value put in above,
            // so any formatting done for the screen must reach the paper as well.
            const QString shown = grid.model()->index(row, c).data(Qt::DisplayRole).toString();
            // A long note wraps; its words stay in their order.
            if (shown.size() > 40) {
                for (const QString& word : shown.split(QLatin1Char(' ')))
                    EXPECT_TRUE(words.contains(word)) << word.toStdString();
            } else if (!shown.isEmpty()) {
                EXPECT_TRUE(text.contains(shown)) << row << " " << shown.toStdString();
            }
        }
    }
    EXPECT_FALSE(text.contains(QChar(0x2026))) << "an elided cell";
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 2")));

    // Two marks: only those two rows.
    grid.addMark(3);
    grid.addMark(110);
    // The same function that is checked here tells which rows an output covers; rows are counted
    // from 0, matching the numbers in the names.
    EXPECT_EQ(gridOutputRows(&grid), (QList<int>{3, 110}));
    layout.GridPrint(QStringLiteral("Personen"));
    const QString marked = pdfText(pdf);
    // The blank at the end keeps "Mustermann3" apart from "Mustermann30" to "Mustermann39".
    EXPECT_TRUE(marked.contains(QStringLiteral("Mustermann3 ")));
    EXPECT_TRUE(marked.contains(QStringLiteral("Mustermann110")));
    EXPECT_FALSE(marked.contains(QStringLiteral("Mustermann4 ")));
    // The two earlier marks have to go first, or row 7 would be the third mark instead of the only
    // one. A single mark does not narrow the output: all 120 rows remain.
    grid.clearMarks();
    grid.addMark(7);
    EXPECT_EQ(gridOutputRows(&grid).size(), 120);

    // No rows: nothing printed.
    QFile::remove(pdf);
    Grid empty;
    empty.model.clear();
    layout.Init(&empty.grid, QStringLiteral("Referenzdaten"));
    layout.GridPrint(QStringLiteral("Orte"));
    EXPECT_FALSE(QFile::exists(pdf));
    // Takes the printer out again so that later tests do not find it.
    printer::removeTestPrinters();
}

TEST(ListToolbar, TemplatesCarryTheButtonsAndTheMaskShowsThem) {
    comTDBGridImages images;
    QList<QToolButton*> all =
        images.picTDBGToolbar0->findChildren<QToolButton*>(QStringLiteral("cmdTDBGrid"));
    ASSERT_EQ(all.size(), 7);
    EXPECT_EQ(comTDBGridImages::toolbarButton(images.picTDBGToolbar0, 5)->toolTip(),
              QStringLiteral("Erstellt einen Standard-Bericht (HTML-Liste) mit den markierten Datensätzen."));
    EXPECT_EQ(comTDBGridImages::toolbarButton(images.picTDBGToolbar0, 0)->toolTip(),
              QStringLiteral("Markiert alle Datensätze."));
    // The buttons of this template share one object name and are told apart by their "index"
    // property. The numbers have gaps, since this toolbar carries four buttons, so a position in
    // the list is not the button's index.
    QList<int> sheet;
    for (QToolButton* b : images.picTDBGToolbar2->findChildren<QToolButton*>(QStringLiteral("cmdTDBGrid1")))
        sheet << b->property("index").toInt();
    EXPECT_EQ(sheet, (QList<int>{0, 1, 4, 6}));
    EXPECT_EQ(images.cmdTDBGridSetup->toolTip(),
              QStringLiteral("Öffnet den Einstellungs-Dialog zu dieser Liste."));
    EXPECT_FALSE(images.imgSortAsc.isNull());

    // Each digit in "shown" is the index of a visible button. Words stand for fixed sets: empty
    // and "Mini" show the first five, "3D" and "flach" all seven, "ohne", "Ja" and "Nein" none.
    // Otherwise the text is read as one sign per button: "10100011" has ones at 0, 2, 6 and 7, and
    // as there is no button 7, "026" remains.
    const struct {
        const char* stored;
        QString shown;
    } cases[] = {
        {"", "01234"}, {"Mini", "01234"}, {"3D", "0123456"}, {"flach", "0123456"},
        {"ohne", ""},  {"Ja", ""},        {"Nein", ""},      {"10100011", "026"},
    };
    QWidget window;
    // One bar serves all cases, so a mask must also bring back buttons that an earlier one has
    // hidden, as the last case does after "Nein".
    QWidget* bar = comTDBGridImages::createToolbar(&window, 0);
    // Needed for the check below: isVisible is true only when the parents are shown too.
    window.show();
    for (const auto& c : cases) {
        SaveSetting(app, QStringLiteral("Personenliste"), QStringLiteral("Toolbar"),
                    QString::fromLatin1(c.stored));
        comTDBGridLayout layout;
        // Setting the section is enough to read the mask; no grid and no Init are involved.
        layout.setSection(QStringLiteral("Personenliste"));
        comTDBGridImages::applyToolbarMask(bar, layout.GridGetToolbar());
        QString shown;
        // Becomes the x position of the first visible button and stays -1 when the mask shows
        // none, in which case there is no position to check.
        int left = -1;
        for (int i = 0; i < 7; ++i) {
            QToolButton* b = comTDBGridImages::toolbarButton(bar, i);
            if (!b->isVisible()) continue;
            shown += QString::number(i);
            if (left < 0) left = b->x();
        }
        EXPECT_EQ(shown, c.shown) << c.stored;
        if (left >= 0) EXPECT_EQ(left, 0) << "the shown buttons start at the left";
        EXPECT_EQ(GetSetting(app, QStringLiteral("Personenliste"), QStringLiteral("Toolbar")),
                  QString::fromLatin1(c.stored))
            << "reading the mask stores nothing";
    }
}

TEST(LayoutUB, FirstOpeningWritesOnlyTheKeysWithDefaults) {
    Grid g;
    comTDBGridLayoutUB layout;
    // Asked before Init, while the layout has no grid yet, so the answer is false.
    EXPECT_FALSE(layout.OptionenShowDialog());
    layout.Init(&g.grid, QStringLiteral("DokumentZuordnenListe"));
    QStringList keys = sectionKeys(QStringLiteral("DokumentZuordnenListe"));
    // sectionKeys gives the keys in file order, which does not matter here, so both lists are
    // sorted before they are compared.
    keys.sort();
    QStringList expected = {"MarqueeStyle",       "MultiSelectNone",     "Erscheinung",
                            "Zellentooltips",     "Zeile1:Hintergrund",  "Zeile1:Schriftfarbe",
                            "Zeile2:Hintergrund", "Zeile2:Schriftfarbe", "MarkierteZeile:Schriftfarbe"};
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(setting(QStringLiteral("DokumentZuordnenListe"), QStringLiteral("Zeile2:Hintergrund")),
              "F3F3EB");
    // "Mehrfachauswahl" missing: one row at a time.
    EXPECT_EQ(g.grid.marksMode(), 0);
    EXPECT_FALSE(g.grid.fetchRowStyle());
    EXPECT_TRUE(g.grid.alternatingRows());
    EXPECT_EQ(g.grid.row2Style().background, QColor(0xF3, 0xF3, 0xEB));

    SaveSetting(app, QStringLiteral("DokumentZuordnenListe"), QStringLiteral("Mehrfachauswahl"),
                QStringLiteral("Ja"));
    SaveSetting(app, QStringLiteral("DokumentZuordnenListe"), QStringLiteral("Farben ausblenden"),
                QStringLiteral("Ja"));
    // Saved settings take effect at Init, so the layout is set up a second time on the same grid.
    // Multiple selection then turns the marks mode from 0 to 2, and hiding the colours switches
    // off the alternating rows that were on by default.
    layout.Init(&g.grid, QStringLiteral("DokumentZuordnenListe"));
    EXPECT_EQ(g.grid.marksMode(), 2);
    EXPECT_FALSE(g.grid.alternatingRows());
}

// The two settings are not independent. Column lines at "Nein" give divider 0 when the row lines
// are off too, but -1 when they are on.
TEST(LayoutUB, RowAndColumnLines) {
    const struct {
        const char* rowLines;
        const char* columnLines;
        int rowDivider;
        int columnDivider;
    } cases[] = {
        {"Nein", "Ja", 0, 6},
        {"Nein", "Nein", 0, 0},
        {"Ja", "Nein", 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rowLines) + c.columnLines);
        SaveSetting(app, QStringLiteral("RestoreListe"), QStringLiteral("Zeilenlinien"),
                    QString::fromLatin1(c.rowLines));
        SaveSetting(app, QStringLiteral("RestoreListe"), QStringLiteral("Spaltenlinien"),
                    QString::fromLatin1(c.columnLines));
        // A fresh grid for each case, so that no divider or row height from the case before can
        // pass for a result of this Init.
        Grid g;
        comTDBGridLayoutUB layout;
        layout.Init(&g.grid, QStringLiteral("RestoreListe"));
        EXPECT_EQ(g.grid.rowDividerStyle(), c.rowDivider);
        EXPECT_EQ(g.grid.column(0).dividerStyle, c.columnDivider);
        // The height is checked just for the cases without row lines. 240 twips are 12 points, and
        // the tolerance of 15 twips is one pixel at 96 dpi, which allows for rounding to whole
        // pixels.
        if (c.rowDivider == 0) EXPECT_NEAR(g.grid.rowHeightTwips(), 240, 15);
    }
}

TEST(LayoutUB, WidthKeysCountFromZeroUnderThePrefix) {
    Grid g;
    // The third column shows the field of the first again. The keys go by position, so the two
    // still get separate entries.
    g.grid.addColumn({QStringLiteral("Dritte"), QStringLiteral("NAME")});
    comTDBGridLayoutUB layout;
    layout.Init(&g.grid, QStringLiteral("Referenzdaten"));
    layout.saveColumnSize(QStringLiteral("Ort"));
    // The filter drops the default keys that Init has written to the same section, leaving just
    // the widths.
    const QStringList keys = sectionKeys(QStringLiteral("Referenzdaten")).filter(QStringLiteral("Column"));
    // Prefix, "Column" and the position from 0: three columns end at "OrtColumn2".
    EXPECT_EQ(keys, (QStringList{"OrtColumn0", "OrtColumn1", "OrtColumn2"}));
}

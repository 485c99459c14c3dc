// The grid of the list windows: its models over real database files and arrays, its painting,
// marking, filter bar, fixed columns and cell tips, under the offscreen platform.

#include "grids/comGridMarks.h"
#include "platform/grid/ArrayTableModel.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/MarkList.h"
#include "platform/grid/RecordsetTableModel.h"
#include "support/DbFixture.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// PERSONEN with n rows: KEY i, NAME "Name" and i with five digits.
dao::DatabasePtr personDatabase(int n) {
    dao::DatabasePtr db = test::createTestDatabase();
    test::makeTable(db, QStringLiteral("PERSONEN"),
                    {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 30}, {"GEBURTSTAG", dao::dbDate}},
                    {QStringLiteral("KEY")});
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("PERSONEN"), dao::dbOpenTable);
    dao::jetWorkspace.BeginTrans();
    for (int i = 1; i <= n; ++i) {
        rs->AddNew();
        rs->setValue(QStringLiteral("KEY"), Variant(i));
        // Five padded digits make text order equal number order; unpadded, "Name9" would sort
        // after "Name10". The paging test sorts by NAME and works out names and keys from row
        // numbers, so it depends on this.
        rs->setValue(QStringLiteral("NAME"),
                     Variant(QStringLiteral("Name%1").arg(i, 5, 10, QLatin1Char('0'))));
        rs->Update();
    }
    dao::jetWorkspace.CommitTrans();
    rs->Close();
    return db;
}

// Rows count from 0, so even rows read "gerade" and odd ones "ungerade". The painting tests hang a
// cell rule on that word and pick their rows by it.
std::vector<std::vector<Variant>> numberedRows(int n) {
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({Variant(QStringLiteral("Zeile %1").arg(i)),
                        Variant(i % 2 == 0 ? QStringLiteral("gerade") : QStringLiteral("ungerade"))});
    return rows;
}

// A grid over an array of rows, shown offscreen at a fixed size.
struct ArrayGrid {
    explicit ArrayGrid(int rows = 6) : model({QStringLiteral("TEXT"), QStringLiteral("ART")}) {
        model.setRows(numberedRows(rows));
        grid.setRows(&model);
        grid.resize(400, 300);
        grid.show();
        // Until the window is exposed its layout may not be final, and the cell positions used for
        // clicks and pixels could be off. EXPECT is used because ASSERT contains a return
        // statement that a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    QPoint cellCentre(int row, int column) {
        return grid.visualRect(grid.model()->index(row, column)).center();
    }
    QColor pixel(int row, int column) {
        // Paints the viewport afresh on each call, so the colour is that of the present styles and
        // marks. With row style fetching on, such a paint asks the handler too and adds to its
        // count.
        const QImage image = grid.viewport()->grab().toImage();
        const QRect r = grid.visualRect(grid.model()->index(row, column));
        // Right of the text, clear of the lines.
        return image.pixelColor(r.right() - 4, r.center().y());
    }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cellCentre(row, 0));
    }
    // Declared before the grid and so destroyed after it; the grid was given the model's address
    // and must not outlive it.
    ArrayTableModel model;
    KivGridView grid;
};

GridStylePtr style(const char* name, std::optional<QColor> background,
                   std::optional<QColor> foreground = {}) {
    auto s = std::make_shared<GridStyle>();
    s->name = QString::fromLatin1(name);
    s->background = background;
    s->foreground = foreground;
    return s;
}

} // namespace

TEST(GridModel, ReadsOnlyThePagesItShowsAndKeepsBookmarksOverEviction) {
    dao::DatabasePtr db = personDatabase(10000);
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME DESC"));
    RecordsetTableModel model;
    model.setRecordset(rs);
    EXPECT_EQ(model.rowCount(), 10000);
    EXPECT_EQ(model.rowsRead(), 0);
    EXPECT_EQ(model.fieldNames(), (QStringList{"KEY", "NAME", "GEBURTSTAG"}));

    // Sorted downwards, row 0 is Name10000, so row 5 is Name09995. Fetching this one value reads
    // one whole page.
    EXPECT_EQ(model.value(5, 1).toString(), QStringLiteral("Name09995"));
    EXPECT_EQ(model.rowsRead(), RecordsetTableModel::pageRows);
    const dao::Bookmark fifth = model.bookmark(5);

    // Down to the end and back: the cache stays bounded, the rows keep their bookmarks.
    for (int row = 0; row < 10000; row += 97)
        model.value(row, 0);
    EXPECT_EQ(model.value(9999, 0).toLong(), 1);
    EXPECT_LE(model.rowsHeld(), RecordsetTableModel::pageRows * RecordsetTableModel::maxPages);
    // The sweep asks for 104 rows from 0 to 9991, so jumping reads the pages it lands on and
    // leaves out others in between.
    EXPECT_LT(model.rowsRead(), 10000);
    // A bookmark has to survive the eviction of its page, because marks are kept as bookmarks and
    // would otherwise point at other rows.
    EXPECT_EQ(model.bookmark(5), fifth);
    EXPECT_EQ(model.rowOfBookmark(fifth), 5);
    EXPECT_EQ(model.value(5, 1).toString(), QStringLiteral("Name09995"));
    EXPECT_EQ(model.index(5, 0).data(gridBookmarkRole).toInt(), fifth);
    // One past the last row, 9999. A row or a bookmark that does not exist gives -1.
    EXPECT_EQ(model.bookmark(10000), -1);
    EXPECT_EQ(model.rowOfBookmark(-5), -1);

    // The bound recordset moves only with the grid's current row.
    rs->MoveFirst();
    // Reading a far row for display leaves the recordset where MoveFirst put it. setCurrentRow is
    // what carries it along, here to position 42, where KEY is 10000 - 42 = 9958.
    model.value(300, 0);
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    model.setCurrentRow(42);
    EXPECT_EQ(rs->AbsolutePosition(), 42);
    EXPECT_EQ(rs->value(QStringLiteral("KEY")).toLong(), 10000 - 42);

    // A grid over it paints its first screen without reading much more.
    KivGridView grid;
    model.setRecordset(rs);
    grid.setRows(&model);
    grid.resize(500, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.viewport()->grab();
    EXPECT_LE(model.rowsRead(), 2 * RecordsetTableModel::pageRows);
    grid.scrollToBottom();
    grid.viewport()->grab();
    EXPECT_LE(model.rowsRead(), 4 * RecordsetTableModel::pageRows);
    db->Close();
}

TEST(GridModel, AClosedRecordsetShowsNoRows) {
    dao::DatabasePtr db = personDatabase(3);
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"));
    rs->Close();
    RecordsetTableModel model;
    model.setRecordset(rs);
    EXPECT_EQ(model.rowCount(), 0);
    db->Close();
}

TEST(GridFormat, ValuesShowInTheColumnsFormat) {
    // 45000.75 is a day number with a fraction: day 45000 is 15.03.2023 and .75 of a day is 18:00,
    // so the format picks which part shows. True without a format gives "-1", and "Ja" only under
    // "Yes/No". A number format leaves text as it is and turns null into an empty text.
    const struct {
        Variant value;
        const char* format;
        const char* text;
    } cases[] = {
        {Variant(1234.5), "#,##0.00", "1.234,50"},
        {Variant::fromDate(45000.75), "dd.mm.yyyy", "15.03.2023"},
        {Variant::fromDate(45000.75), "hh:mm", "18:00"},
        {Variant(true), "Yes/No", "Ja"},
        {Variant(false), "Yes/No", "Nein"},
        {Variant(true), "", "-1"},
        {Variant(false), "", "0"},
        {Variant::null(), "#,##0.00", ""},
        {Variant(QStringLiteral("<b>x</b>")), "#,##0.00", "<b>x</b>"},
        {Variant::fromLong(42), "", "42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivGridView::formatCell(c.value, QString::fromLatin1(c.format)), QString::fromUtf8(c.text))
            << c.format;
}

TEST(GridMarks, MarkListKeepsOrderAndRefusesASecondCopy) {
    MarkList marks;
    EXPECT_TRUE(marks.add(7));
    EXPECT_TRUE(marks.add(3));
    EXPECT_FALSE(marks.add(7));
    EXPECT_TRUE(marks.add(9));
    EXPECT_EQ(marks.items(), (QList<dao::Bookmark>{7, 3, 9}));
    // Removes by position, not by bookmark: position 0 holds 7.
    marks.removeAt(0);
    EXPECT_EQ(marks.items(), (QList<dao::Bookmark>{3, 9}));
    EXPECT_FALSE(marks.contains(7));
    EXPECT_EQ(marks.item(5), -1);
}

TEST(GridMarks, ClicksMarkByModeAndTheOwnerMaySeeThemFirst) {
    // Mode 0 does not mark. In mode 1 a plain click adds its row, and Ctrl+click on the marked row
    // 1 takes it away, leaving 3. In mode 2 a plain click replaces the marks, so 3 ousts 1, and
    // Ctrl+click adds 1 behind it.
    const struct {
        int mode;
        QList<dao::Bookmark> afterPlainClicks; // clicks on 1, then 3
        QList<dao::Bookmark> afterCtrlClick;   // then Ctrl+click on 1
    } cases[] = {
        {0, {}, {}},
        {1, {1, 3}, {3}},
        {2, {3}, {3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ArrayGrid g;
        g.grid.setMarksMode(c.mode);
        g.click(1);
        g.click(3);
        EXPECT_EQ(g.grid.marks().items(), c.afterPlainClicks);
        g.click(1, Qt::ControlModifier);
        EXPECT_EQ(g.grid.marks().items(), c.afterCtrlClick);
        EXPECT_EQ(g.grid.currentIndex().row(), 1);
        // The edit menu's helpers read the same marks.
        EXPECT_EQ(gridMarkedBookmarks(&g.grid), c.afterCtrlClick);
        EXPECT_EQ(gridMarkedCount(&g.grid), c.afterCtrlClick.size());
    }

    ArrayGrid g;
    QList<QPoint> seen;
    // Returning true keeps the click from the grid, so it neither marks nor moves the current row.
    // The position is in grid coordinates, as colContaining and rowContaining expect, so one
    // handler serves rows, headings and the corner. Each hit is kept as a QPoint of column and
    // row.
    g.grid.setMouseDownHandler([&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& at) {
        seen.append(QPoint(g.grid.colContaining(at.x()), g.grid.rowContaining(at.y())));
        return true;
    });
    g.click(2);
    EXPECT_EQ(g.grid.marks().count(), 0);
    EXPECT_NE(g.grid.currentIndex().row(), 2);
    QTest::mouseClick(g.grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.grid.columnViewportPosition(1) + 5, 5));
    auto* corner = g.grid.findChild<QAbstractButton*>();
    ASSERT_NE(corner, nullptr);
    QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(2, 2));
    // Row 2 in column 0; the heading of column 1; the corner cell hits neither.
    EXPECT_EQ(seen, (QList<QPoint>{QPoint(0, 2), QPoint(1, -1), QPoint(-1, -1)}));
}

TEST(GridMarks, TheSelectionModelMirrorsTheMarksBothWays) {
    ArrayGrid g;
    // Selects through Qt's own selection model, past the grid's mark methods: rows 2 to 4 must
    // arrive in the marks.
    g.grid.selectionModel()->select(QItemSelection(g.grid.model()->index(2, 0), g.grid.model()->index(4, 1)),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(g.grid.marks().items(), (QList<dao::Bookmark>{2, 3, 4}));
    g.grid.removeMarkAt(1);
    EXPECT_FALSE(g.grid.selectionModel()->isRowSelected(3, QModelIndex()));
    EXPECT_EQ(gridMarkedRows(&g.grid), (QList<int>{2, 4}));
    g.grid.setCurrentIndex(g.grid.model()->index(0, 0));
    // Of the two calls the second must change nothing. Row 0 ends up last, as marks keep the order
    // of marking and not that of the rows.
    markGridCurrentRow(&g.grid);
    markGridCurrentRow(&g.grid);
    EXPECT_EQ(g.grid.marks().items(), (QList<dao::Bookmark>{2, 4, 0}));
    g.grid.clearMarks();
    EXPECT_FALSE(g.grid.selectionModel()->hasSelection());
    EXPECT_EQ(gridMarkedCount(&g.grid), 0);
}

TEST(GridPainting, StylesStackAsTheRowsStateSays) {
    ArrayGrid g;
    const QColor white(255, 255, 255), grey(0xF3, 0xF3, 0xEB), marked(0, 0, 128), current(0x80, 0x80, 0x80),
        cell(0x80, 0xF0, 0xA0), bold(0x11, 0x22, 0x33);
    g.grid.setAlternatingRows(true);
    g.grid.row1Style().background = white;
    g.grid.row2Style().background = grey;
    g.grid.markedRowStyle().background = marked;
    g.grid.currentRowStyle().background = current;
    // This is a copy of the column, so the rule takes effect only once the changed copy is handed
    // back with setColumn.
    KivGridColumn art = g.grid.column(1);
    // The caret matters: "ungerade" contains "gerade", and without it the rule would colour the
    // odd rows as well.
    art.cellStyles.append({QRegularExpression(QStringLiteral("^gerade")), style("zelle", cell)});
    g.grid.setColumn(1, art);
    int asked = 0;
    g.grid.setRowStyleHandler([&](int row, dao::Bookmark, GridStyle& s) {
        ++asked;
        // A style without background keeps the row's alternating colour.
        if (row == 3) s.foreground = bold;
    });
    // The handler stays installed but is not asked, so the samples up to the zero check below see
    // just the static styles.
    g.grid.setFetchRowStyle(false);
    g.grid.setCurrentIndex(g.grid.model()->index(0, 0));
    g.grid.addMark(2);
    g.grid.restyle();

    EXPECT_EQ(g.pixel(1, 0), grey);    // the second row
    EXPECT_EQ(g.pixel(3, 0), grey);    // Zeile1 is the first row and every second after it
    EXPECT_EQ(g.pixel(4, 0), white);   // the fifth
    EXPECT_EQ(g.pixel(2, 0), marked);  // a marked row
    EXPECT_EQ(g.pixel(0, 0), current); // the current row
    // The cell style holds in a plain and the current row; a marked row looks marked in every cell.
    EXPECT_EQ(g.pixel(4, 1), cell);
    EXPECT_EQ(g.pixel(2, 1), marked);
    EXPECT_EQ(g.pixel(0, 1), cell);
    EXPECT_EQ(g.pixel(1, 1), grey);
    EXPECT_EQ(asked, 0);
    // Marked wins over current: the current row, once marked, looks marked.
    g.grid.addMark(0);
    g.grid.restyle();
    EXPECT_EQ(g.pixel(0, 0), marked);
    EXPECT_EQ(g.pixel(2, 0), marked);

    g.grid.setFetchRowStyle(true);
    g.grid.viewport()->grab();
    EXPECT_EQ(asked, 6); // once per drawn row, not per cell
    EXPECT_EQ(g.grid.cellStyle(3, 0).background, grey);
    EXPECT_EQ(g.grid.cellStyle(3, 0).foreground, bold);
}

// Where the mark sets only one of its colours, the other comes from beneath: a marked row's text
// stays readable on every background, a rule's included.
TEST(GridPainting, AMarkedRowsTextStaysReadableOnEveryBackground) {
    const QColor white(Qt::white), black(Qt::black), lightGreen(0xC0, 0xFF, 0xC0), navy(0, 0, 128),
        red(0xC0, 0, 0);
    // markedBack and markedText are what the mark sets, empty meaning nothing; back and text are
    // what cellStyle must make of it in that column.
    struct Case {
        const char* what;
        std::optional<QColor> markedBack, markedText;
        int column;
        QColor back, text;
    };
    // In the first case the mark sets white text alone and the rule's light green lies beneath;
    // white would be unreadable there, so black is expected. The third shows that the text gives
    // way even where the mark sets both colours, while the background stays navy. The last two
    // show that a readable choice is not touched.
    const Case cases[] = {
        {"white text over a light rule colour", {}, white, 1, lightGreen, black},
        {"white text over the plain white row", {}, white, 0, white, black},
        {"black text on navy", navy, black, 1, navy, white},
        {"a readable pair stays", navy, white, 1, navy, white},
        {"a readable text over a rule colour stays", {}, red, 1, lightGreen, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArrayGrid g;
        g.grid.setAlternatingRows(true);
        g.grid.row1Style().background = white;
        g.grid.row1Style().foreground = black;
        g.grid.markedRowStyle().background = c.markedBack;
        g.grid.markedRowStyle().foreground = c.markedText;
        KivGridColumn art = g.grid.column(1);
        art.cellStyles.append({QRegularExpression(QStringLiteral("^gerade")), style("zelle", lightGreen)});
        g.grid.setColumn(1, art);
        // Row 2 suits both columns: it is "gerade", so the rule applies in column 1, and it is the
        // third row, so column 0 has the white of Zeile1 beneath.
        g.grid.addMark(2);
        const GridStyle s = g.grid.cellStyle(2, c.column);
        EXPECT_EQ(s.background, c.back);
        EXPECT_EQ(s.foreground, c.text);
    }
}

TEST(GridWidgets, TheFilterBarFollowsColumnsAndGivesItsKeysToTheOwner) {
    ArrayGrid g(40);
    // The two columns take 9000 twips, which is 600 pixels at 15 twips to the pixel and more than
    // the grid's 400, so the horizontal scroll bar has a range to move in further down.
    g.grid.setColumnWidthTwips(0, 3000);
    g.grid.setColumnWidthTwips(1, 6000);
    g.grid.setFilterBarVisible(true);
    QLineEdit* second = g.grid.filterBarEdit(1);
    ASSERT_NE(second, nullptr);
    // Compares in grid coordinates, since the edit and the heading each have their own. The edit
    // is one pixel narrower than its column. Called again after each step that shifts the columns.
    auto edgesAgree = [&] {
        const QPoint edit = second->mapTo(&g.grid, QPoint(0, 0));
        const QPoint heading = g.grid.horizontalHeader()->mapTo(
            &g.grid, QPoint(g.grid.horizontalHeader()->sectionViewportPosition(1), 0));
        EXPECT_EQ(edit.x(), heading.x());
        EXPECT_EQ(second->width(), g.grid.columnWidth(1) - 1);
        // Between the headings and the rows.
        EXPECT_GE(edit.y(), g.grid.horizontalHeader()->geometry().bottom());
        EXPECT_LE(edit.y() + second->height(), g.grid.viewport()->geometry().top());
    };
    edgesAgree();
    // The rows keep their room below the strip, however often the grid lays itself out.
    g.grid.resize(420, 300);
    QCoreApplication::processEvents();
    // Room reserved for the strip must not add up from one layout to the next: of 300 pixels in
    // height, more than 150 have to remain for the rows.
    EXPECT_GT(g.grid.viewport()->height(), 150);
    EXPECT_EQ(second->mapTo(&g.grid, QPoint(0, second->height() + 1)).y(),
              g.grid.viewport()->geometry().top());
    g.grid.horizontalHeader()->resizeSection(0, 150);
    edgesAgree();
    g.grid.horizontalScrollBar()->setValue(60);
    edgesAgree();

    QList<int> keys;
    // Packs column and key into one number: 'A' in column 1 is 1065, and Return, whose low byte is
    // 4, is 1004. Returning true for Return claims that key; the letters get false and go on into
    // the edit.
    g.grid.setFilterKeyHandler([&](int column, QKeyEvent* e) {
        keys.append(column * 1000 + (e->key() & 0xFF));
        return e->key() == Qt::Key_Return;
    });
    bool gridSaw = false;
    g.grid.setKeyDownHandler([&](QKeyEvent*) { return gridSaw = true; });
    QString changed;
    QObject::connect(&g.grid, &KivGridView::filterTextChanged, [&](int, const QString& t) { changed = t; });
    second->setFocus();
    QTest::keyClicks(second, QStringLiteral("ab"));
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(keys, (QList<int>{1000 + 'A', 1000 + 'B', 1000 + (Qt::Key_Return & 0xFF)}));
    EXPECT_EQ(g.grid.filterText(1), QStringLiteral("ab"));
    EXPECT_EQ(changed, QStringLiteral("ab"));
    EXPECT_FALSE(gridSaw);
}

TEST(GridWidgets, FixedColumnsStayLeftInTheirOrder) {
    ArrayGrid g(10);
    KivGridColumn c;
    c.caption = QStringLiteral("Art");
    c.dataField = QStringLiteral("ART");
    // Clears the columns the grid may already have from its rows, so that logical indexes 0 to 2
    // are A, B and C.
    g.grid.removeAllColumns();
    for (const char* caption : {"A", "B", "C"}) {
        c.caption = QString::fromLatin1(caption);
        c.width = 2500;
        g.grid.addColumn(c);
    }
    // C is fixed before B but has the higher fixedOrder. The number must win over the order of the
    // calls, giving B, C, then the free A; the logical indexes stay as they were.
    KivGridColumn fixedC = g.grid.column(2);
    fixedC.fixed = true;
    fixedC.fixedOrder = 3;
    g.grid.setColumn(2, fixedC);
    KivGridColumn fixedB = g.grid.column(1);
    fixedB.fixed = true;
    fixedB.fixedOrder = 2;
    g.grid.setColumn(1, fixedB);
    QHeaderView* header = g.grid.horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), 1);
    EXPECT_EQ(header->logicalIndex(1), 2);
    EXPECT_EQ(header->logicalIndex(2), 0);
    ASSERT_NE(g.grid.fixedView(), nullptr);
    g.grid.horizontalScrollBar()->setValue(g.grid.horizontalScrollBar()->maximum());
    // The fixed view covers the two fixed columns at the left edge whatever the scroll.
    EXPECT_EQ(g.grid.fixedView()->geometry().left(), g.grid.viewport()->geometry().left());
    EXPECT_EQ(g.grid.fixedView()->width(), 2 * g.grid.columnWidth(1));
    EXPECT_TRUE(g.grid.fixedView()->isColumnHidden(0));
    EXPECT_FALSE(g.grid.fixedView()->isColumnHidden(1));
    EXPECT_EQ(g.grid.colContaining(g.grid.viewport()->x() + 5), 1);
}

TEST(GridWidgets, CellTipsShowTheFullTextAsPlainText) {
    ArrayTableModel model({QStringLiteral("T")});
    model.setRows({{Variant(QStringLiteral("<b>x</b> und ein recht langer Text dahinter"))},
                   {Variant(QStringLiteral("kurz"))}});
    KivGridView grid;
    grid.setRows(&model);
    grid.setColumnWidth(0, 60);
    // Mode 0 gives no tip even for a text that is cut off; mode 1 gives one where the text does
    // not fit.
    grid.setCellTips(0);
    EXPECT_EQ(grid.cellTipText(0, 0), QString());
    grid.setCellTips(1);
    const QString tip = grid.cellTipText(0, 0);
    // Qt tool tips can render text that looks like HTML, so the brackets have to arrive escaped to
    // show as typed.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
    EXPECT_EQ(grid.cellTipText(1, 0), QString()); // it fits
}

// A rule's bold never cuts a value the stored width shows whole in the plain font: the widest
// text that fits, a date and a yes/no, at the font sizes of 96 dpi, 120 dpi and form size 150 %.
// Fitting the columns to rows whose rules are not known yet keeps a bold date whole too.
TEST(GridWidgets, ABoldRowShowsWholeWhatTheStoredWidthsShowPlain) {
    for (const double points : {9.0, 11.25, 13.5}) {
        SCOPED_TRACE(points);
        ArrayTableModel model({QStringLiteral("TEXT"), QStringLiteral("DATUM"), QStringLiteral("JA")});
        KivGridView grid;
        QFont font = grid.font();
        font.setPointSizeF(points);
        grid.setFont(font);
        grid.setTwipsPerPixel(15);
        const struct {
            const char* field;
            double twips;
            const char* format;
        } columns[] = {{"TEXT", 1000, ""}, {"DATUM", 1200, "dd.mm.yyyy"}, {"JA", 600, "Yes/No"}};
        for (const auto& c : columns) {
            KivGridColumn column;
            // Two letters keep the heading narrow, so the fit at the end is decided by the date
            // and not by the heading.
            column.caption = QString::fromLatin1(c.field).left(2);
            column.dataField = QString::fromLatin1(c.field);
            column.width = c.twips;
            column.numberFormat = QString::fromLatin1(c.format);
            grid.addColumn(column);
        }
        // The longest piece of a postcode and place that the text column shows whole in plain.
        const QString place = QStringLiteral("DE-64283 Darmstadt-Eberstadt");
        const int room = grid.columnWidth(0) - 6;
        QString widest;
        for (int n = 1; n <= place.size() && grid.fontMetrics().horizontalAdvance(place.left(n)) <= room; ++n)
            widest = place.left(n);
        // Makes sure the text was really cut, so that it fills the column nearly to its edge and
        // leaves little slack for a wider bold.
        ASSERT_LT(widest.size(), place.size());
        model.setRows({{Variant(widest), Variant::fromDate(dateSerial(2000, 12, 31)), Variant(true)}});
        grid.setRows(&model);
        grid.setCellTips(1);
        grid.setRowStyleHandler([](int, dao::Bookmark, GridStyle& s) { s.bold = true; });
        grid.setFetchRowStyle(true);
        for (int column = 0; column < grid.columnCount(); ++column) {
            const QString text = grid.cellText(0, column);
            ASSERT_TRUE(grid.cellStyle(0, column).bold.value_or(false));
            // cellFont is the font chosen for this cell with its bold style in force, and the
            // whole text has to fit in it although the text was measured in the plain font.
            EXPECT_LE(QFontMetrics(grid.cellFont(0, column)).horizontalAdvance(text),
                      grid.columnWidth(column) - 6)
                << text.toStdString();
            EXPECT_EQ(grid.cellTipText(0, column), QString()) << text.toStdString();
        }
        // From here the grid no longer learns that the row is bold, so fitting the date column
        // must leave room for bold by itself.
        grid.setFetchRowStyle(false);
        grid.resize(400, 100);
        grid.show();
        grid.sizeColumnToContent(1);
        QFont bold = grid.font();
        bold.setBold(true);
        EXPECT_GE(grid.columnWidth(1), QFontMetrics(bold).horizontalAdvance(grid.cellText(0, 1)) + 6);
    }
}

TEST(GridWidgets, RowsOnScreenAndBookmarks) {
    ArrayGrid g(100);
    g.grid.setCurrentBookmark(50);
    EXPECT_EQ(g.grid.currentIndex().row(), 50);
    EXPECT_EQ(g.grid.currentBookmark(), 50);
    g.grid.setFirstVisibleBookmark(40);
    EXPECT_EQ(g.grid.firstVisibleBookmark(), 40);
    // Display rows count from the top row on screen: with 40 at the top, row 50 stands at 10, and
    // display row 2 is bookmark 42.
    EXPECT_EQ(g.grid.currentDisplayRow(), 10);
    EXPECT_EQ(g.grid.visibleRowBookmark(2), 42);
    EXPECT_GT(g.grid.visibleRowCount(), 3);
    EXPECT_EQ(g.grid.visibleRowBookmark(g.grid.visibleRowCount()), -1);
    g.grid.setCurrentDisplayRow(0);
    EXPECT_EQ(g.grid.currentBookmark(), 40);
    g.grid.setFirstVisibleBookmark(0);
    // The current row is still 40. Whether it shows at display row 40 or is off the screen, which
    // gives -1, depends on how many rows fit.
    EXPECT_EQ(g.grid.currentDisplayRow(), g.grid.visibleRowCount() > 40 ? 40 : -1);
    // Below the last row: no row, but a column.
    ArrayGrid few(2);
    // In grid coordinates, hence the viewport's offset. Three heights from the top of row 1, the
    // last one, land two row heights below its bottom edge.
    const int below = few.grid.viewport()->y() + few.grid.rowViewportPosition(1) + 3 * few.grid.rowHeight(1);
    EXPECT_EQ(few.grid.rowContaining(below), -1);
    EXPECT_EQ(few.grid.colContaining(few.grid.viewport()->x() + 3), 0);
}

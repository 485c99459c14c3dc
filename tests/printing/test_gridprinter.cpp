// The grid printer: the visible columns of a list grid over its recordset, all rows or the marked
// ones, printed on a test printer's PDF.

#include "PrintFixture.h"
#include "support/ScriptedAnswerer.h"

#include "common/comDatabaseHandles.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "printing/comTDBGridPrinter.h"

#include <QFile>

using namespace kivra;
using namespace kivra::test;

namespace {

// Prints a list grid through printGridRecordset and reads the resulting PDF back as lines and
// words with millimetre positions. SetUp stores the print settings and opens a recordset on an
// empty table; a test then inserts its rows with addRows and calls makeGrid, which requeries that
// recordset and puts a model and a grid over it. That order matters, because the rows arrive after
// the recordset was opened. The tests cover column widths and formats, page breaks, marked rows,
// and a cancelled dialog followed by an empty list.
class GridPrinter : public PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        usePrinters({QStringLiteral("Laser"), QStringLiteral("Tinte")});
        // Laser is the first of the two printers and its output lands in drucker1.pdf; Tinte, the
        // second, would write drucker2.pdf.
        pdf = dataFolder() + QStringLiteral("/drucker1.pdf");
        const QString section = QStringLiteral("DrucklistenEinstellungen");
        // With 1 the job runs without the printer dialog, so most tests need no answerer; the
        // cancel test sets 0 to bring the dialog up.
        save(section, QStringLiteral("SofortDrucken"), QStringLiteral("1"));
        save(section, QStringLiteral("Drucker"), QStringLiteral("Laser"));
        save(section, QStringLiteral("RandLinks"), QStringLiteral("10"));
        save(section, QStringLiteral("RandOben"), QStringLiteral("10"));
        mandantDatabase->Execute(
            QStringLiteral("CREATE TABLE POSTEN (K LONG, NAME TEXT(20), BETRAG DOUBLE, GEHEIM TEXT(20))"));
        // Sorting by K ties the model's zero-based row n to K = n + 1, which the marked-rows test
        // relies on.
        rs = mandantDatabase->OpenRecordset(QStringLiteral("SELECT * FROM POSTEN ORDER BY K"),
                                            dao::dbOpenDynaset);
    }

    void TearDown() override {
        // The grid goes before the model it was given, and the recordset is let go before the base
        // fixture tears down. Deleting a null pointer does nothing, so a test that stops before
        // makeGrid still ends properly.
        delete grid;
        delete rows;
        rs.reset();
        PrintFixture::TearDown();
    }

    // Row i holds K = i, NAME = "R" plus i and BETRAG = i * 1000.5, so row 3 prints as 003, R3 and
    // 3.001,5. The constant 'geheim' marks the hidden column: if it turns up in the PDF, that
    // column was printed.
    static void addRows(int count) {
        for (int i = 1; i <= count; ++i)
            mandantDatabase->Execute(QStringLiteral("INSERT INTO POSTEN VALUES (?, ?, ?, 'geheim')"),
                                     {Variant(i), Variant(QStringLiteral("R%1").arg(i)), Variant(i * 1000.5)},
                                     dao::dbFailOnError);
    }

    // A grid of four visible columns (one over a field the rows lack) and a hidden one.
    void makeGrid() {
        rs->Requery();
        grid = new KivGridView;
        rows = new RecordsetTableModel;
        rows->setRecordset(rs);
        grid->setRows(rows);
        auto column = [](const QString& caption, const QString& field, Qt::Alignment alignment, double width,
                         const QString& format = QString(), bool visible = true) {
            KivGridColumn c;
            c.caption = caption;
            c.dataField = field;
            c.alignment = alignment;
            c.width = width;
            c.numberFormat = format;
            c.visible = visible;
            return c;
        };
        grid->addColumn(
            column(QStringLiteral("Nr"), QStringLiteral("K"), Qt::AlignRight, 500, QStringLiteral("000")));
        // The hidden column is wide on purpose of the width check: counted in, it would raise the
        // total from 5000 to 8000 and shift every column after it.
        grid->addColumn(column(QStringLiteral("Geheim"), QStringLiteral("GEHEIM"), Qt::AlignLeft, 3000,
                               QString(), false));
        grid->addColumn(column(QStringLiteral("Name"), QStringLiteral("NAME"), Qt::AlignLeft, 1500));
        grid->addColumn(column(QStringLiteral("Betrag"), QStringLiteral("BETRAG"), Qt::AlignRight, 1500,
                               QStringLiteral("#,##0.0")));
        // The field is spelled in lower case while the table has NAME; the tests expect the
        // caption in the header but no cell text beneath it.
        grid->addColumn(column(QStringLiteral("Klein"), QStringLiteral("name"), Qt::AlignLeft, 1500));
    }

    QStringList pageTexts(int page) const {
        QStringList texts;
        for (const PdfLine& l : pdfLines(pdfWords(pdf), page))
            texts.append(l.text);
        return texts;
    }

    QString pdf;
    dao::RecordsetPtr rs;
    KivGridView* grid = nullptr;
    RecordsetTableModel* rows = nullptr;
};

} // namespace

TEST_F(GridPrinter, VisibleColumnsPrintInProportionWithTheirFormatsAndTheWindowsRowStays) {
    addRows(3);
    makeGrid();
    // Puts the current row on K = 2, so the check after printing shows that the run over all rows,
    // which starts at 001, brings the recordset back to where it stood.
    rs->MoveFirst();
    rs->MoveNext();
    printGridRecordset(QStringLiteral("Posten"), grid, rs, nullptr);
    EXPECT_EQ(rs->value(QStringLiteral("K")).toDouble(), 2);
    const QList<PdfWord> words = pdfWords(pdf);
    EXPECT_EQ(pageTexts(1), (QStringList{"Posten", "Nr Name Betrag Klein", "001 R1 1.000,5", "002 R2 2.001,0",
                                         "003 R3 3.001,5"}));
    // Widths 500, 1500, 1500, 1500 of 5000 share 190 mm: 10, 30, 30, 30 % give 19.5 and 57.5 mm,
    // rounded to the even 20 and 58.
    QMap<QString, PdfWord> at;
    // A repeated text would keep only its last position; the words looked up below each occur once
    // on the page.
    for (const PdfWord& w : words)
        at[w.text] = w;
    EXPECT_NEAR(at[QStringLiteral("Name")].left, 10 + 20, 0.8);
    EXPECT_NEAR(at[QStringLiteral("Klein")].left, 10 + 20 + 58 + 58, 0.8);
    // Right-aligned cells end one blank before their column's right edge, whatever their length.
    EXPECT_NEAR(at[QStringLiteral("1.000,5")].right, 10 + 20 + 58 + 58 - 1, 1.0);
    EXPECT_NEAR(at[QStringLiteral("3.001,5")].right, at[QStringLiteral("1.000,5")].right, 0.5);
    EXPECT_FALSE(pdfText(pdf).contains(QStringLiteral("geheim")));
}

TEST_F(GridPrinter, AllRowsBreakWhenThePageHoldsItsLines) {
    save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("ZeilenProSeite"), QStringLiteral("72"));
    addRows(80);
    makeGrid();
    printGridRecordset(QStringLiteral("Posten"), grid, rs, nullptr);
    const QStringList first = pageTexts(1);
    const QStringList second = pageTexts(2);
    // Title and column header come on top of the 72 rows, so they don't count towards
    // ZeilenProSeite.
    EXPECT_EQ(first.size(), 2 + 72);
    EXPECT_EQ(first.last(), QStringLiteral("072 R72 72.036,0"));
    // Page line, title, header and the remaining 80 - 72 = 8 rows. The assertion stops the test
    // before the indexing below could run past the list.
    ASSERT_EQ(second.size(), 1 + 2 + 8);
    EXPECT_EQ(second[0], QStringLiteral("Seite: 2"));
    EXPECT_EQ(second[1], QStringLiteral("Posten"));
    EXPECT_EQ(second[3], QStringLiteral("073 R73 73.036,5"));
}

TEST_F(GridPrinter, MarkedRowsPrintAloneInTheirOrderAndGoOnToANewSheet) {
    save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("ZeilenProSeite"), QStringLiteral("3"));
    addRows(9);
    makeGrid();
    QList<dao::Bookmark> marked;
    // Model rows count from zero, so 8, 1, 4, 6, 2 stand for K = 9, 2, 5, 7, 3. The order is
    // deliberately unsorted, and with three lines per page the last two move to the second sheet.
    for (int row : {8, 1, 4, 6, 2})
        marked.append(rows->bookmark(row));
    printGridRecordset(QStringLiteral("Posten"), grid, rs, &marked);
    EXPECT_EQ(pageTexts(1), (QStringList{"Posten", "Nr Name Betrag Klein", "009 R9 9.004,5", "002 R2 2.001,0",
                                         "005 R5 5.002,5"}));
    // No page line and no header on the next sheet: the rows go on at the top margin.
    const QList<PdfLine> next = pdfLines(pdfWords(pdf), 2);
    ASSERT_EQ(next.size(), 2);
    EXPECT_EQ(next[0].text, QStringLiteral("007 R7 7.003,5"));
    EXPECT_EQ(next[1].text, QStringLiteral("003 R3 3.001,5"));
    EXPECT_NEAR(next[0].top, 10, 1.0);
}

TEST_F(GridPrinter, ACancelledDialogPrintsNothingAndThePrinterReturns) {
    save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("SofortDrucken"), QStringLiteral("0"));
    addRows(1);
    makeGrid();
    // Differs from the stored printer Laser, so finding Tinte again afterwards shows that the
    // previous choice is kept.
    setPrinterByName(QStringLiteral("Tinte"));
    {
        // The inner block ends the answerer's life before the second print, which runs without a
        // dialog.
        ScriptedAnswerer answers;
        answers.reject();
        printGridRecordset(QStringLiteral("Posten"), grid, rs, nullptr);
    }
    EXPECT_EQ(stdPrinter(false), QStringLiteral("Tinte"));
    // Neither printer may have produced a file, whichever one the dialog had selected.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/drucker2.pdf")));
    // An empty recordset prints the header alone.
    mandantDatabase->Execute(QStringLiteral("DELETE FROM POSTEN"));
    save(QStringLiteral("DrucklistenEinstellungen"), QStringLiteral("SofortDrucken"), QStringLiteral("1"));
    makeGrid();
    printGridRecordset(QStringLiteral("Leer"), grid, rs, nullptr);
    EXPECT_EQ(pageTexts(1), (QStringList{"Leer", "Nr Name Betrag Klein"}));
    // This time the job really went to Laser, as drucker1.pdf shows, and Tinte is current again
    // after a completed print too.
    EXPECT_EQ(stdPrinter(false), QStringLiteral("Tinte"));
}

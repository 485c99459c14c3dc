// The list-grid services the shell uses: the marking dialog, marking whole lists, the grid
// marks, and the small lists' layout object.

#include "common/comModal.h"
#include "common/comRegistry.h"
#include "grids/comGridMarks.h"
#include "grids/comMarkieren.h"
#include "grids/comTDBGridLayoutUB.h"
#include "grids/comTDBGridSelController.h"
#include "platform/variant/comRegionalSettings.h"
#include "support/ScriptedAnswerer.h"

#include <QAbstractTableModel>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// Rows without items, so long lists cost nothing; it hands out its rows in pages of 1000.
class CountModel : public QAbstractTableModel {
public:
    explicit CountModel(int rows) : m_rows(rows) {}
    // Reports the rows fetched so far, not the total, so whoever counts rows sees a long list grow
    // page by page. A valid parent gives 0 because a table has no child rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_fetched; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
    // With 0 rows this is false from the start, so a caller that asks first never has fetchMore
    // insert an empty range.
    bool canFetchMore(const QModelIndex& parent) const override {
        return !parent.isValid() && m_fetched < m_rows;
    }
    void fetchMore(const QModelIndex&) override {
        // The last page is the remainder: 5001 rows come as five pages of 1000 and one of 1.
        const int more = qMin(1000, m_rows - m_fetched);
        // The end of the range is inclusive, hence the -1: the first page inserts rows 0 to 999.
        // m_fetched has to change between the begin and end calls, because rowCount reads it.
        beginInsertRows({}, m_fetched, m_fetched + more - 1);
        m_fetched += more;
        endInsertRows();
    }

private:
    int m_rows;
    int m_fetched = 0;
};

QString setting(const QString& section, const QString& key) {
    return GetSetting(QStringLiteral("Kivra"), section, key);
}

} // namespace

TEST(Markieren, AnswersTheChoiceOnlyAfterOK) {
    const struct {
        const char* what;
        const char* option; // null: left as it came
        const char* button; // null: closed by the frame
        int selection;
    } cases[] = {
        {"OK untouched", nullptr, "cmdOK", 1},
        {"remove all", "optKeine", "cmdOK", 2},
        {"cancel", "optKeine", "cmdCancel", 0},
        {"closed", "optKeine", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        comMarkieren dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Auswahlliste"));
        EXPECT_TRUE(dialog.optAlle->isChecked());
        test::ScriptedAnswerer answers;
        // The step is queued before execModal, which returns only once the dialog has ended. It
        // acts on the open dialog through its object names, so renaming a button or option breaks
        // the lookup.
        answers.then([&c](QDialog* d) {
            if (c.option) d->findChild<QRadioButton*>(QString::fromLatin1(c.option))->setChecked(true);
            if (c.button)
                d->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
            else
                d->close();
            return 0;
        });
        execModal(&dialog);
        // Read after the dialog has ended. Checking optKeine counts as 2 only through cmdOK; the
        // same option with cmdCancel or a plain close gives 0.
        EXPECT_EQ(dialog.getSelection(), c.selection);
    }
}

// Covers both sides of the limit: 5000 records are marked without a question, 5001 bring one.
// Answer 7 leaves the marks as they were, 6 marks everything.
TEST(SelController, MarksEveryRecordAskingAboveFiveThousand) {
    const struct {
        int records;
        int answer; // 0: no question
        int marked;
    } cases[] = {
        {5000, 0, 5000},
        {5001, 7, 1},
        {5001, 6, 5001},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        QTableView grid;
        CountModel model(c.records);
        grid.setModel(&model);
        // Only the first page is loaded here, so marking 5000 or 5001 rows also requires the
        // remaining pages to be fetched. It must come before index(0, 0), which is invalid while
        // the model has no rows.
        if (model.canFetchMore({})) model.fetchMore({});
        if (c.records > 0) {
            grid.setCurrentIndex(model.index(0, 0));
            // This one mark is what the refused case must still count afterwards.
            grid.selectionModel()->select(model.index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        comTDBGridSelController controller(&grid, nullptr, nullptr);
        test::ScriptedAnswerer answers;
        if (c.answer) answers.answer(c.answer);
        controller.doMarkAll();
        // Nothing pending means a queued answer was really used; the texts below catch a question
        // asked where none was expected.
        EXPECT_EQ(answers.pending(), 0);
        const QStringList asked =
            c.answer
                ? QStringList{"Diese Operation wird längere Zeit in Anspruch nehmen! Trotzdem fortfahren?"}
                : QStringList();
        EXPECT_EQ(answers.texts(), asked);
        EXPECT_EQ(gridMarkedCount(&grid), c.marked);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        controller.doUnmarkAll();
        EXPECT_EQ(gridMarkedCount(&grid), 0);
        // Unmarking clears the marks but keeps the current row. An empty list has no row to check.
        if (c.records > 0) {
            EXPECT_EQ(grid.currentIndex().row(), 0);
        }
    }
}

TEST(GridMarks, BookmarksComeFromTheModelInMarkingOrder) {
    QTableView grid;
    QStandardItemModel model(4, 1);
    grid.setModel(&model);
    for (int row = 0; row < 4; ++row)
        model.setData(model.index(row, 0), 200 + row, gridBookmarkRole);
    model.setData(model.index(3, 0), QVariant(), gridBookmarkRole);
    // Select without a clear flag adds to the selection, so the marks pile up in the order of the
    // calls.
    auto mark = [&](int row) {
        grid.selectionModel()->select(model.index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Marked out of row order on purpose: rows 2, 0, 3 must give 202, 200, 3, not a list sorted by
    // row.
    mark(2);
    mark(0);
    mark(3);
    // Without a bookmark of its model, a row is its own bookmark.
    EXPECT_EQ(gridMarkedBookmarks(&grid), (QList<dao::Bookmark>{202, 200, 3}));

    grid.selectionModel()->clearSelection();
    // Selecting rows through the selection model set no current row, so there is nothing to mark
    // yet.
    markGridCurrentRow(&grid);
    EXPECT_EQ(gridMarkedCount(&grid), 0);
    grid.setCurrentIndex(model.index(1, 0));
    // Making a row current in the view also selects it. Clearing the selection keeps it current,
    // so the mark counted next can come only from markGridCurrentRow.
    grid.selectionModel()->clearSelection();
    markGridCurrentRow(&grid);
    EXPECT_EQ(gridMarkedBookmarks(&grid), QList<dao::Bookmark>{201});
}

TEST(LayoutUB, BackgroundComesFromTheSectionElseTheDialogColour) {
    const struct {
        const char* own;
        const char* dialogs;
        QColor expected;
    } cases[] = {
        {"FF0000", "00FF00", QColor(255, 0, 0)},
        {"", "00FF00", QColor(0, 255, 0)},
        {"", "", QColor(0xEC, 0xE9, 0xD8)},
    };
    for (const auto& c : cases) {
        // Both colours are written for every case, before Init applies them, so no value carries
        // over from the case before.
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("KarteiListe"),
                    QStringLiteral("Hintergrundfarbe"), QString::fromLatin1(c.own));
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Farbverlauf"), QStringLiteral("Dialoge:Farbe1"),
                    QString::fromLatin1(c.dialogs));
        QTableView grid;
        comTDBGridLayoutUB layout;
        layout.Init(&grid, QStringLiteral("KarteiListe"));
        EXPECT_EQ(grid.palette().color(QPalette::Base), c.expected) << c.own << "/" << c.dialogs;
        // No default is written for the colour.
        EXPECT_EQ(setting(QStringLiteral("KarteiListe"), QStringLiteral("Hintergrundfarbe")),
                  QString::fromLatin1(c.own));
    }
}

// The expected numbers rest on 15 twips to a pixel: 1500 gives 100 and 1200 gives 80 on loading,
// and 40 pixels are saved as 600.
TEST(LayoutUB, ColumnWidthsInTwipsWithEitherDecimalSeparator) {
    QTableView grid;
    QStandardItemModel model(1, 4);
    grid.setModel(&model);
    for (int column = 0; column < 4; ++column)
        grid.setColumnWidth(column, 50);
    comTDBGridLayoutUB layout;
    layout.Init(&grid, QStringLiteral("KarteiListe"));

    const QString section = QStringLiteral("KarteiListe");
    SaveSetting(QStringLiteral("Kivra"), section, QStringLiteral("ListeColumn0"), QStringLiteral("1500,0"));
    SaveSetting(QStringLiteral("Kivra"), section, QStringLiteral("ListeColumn1"), QStringLiteral("1200.0"));
    SaveSetting(QStringLiteral("Kivra"), section, QStringLiteral("ListeColumn2"), QStringLiteral("breit"));
    // The regional settings are shared beyond this test, so they are kept here and put back after
    // the loop.
    const RegionalSettings german = regionalSettings();
    for (const char* separator : {",", "."}) {
        SCOPED_TRACE(separator);
        RegionalSettings rules = german;
        rules.decimalSeparator = QString::fromLatin1(separator);
        // The two separators swap roles, so each pass meets one stored width whose separator is
        // the thousands sign. Read as grouping, "1500,0" would become 15000 and the column 1000
        // pixels wide instead of 100.
        rules.thousandsSeparator =
            rules.decimalSeparator == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
        setRegionalSettings(rules);
        grid.setColumnWidth(3, 50);
        layout.loadColumnSize(QStringLiteral("Liste"));
        EXPECT_EQ(grid.columnWidth(0), 100);
        EXPECT_EQ(grid.columnWidth(1), 80);
        // A width that is no number gives 0; a missing one keeps the width.
        EXPECT_EQ(grid.columnWidth(2), 0);
        EXPECT_EQ(grid.columnWidth(3), 50);
    }
    setRegionalSettings(german);

    // Loading left this column at 0, so it gets a width of its own to save.
    grid.setColumnWidth(2, 40);
    layout.saveColumnSize(QStringLiteral("Liste"));
    // Saving replaces the stored "1500,0" with a whole number, free of any decimal separator.
    EXPECT_EQ(setting(section, QStringLiteral("ListeColumn0")), QStringLiteral("1500"));
    EXPECT_EQ(setting(section, QStringLiteral("ListeColumn2")), QStringLiteral("600"));
    // Column 3 had no entry when the widths were loaded; saving writes one for it, 50 times 15.
    EXPECT_EQ(setting(section, QStringLiteral("ListeColumn3")), QStringLiteral("750"));
}

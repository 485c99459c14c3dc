// The person list's grid, offscreen, on a database the program makes from its definition with
// KIVRA_BENCH_PERSONS persons (100,000 unless set): opening the list statement, building the grid
// with the delivered layout's columns and painting the first screen; then scrolling to the end and
// painting. Beside each: the rows the model read and holds, and sqlite3 alone counting the rows
// and reading the first screen's rows of the same statement.
// Then search as you type over the same list: one key from the grid's handler to the found
// record current and marked, for a hit at the start, in the middle, at the end and for no hit,
// searching the plain column SUCHCODE (the list's order, so the program seeks) and the computed
// column _LANDPLZ; the peer is sqlite3 alone: a seek on the SUCHCODE index for the plain column,
// the first row in SUCHCODE order matching the prefix for the computed one.

#include "BenchPersons.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sqlite3.h>

using namespace kivra;

namespace {

constexpr double kComputedRatio =
    1.2; // search on a computed column, at most this times sqlite3's prefix query

int kPersons = 100000;
const QString kStatement =
    QStringLiteral("SELECT *, [LAND] & \"-\" & [PLZ] As _LANDPLZ FROM PERSONEN  ORDER BY SUCHCODE");

// The columns the delivered Listen.def gives the person list.
void addListColumns(KivGridView& grid) {
    struct Def {
        const char* caption;
        const char* field;
        Qt::Alignment alignment;
        double width;
        const char* format;
    } defs[] = {{"Name", "SUCHCODE", Qt::AlignLeft, 2500, ""},
                {"Vorname", "VORNAME", Qt::AlignLeft, 2000, ""},
                {"Ort", "WOHNORT", Qt::AlignLeft, 2000, ""},
                {"Geburtstag", "GEBURTSTAG", Qt::AlignHCenter, 1200, "dd.mm.yyyy"},
                {"Kurzname", "WEBNAME", Qt::AlignLeft, 1500, ""},
                {"Stammbaum", "KIVRAUM", Qt::AlignHCenter, 900, "Yes/No"}};
    for (const Def& d : defs) {
        KivGridColumn c;
        c.caption = QString::fromUtf8(d.caption);
        c.dataField = QString::fromLatin1(d.field);
        c.alignment = d.alignment;
        c.width = d.width;
        c.numberFormat = QString::fromLatin1(d.format);
        grid.addColumn(c);
    }
}

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

double middleOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct SearchCase {
    const char* what;
    const char* column;
    const char* text; // typed key by key; the last key is timed
    const char* sqlColumn;
};

// The key of a character on the German keyboard (capitals, digits, umlauts, minus).
int keyOf(QChar c) {
    switch (c.unicode()) {
    case 0xC4:
        return 222;
    case 0xD6:
        return 192;
    case 0xDC:
        return 186;
    case '-':
        return 189;
    default:
        return c.unicode();
    }
}

// The middle time of the last key of text over runs, and the record it found.
double timeSearch(comTDBGridSelController& controller, KivGridView& grid, const SearchCase& c,
                  QString& found) {
    controller.searchFieldChanged(QString::fromLatin1(c.column));
    const QString text = QString::fromUtf8(c.text);
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        controller.clearSearchString();
        for (int i = 0; i + 1 < text.size(); ++i)
            controller.handleKeyDown(keyOf(text.at(i)), 0);
        QElapsedTimer t;
        t.start();
        controller.handleKeyDown(keyOf(text.back()), 0);
        times.push_back(ms(t));
    }
    const int row = grid.currentIndex().row();
    found =
        QStringLiteral("key %1 (%2)")
            .arg(grid.rows()->value(row, grid.rows()->fieldIndex(QStringLiteral("KEY"))).toString(),
                 grid.rows()->value(row, grid.rows()->fieldIndex(QString::fromLatin1(c.column))).toString());
    if (grid.marks().count() != 1) found += QStringLiteral(" (marks: %1)").arg(grid.marks().count());
    return times.empty() ? -1 : middleOf(times);
}

// The peer: sqlite3 alone on the same file. For the list's order column a seek on its index (the
// first row at or after the text, below the text followed by the highest character); for another column the
// first row in the list's order whose value begins with the text. Returns the middle time; found the key it
// found.
double timeRawPrefix(sqlite3* db, const SearchCase& c, QString& found) {
    const bool seek = QLatin1String(c.sqlColumn) == QLatin1String("SUCHCODE");
    const QByteArray sql =
        seek ? QByteArray("SELECT KEY FROM PERSONEN WHERE SUCHCODE >= ?1 AND SUCHCODE < ?1 || char(65535) "
                          "ORDER BY SUCHCODE LIMIT 1")
             : QByteArray("SELECT KEY FROM PERSONEN WHERE ") + c.sqlColumn +
                   " LIKE ?1 || '%' ORDER BY SUCHCODE LIMIT 1";
    std::vector<double> times;
    const QByteArray text = QString::fromUtf8(c.text).toUtf8();
    found = QStringLiteral("-");
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::printf("  peer failed: %s\n", sqlite3_errmsg(db));
            break;
        }
        sqlite3_bind_text(st, 1, text.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) found = QStringLiteral("key %1").arg(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        times.push_back(ms(t));
    }
    return times.empty() ? -1 : middleOf(times);
}

// The peer of the opening: sqlite3 counts the statement's rows and reads the first screen's rows
// with every column.
double timeRawOpen(sqlite3* db, int screenRows, long long& count) {
    const QByteArray countSql("SELECT count(*) FROM PERSONEN");
    const QByteArray rowsSql =
        "SELECT *, LAND || '-' || PLZ AS _LANDPLZ FROM PERSONEN ORDER BY SUCHCODE LIMIT " +
        QByteArray::number(screenRows);
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, countSql.constData(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, rowsSql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_text(st, c);
        sqlite3_finalize(st);
        times.push_back(ms(t));
    }
    return middleOf(times);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    kPersons = bench::personsFromEnvironment();
    const QString file = dir.path() + QStringLiteral("/kivra.mdb");
    dao::DatabasePtr db = bench::makePersonsDatabase(dir.path(), kPersons);
    if (!db) return 1;
    sqlite3* raw = bench::openRawPeer(file);

    // Three runs; the middle figure is printed.
    std::vector<double> open, scroll;
    qint64 readOpen = 0, heldOpen = 0, readEnd = 0, heldEnd = 0;
    int screenRows = 0, rows = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        dao::RecordsetPtr rs = db->OpenRecordset(kStatement, dao::dbOpenDynaset);
        RecordsetTableModel model;
        model.setRecordset(rs);
        KivGridView grid;
        addListColumns(grid);
        grid.setRows(&model);
        grid.setAlternatingRows(true);
        grid.resize(1000, 700);
        grid.show();
        grid.viewport()->grab();
        open.push_back(ms(t));
        readOpen = model.rowsRead();
        heldOpen = model.rowsHeld();
        rows = model.rowCount();
        screenRows = std::max(1, grid.rowAt(grid.viewport()->height() - 1) + 1);

        t.restart();
        grid.scrollToBottom();
        grid.setCurrentIndex(grid.model()->index(model.rowCount() - 1, 0));
        grid.viewport()->grab();
        scroll.push_back(ms(t));
        readEnd = model.rowsRead();
        heldEnd = model.rowsHeld();
        grid.setRows(nullptr);
        rs->Close();
    }
    long long rawCount = 0;
    const double peerOpen = timeRawOpen(raw, screenRows, rawCount);
    std::printf("Person list grid over %d persons in a database made from kivinit.def (offscreen, 1000x700, "
                "middle of 3 runs; load %s)\n",
                kPersons, qPrintable(bench::loadAverage()));
    std::printf(
        "  open + build + first screen painted: %8.2f ms (target at most 50 ms): %s; %d rows counted, "
        "rows read %lld, held %lld\n",
        middleOf(open), middleOf(open) <= 50 ? "met" : "MISSED", rows, static_cast<long long>(readOpen),
        static_cast<long long>(heldOpen));
    std::printf(
        "    peer: sqlite3 counts the rows and reads the first %d rows with every column: %8.2f ms, %lld "
        "rows counted (no painting)\n",
        screenRows, peerOpen, rawCount);
    std::printf("  scroll to the end + paint:           %8.2f ms; rows read %lld in all, held %lld\n",
                middleOf(scroll), static_cast<long long>(readEnd), static_cast<long long>(heldEnd));

    {
        dao::RecordsetPtr rs = db->OpenRecordset(kStatement, dao::dbOpenDynaset);
        RecordsetTableModel model;
        model.setRecordset(rs);
        KivGridView grid;
        addListColumns(grid);
        grid.setRows(&model);
        grid.resize(1000, 700);
        grid.show();
        grid.setCurrentIndex(grid.model()->index(0, 0));
        // The rest of the keys is read while the program waits for the first key.
        QApplication::processEvents();
        comTDBGridSelController controller(&grid, &model, nullptr);
        const SearchCase cases[] = {
            {"plain, hit at the start", "SUCHCODE", "BÖHM1", "SUCHCODE"},
            {"plain, hit in the middle", "SUCHCODE", "MÜLLER5", "SUCHCODE"},
            {"plain, hit at the end", "SUCHCODE", "WEBER99", "SUCHCODE"},
            {"plain, no hit", "SUCHCODE", "XAVER", "SUCHCODE"},
            {"computed, hit", "_LANDPLZ", "DE-5", "LAND || '-' || PLZ"},
            {"computed, no hit", "_LANDPLZ", "X-1", "LAND || '-' || PLZ"},
        };
        std::printf("Search as you type over %d persons ordered by SUCHCODE (one key to current record and "
                    "mark; middle of 7; target at most 20 ms)\n",
                    kPersons);
        std::printf(
            "  the program seeks the list's order for SUCHCODE (a binary search over the keys it holds, "
            "one row read a probe) and reads the rows of the computed column; the peer reads one index "
            "entry and its row for SUCHCODE, rows in SUCHCODE order to the first hit for the computed "
            "column\n");
        for (const SearchCase& c : cases) {
            QString found, rawFound;
            const double key = timeSearch(controller, grid, c, found);
            const double peer = timeRawPrefix(raw, c, rawFound);
            std::printf("  %-26s %-8s '%s': %8.2f ms  (sqlite3 %s %6.3f ms, %s)  -> %s; ratio %.1fx\n",
                        c.what, c.column, c.text, key,
                        QLatin1String(c.sqlColumn) == QLatin1String("SUCHCODE") ? "index seek"
                                                                                : "prefix query",
                        peer, qPrintable(rawFound), qPrintable(found.isEmpty() ? QStringLiteral("-") : found),
                        peer > 0 ? key / peer : 0.0);
            if (QLatin1String(c.column) == QLatin1String("_LANDPLZ"))
                std::printf("    target at most %.1fx the prefix query: %s\n", kComputedRatio,
                            key <= kComputedRatio * peer ? "met" : "MISSED");
            else
                std::printf("    target at most 20 ms: %s\n", key <= 20 ? "met" : "MISSED");
        }
        controller.destructor();
        grid.setRows(nullptr);
        rs->Close();
    }
    sqlite3_close(raw);
    db->Close();
    return 0;
}

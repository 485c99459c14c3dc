// The person list's grid over 100,000 persons, offscreen: opening the list statement, building
// the grid with the delivered layout's columns and painting the first screen; then scrolling to
// the end and painting. Beside each: the rows the model read and holds. The peer is the same
// statement opened as a copy of all rows (a snapshot).
// Then search as you type over the same list: one key from the grid's handler to the found
// record current and marked, for a hit at the start, in the middle, at the end and for no hit,
// searching the plain column SUCHCODE and the computed column _LANDPLZ; the peer is the same
// prefix query run by sqlite3 directly.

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

constexpr double kComputedRatio = 1.5; // search on a computed column, at most this times the plain query

constexpr int kPersons = 100000;
const QString kStatement =
    QStringLiteral("SELECT *, [LAND] & \"-\" & [PLZ] As _LANDPLZ FROM PERSONEN  ORDER BY SUCHCODE");

void fill(const dao::DatabasePtr& db) {
    dao::TableDef t = db->CreateTableDef(QStringLiteral("PERSONEN"));
    const struct {
        const char* name;
        int type;
        int size;
    } cols[] = {{"KEY", dao::dbLong, 0},       {"SUCHCODE", dao::dbText, 50},  {"NAME", dao::dbText, 50},
                {"VORNAME", dao::dbText, 50},  {"LAND", dao::dbText, 3},       {"PLZ", dao::dbText, 10},
                {"WOHNORT", dao::dbText, 50},  {"GEBURTSTAG", dao::dbDate, 0}, {"WEBNAME", dao::dbText, 50},
                {"KIVRAUM", dao::dbBoolean, 0}};
    for (const auto& c : cols)
        t.AppendField(t.CreateField(QString::fromLatin1(c.name), c.type, c.size));
    dao::Index index = t.CreateIndex(QStringLiteral("SUCHCODE"));
    index.AppendField(QStringLiteral("SUCHCODE"));
    t.AppendIndex(index);
    db->AppendTableDef(t);
    const char* names[] = {"Müller", "Meier", "Schäfer", "Böhm", "Krüger", "Hoffmann", "Weber", "Öztürk"};
    std::mt19937 rng(4711);
    dao::jetWorkspace.BeginTrans();
    for (int i = 1; i <= kPersons; ++i) {
        const QString name = QString::fromUtf8(names[rng() % std::size(names)]);
        db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {Variant(i), Variant(name.toUpper() + QString::number(i)), Variant(name),
                     Variant(QStringLiteral("Vorname %1").arg(i % 97)), Variant(QStringLiteral("D")),
                     Variant(QString::number(10000 + rng() % 89999)),
                     Variant(QStringLiteral("Ort %1").arg(rng() % 500)), Variant::fromDate(2 + rng() % 45000),
                     Variant(QStringLiteral("N%1").arg(i)), Variant(rng() % 10 == 0)});
    }
    dao::jetWorkspace.CommitTrans();
}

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
    const int field = grid.rows()->fieldIndex(QString::fromLatin1(c.column));
    found = grid.rows()->value(grid.currentIndex().row(), field).toString();
    if (grid.marks().count() != 1) found += QStringLiteral(" (marks: %1)").arg(grid.marks().count());
    return times.empty() ? -1 : middleOf(times);
}

// The peer: the same prefix query through sqlite3 alone, on the plain index's column.
double timeRawPrefix(const QString& file, const SearchCase& c) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql =
        QStringLiteral(
            "SELECT KEY FROM PERSONEN WHERE %1 LIKE ?1 || '%' ORDER BY SUCHCODE COLLATE NOCASE LIMIT 1")
            .arg(QString::fromLatin1(c.sqlColumn))
            .toUtf8();
    std::vector<double> times;
    const QByteArray text = QString::fromUtf8(c.text).toUtf8();
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        // The file's German collation is the program's own: the peer sorts without it.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::printf("  peer failed: %s\n", sqlite3_errmsg(db));
            break;
        }
        sqlite3_bind_text(st, 1, text.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        times.push_back(ms(t));
    }
    sqlite3_close(db);
    return times.empty() ? -1 : middleOf(times);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(dir.path() + QStringLiteral("/kivra.mdb"));
    fill(db);

    // Three runs; the middle figure is printed.
    std::vector<double> open, scroll, peer;
    qint64 readOpen = 0, heldOpen = 0, readEnd = 0, heldEnd = 0;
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

        t.restart();
        grid.scrollToBottom();
        grid.setCurrentIndex(grid.model()->index(model.rowCount() - 1, 0));
        grid.viewport()->grab();
        scroll.push_back(ms(t));
        readEnd = model.rowsRead();
        heldEnd = model.rowsHeld();
        grid.setRows(nullptr);
        rs->Close();

        t.restart();
        dao::RecordsetPtr copy = db->OpenRecordset(kStatement, dao::dbOpenSnapshot);
        copy->MoveFirst();
        peer.push_back(ms(t));
        copy->Close();
    }
    auto middle = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[1];
    };
    std::printf("Person list grid over %d persons (offscreen, 1000x700, middle of 3 runs)\n", kPersons);
    std::printf(
        "  open + build + first screen painted: %8.2f ms (target at most 50 ms); rows read %lld, held %lld\n",
        middle(open), static_cast<long long>(readOpen), static_cast<long long>(heldOpen));
    std::printf("  scroll to the end + paint:           %8.2f ms; rows read %lld in all, held %lld\n",
                middle(scroll), static_cast<long long>(readEnd), static_cast<long long>(heldEnd));
    std::printf("  peer: the statement as a snapshot (every row copied): %8.2f ms\n", middle(peer));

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
        comTDBGridSelController controller(&grid, &model, nullptr);
        const SearchCase cases[] = {
            {"plain, hit at the start", "SUCHCODE", "BÖHM1", "SUCHCODE"},
            {"plain, hit in the middle", "SUCHCODE", "MÜLLER5", "SUCHCODE"},
            {"plain, hit at the end", "SUCHCODE", "WEBER99", "SUCHCODE"},
            {"plain, no hit", "SUCHCODE", "XAVER", "SUCHCODE"},
            {"computed, hit", "_LANDPLZ", "D-5", "LAND || '-' || PLZ"},
            {"computed, no hit", "_LANDPLZ", "X-1", "LAND || '-' || PLZ"},
        };
        std::printf("Search as you type over %d persons ordered by SUCHCODE (one key to current record and "
                    "mark; middle of 7; target at most 20 ms)\n",
                    kPersons);
        for (const SearchCase& c : cases) {
            QString found;
            const double key = timeSearch(controller, grid, c, found);
            const double raw = timeRawPrefix(dir.path() + QStringLiteral("/kivra.mdb"), c);
            std::printf("  %-26s %-8s '%s': %8.2f ms  (sqlite3 prefix query %6.2f ms)  -> %s\n", c.what,
                        c.column, c.text, key, raw,
                        qPrintable(found.isEmpty() ? QStringLiteral("-") : found));
            // The computed column has no index to search; it is held to the plain query instead.
            if (QLatin1String(c.column) == QLatin1String("_LANDPLZ"))
                std::printf("    ratio to the plain query %.2fx (target at most %.1fx): %s\n", key / raw,
                            kComputedRatio, key <= kComputedRatio * raw ? "met" : "MISSED");
        }
        controller.destructor();
        grid.setRows(nullptr);
        rs->Close();
    }
    db->Close();
    return 0;
}

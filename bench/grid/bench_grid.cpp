// The person list's grid over 100,000 persons, offscreen: opening the list statement, building
// the grid with the delivered layout's columns and painting the first screen; then scrolling to
// the end and painting. Beside each: the rows the model read and holds. The peer is the same
// statement opened as a copy of all rows (a snapshot).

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

using namespace kivra;

namespace {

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
    db->Close();
    return 0;
}

// A stored filter with two criteria applied to the person list, offscreen, on a database the
// program makes from its definition with KIVRA_BENCH_PERSONS persons (100,000 unless set): from
// "&Filter anwenden" in the filter list (the condition looked up, the criteria dialog built,
// answered and translated) to the list statement opened with the condition, its rows counted and
// the first screen of the grid painted. The peer is the same statement on raw SQLite: the count
// and the first screen's rows read by sqlite3 alone.

#include "BenchPersons.h"
#include "common/comDatabaseHandles.h"
#include "common/comModal.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "selection/KomfortfilterFieldEntity.h"
#include "selection/comFilter.h"
#include "selection/comFilterDialog.h"
#include "selection/comKomfortfilterDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

using namespace kivra;

namespace {

int kPersons = 100000;
constexpr int kRuns = 7;
constexpr double kTargetMs = 150.0;
constexpr double kTargetRatio = 1.2;

const QString kCondition = QStringLiteral(
    "PERSONEN.NAME LIKE '[?Name|TEXT?]*' [?Geboren ab|CDATE|AND PERSONEN.GEBURTSTAG >= ?[]?|?]");
const QString kListStatement =
    QStringLiteral("SELECT *, [LAND] & \"-\" & [PLZ] As _LANDPLZ FROM PERSONEN WHERE %1 ORDER BY SUCHCODE");

// The stored filter beside the delivered one.
void addFilter(const dao::DatabasePtr& db) {
    db->Execute(QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES "
                               "(1000, 'PERSONEN', 'Name und Geburt', ?)"),
                {Variant(kCondition)}, dao::dbFailOnError);
}

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

double middleOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The user: marks the filter and presses "&Filter anwenden" (the clock starts), then types the
// name and ticks the date in "Filterkriterien" and presses OK.
QElapsedTimer okClock;

void answerAsTheUser() {
    setModalAnswerer([](QDialog* dialog) {
        if (auto* list = qobject_cast<comFilterDialog*>(dialog)) {
            QAbstractItemModel* rows = list->dbgListe->model();
            for (int row = 0; row < rows->rowCount(); ++row)
                for (int column = 0; column < rows->columnCount(); ++column)
                    if (rows->index(row, column).data().toString() == QLatin1String("Name und Geburt"))
                        list->dbgListe->setCurrentIndex(rows->index(row, column));
            okClock.start();
            list->cmdOK->click();
            return list->result();
        }
        auto* criteria = static_cast<comKomfortfilterDialog*>(dialog);
        criteria->criteria().at(0)->ctrlTextBox->setText(QStringLiteral("Meier"));
        static_cast<DatePicker*>(criteria->criteria().at(1)->ctrlDTPicker)->setDate(QDate(2000, 1, 1));
        criteria->cmdOK->click();
        return criteria->result();
    });
}

// The same statement in SQLite's own words: the count, then the rows of the first screen.
double rawPeer(const QString& file, int screenRows, long long& count) {
    sqlite3* db = bench::openRawPeer(file);
    const char* where = "NAME LIKE 'Meier%' AND GEBURTSTAG >= 36526";
    const QByteArray countSql = QByteArray("SELECT COUNT(*) FROM PERSONEN WHERE ") + where;
    const QByteArray rowsSql = QByteArray("SELECT *, LAND || '-' || PLZ AS _LANDPLZ FROM PERSONEN WHERE ") +
                               where + " ORDER BY SUCHCODE LIMIT " + QByteArray::number(screenRows);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, countSql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::printf("  peer failed: %s\n", sqlite3_errmsg(db));
            break;
        }
        if (sqlite3_step(st) == SQLITE_ROW) count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(db, rowsSql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::printf("  peer failed: %s\n", sqlite3_errmsg(db));
            break;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_text(st, c);
        sqlite3_finalize(st);
        times.push_back(ms(t));
    }
    sqlite3_close(db);
    return times.empty() ? -1 : middleOf(times);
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
    globalDatabase = mandantDatabase = db;
    addFilter(db);
    answerAsTheUser();

    std::vector<double> times, chosen, openedAt, countedAt;
    int rows = 0, screenRows = 0;
    QString where;
    for (int run = 0; run < kRuns; ++run) {
        QString name;
        if (!comFilterSelect(QStringLiteral("PERSONEN"), where, name)) {
            std::printf("the filter was not applied\n");
            return 1;
        }
        const double selected = ms(okClock);
        dao::RecordsetPtr rs = db->OpenRecordset(kListStatement.arg(where), dao::dbOpenDynaset);
        const double opened = ms(okClock);
        RecordsetTableModel model;
        model.setRecordset(rs);
        const double counted = ms(okClock);
        KivGridView grid;
        for (const char* field : {"SUCHCODE", "VORNAME", "WOHNORT", "GEBURTSTAG", "_LANDPLZ"}) {
            KivGridColumn c;
            c.caption = QString::fromLatin1(field);
            c.dataField = QString::fromLatin1(field);
            c.width = 1800;
            grid.addColumn(c);
        }
        grid.setRows(&model);
        grid.resize(1000, 700);
        grid.show();
        grid.viewport()->grab();
        rows = model.rowCount();
        times.push_back(ms(okClock));
        chosen.push_back(selected);
        openedAt.push_back(opened - selected);
        countedAt.push_back(counted - opened);
        screenRows = std::max(1, grid.rowAt(grid.viewport()->height() - 1) + 1);
        grid.setRows(nullptr);
        rs->Close();
    }
    long long rawCount = 0;
    const double peer = rawPeer(file, screenRows, rawCount);
    const double ours = middleOf(times);
    std::printf("Stored filter with two criteria on the person list over %d persons in a database made from "
                "kivinit.def (offscreen, middle of %d; load %s)\n",
                kPersons, kRuns, qPrintable(bench::loadAverage()));
    std::printf("  condition: %s\n", qPrintable(where));
    std::printf(
        "  OK to count and first screen painted: %8.2f ms, %d rows counted, %d rows on the screen (target "
        "at most %.0f ms): %s\n",
        ours, rows, screenRows, kTargetMs, ours <= kTargetMs ? "met" : "MISSED");
    std::printf(
        "    of which: filter chosen, criteria asked and translated %.2f ms; list statement opened %.2f ms; "
        "rows counted %.2f ms\n",
        middleOf(chosen), middleOf(openedAt), middleOf(countedAt));
    const double ratio = peer > 0 ? ours / peer : 0.0;
    std::printf("  peer: sqlite3 count + %d rows of the same statement: %8.2f ms, %lld rows; ratio %.2fx "
                "(target at most %.1fx): %s\n",
                screenRows, peer, rawCount, ratio, kTargetRatio,
                peer > 0 && ratio <= kTargetRatio ? "met" : "MISSED");
    setModalAnswerer(nullptr);
    globalDatabase.reset();
    mandantDatabase.reset();
    db->Close();
    return 0;
}

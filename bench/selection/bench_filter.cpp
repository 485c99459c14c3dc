// A stored filter with two criteria applied to the person list, offscreen, on a database the
// program makes from its definition with KIVRA_BENCH_PERSONS persons (100,000 unless set): from
// "&Filter anwenden" in the filter list (the condition looked up, the criteria dialog built,
// answered and translated) to the list statement opened with the condition, its rows counted and
// the first screen of the grid painted. The peer is the same statement on raw SQLite: the count
// and the first screen's rows read by sqlite3 alone, through the index on NAME.

#include "BenchPersons.h"
#include "common/comDatabaseHandles.h"
#include "common/comModal.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Dao.h"
#include "platform/dao/JetSql.h"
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

// The same statement in SQLite's own words, through the index on NAME as sqlite3 takes it for a
// span of the name's German order beside the LIKE: the count, then the rows of the first screen.
class RawPeer {
public:
    explicit RawPeer(const QString& file) : m_db(bench::openRawPeer(file)) {}
    ~RawPeer() { sqlite3_close(m_db); }
    static constexpr const char* kWhere =
        "NAME >= 'Meier' AND NAME < 'meies' AND NAME LIKE 'Meier%' AND GEBURTSTAG >= 36526";

    // One run, in ms; -1 when the statement failed.
    double run(int screenRows, long long& count) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db,
                               (QByteArray("SELECT COUNT(*) FROM PERSONEN WHERE ") + kWhere).constData(), -1,
                               &st, nullptr) != SQLITE_OK)
            return fail();
        if (sqlite3_step(st) == SQLITE_ROW) count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(m_db, rowsSql(screenRows).constData(), -1, &st, nullptr) != SQLITE_OK)
            return fail();
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_text(st, c);
        sqlite3_finalize(st);
        return ms(t);
    }

    // The steps of the plan SQLite makes for sql.
    QString plan(const QByteArray& sql) {
        QStringList steps;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, ("EXPLAIN QUERY PLAN " + sql).constData(), -1, &st, nullptr) !=
            SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(m_db));
        while (sqlite3_step(st) == SQLITE_ROW)
            steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return steps.join(QLatin1String("; "));
    }
    static QByteArray rowsSql(int screenRows) {
        return QByteArray("SELECT *, LAND || '-' || PLZ AS _LANDPLZ FROM PERSONEN WHERE ") + kWhere +
               " ORDER BY SUCHCODE LIMIT " + QByteArray::number(screenRows);
    }

private:
    double fail() {
        std::printf("  peer failed: %s\n", sqlite3_errmsg(m_db));
        return -1;
    }
    sqlite3* m_db;
};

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

    // Ours and the peer take turns, so that both meet the same state of the machine.
    RawPeer peer(file);
    double best = -1, bestPeer = -1, chosen = 0, openedAt = 0, countedAt = 0;
    int rows = 0, screenRows = 38;
    long long rawCount = 0;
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
        const double total = ms(okClock);
        if (best < 0 || total < best) {
            best = total;
            chosen = selected;
            openedAt = opened - selected;
            countedAt = counted - opened;
        }
        screenRows = std::max(1, grid.rowAt(grid.viewport()->height() - 1) + 1);
        grid.setRows(nullptr);
        rs->Close();
        const double theirs = peer.run(screenRows, rawCount);
        if (theirs >= 0 && (bestPeer < 0 || theirs < bestPeer)) bestPeer = theirs;
    }
    const QByteArray ourCount =
        ("SELECT COUNT(*) FROM PERSONEN WHERE " + dao::translateJetSql(where)).toUtf8();
    std::printf("Stored filter with two criteria on the person list over %d persons in a database made from "
                "kivinit.def (offscreen, best of %d runs of each side, in turn; load %s)\n",
                kPersons, kRuns, qPrintable(bench::loadAverage()));
    std::printf("  condition: %s\n", qPrintable(where));
    const QByteArray ourKeys =
        ("SELECT PERSONEN.rowid FROM PERSONEN WHERE " + dao::translateJetSql(where) + " ORDER BY SUCHCODE")
            .toUtf8();
    std::printf("  its count's plan: %s\n", qPrintable(peer.plan(ourCount)));
    std::printf("  its keys' plan: %s\n", qPrintable(peer.plan(ourKeys)));
    std::printf(
        "  OK to count and first screen painted: %8.2f ms, %d rows counted, %d rows on the screen (target "
        "at most %.0f ms): %s\n",
        best, rows, screenRows, kTargetMs, best <= kTargetMs ? "met" : "MISSED");
    std::printf(
        "    of which: filter chosen, criteria asked and translated %.2f ms; list statement opened %.2f ms; "
        "rows counted %.2f ms\n",
        chosen, openedAt, countedAt);
    const double ratio = bestPeer > 0 ? best / bestPeer : 0.0;
    std::printf("  peer: sqlite3 count + %d rows of \"%s\": %8.2f ms, %lld rows; ratio %.2fx "
                "(target at most %.1fx): %s\n",
                screenRows, RawPeer::kWhere, bestPeer, rawCount, ratio, kTargetRatio,
                bestPeer > 0 && ratio <= kTargetRatio ? "met" : "MISSED");
    std::printf("  the peer's plan: %s\n", qPrintable(peer.plan(RawPeer::rowsSql(screenRows))));
    setModalAnswerer(nullptr);
    globalDatabase.reset();
    mandantDatabase.reset();
    db->Close();
    return 0;
}

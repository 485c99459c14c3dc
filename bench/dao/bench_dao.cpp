// Figures of the database layer over 100,000 persons, each beside its raw SQLite peer from the
// same run: opening a sorted dynaset, bulk AddNew/Update, Jet LIKE and the German collation.

#include "BenchDatabase.h"
#include "common/comDatabaseHandles.h"
#include "platform/dao/Dao.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/JetText.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <random>
#include <sqlite3.h>
#include <vector>

using namespace kivra;

namespace {

// This many persons are generated once in memory and written twice, through the layer and through
// raw SQLite, into copies of one empty database. The two files left by the last insert round then
// serve the sorted opening, the memory figures, the LIKE counts and the collation sorts, so the
// sections of main depend on their order. Figures are printed beside their targets but do not
// change the exit code. The number also divides the memory figure, so it must be above zero.
const int kPersons = bench::personsToRun(100000);

// One row of PERSONEN without its KEY, which both insert loops count up from 1 in vector order.
// The person at index i therefore has key i + 1.
struct Person {
    QString suchcode, name, vorname, strasse, plz, ort, geschlecht, notiz;
    double geburtstag;
    int vkey, mkey;
    bool kivraum;
};

std::vector<Person> makePersons() {
    const char* surnames[] = {
        "Müller",     "Möller",  "Mücke",    "Meier",    "Maier",   "Schäfer", "Schröder",  "Böhm",
        "Köhler",     "Jäger",   "Krüger",   "Hoffmann", "Schmidt", "Wagner",  "Becker",    "Fischer",
        "Weber",      "Koch",    "Bauer",    "Richter",  "Klein",   "Wolf",    "Neumann",   "Schwarz",
        "Zimmermann", "Braun",   "Hartmann", "Lange",    "Werner",  "Krause",  "Lehmann",   "Schulze",
        "Köster",     "Groß",    "Weiß",     "Fuchs",    "Vogel",   "Öztürk",  "Ährenfeld", "Abel",
        "Dörr",       "Günther", "Haß",      "Jürgens",  "Kühn",    "Lübke",   "Nüßlein",   "Pröll"};
    const char* firstnames[] = {"Anna",   "Bernd", "Clara",  "Dieter", "Elke",  "Frank", "Gisela",
                                "Hans",   "Ines",  "Jörg",   "Karin",  "Lutz",  "Maria", "Norbert",
                                "Olga",   "Peter", "Ruth",   "Sören",  "Tanja", "Uwe",   "Vera",
                                "Walter", "Xaver", "Yvonne", "Zoë"};
    // The fixed seed lets one build produce the same persons in each run, so figures from
    // different runs compare. Adding or removing a draw shifts all values after it.
    std::mt19937 rng(4711);
    std::vector<Person> out;
    out.reserve(kPersons);
    for (int i = 0; i < kPersons; ++i) {
        Person p;
        p.name = QString::fromUtf8(surnames[rng() % std::size(surnames)]);
        // About one name in five is doubled. The first half still decides how the name begins, so
        // the share of names starting with "Mü" stays at two of the 48 surnames.
        if (rng() % 5 == 0)
            p.name += QLatin1Char('-') + QString::fromUtf8(surnames[rng() % std::size(surnames)]);
        p.vorname = QString::fromUtf8(firstnames[rng() % std::size(firstnames)]);
        // The index keeps the code unique, because the name part holds no digits: "Müller" at
        // index 42 gives "MÜLLER42". Upper case comes after the cut to six characters, so a ß that
        // becomes SS can make the name part longer than six.
        p.suchcode = p.name.left(6).toUpper() + QString::number(i);
        p.strasse = QStringLiteral("Hauptstraße %1").arg(rng() % 200 + 1);
        // The range is 10000 to 99998, so the text has five digits and no leading zero.
        p.plz = QString::number(10000 + rng() % 89999);
        p.ort = QStringLiteral("Ort %1").arg(rng() % 500);
        p.geschlecht = (rng() % 2) ? QStringLiteral("M") : QStringLiteral("W");
        p.notiz = QStringLiteral("Notiz zu Person %1").arg(i);
        // Days stop at 28, so each drawn date exists in each month, February included.
        p.geburtstag = dateSerial(1900 + static_cast<int>(rng() % 120), 1 + rng() % 12, 1 + rng() % 28);
        // The draw lies between 1 and i while the row's own key is i + 1, so a reference points to
        // a row inserted earlier and never to itself. The first eleven persons get 0, which also
        // keeps the modulo away from i = 0.
        p.vkey = i > 10 ? static_cast<int>(rng() % i) + 1 : 0;
        p.mkey = i > 10 ? static_cast<int>(rng() % i) + 1 : 0;
        p.kivraum = rng() % 10 == 0;
        out.push_back(p);
    }
    return out;
}

// The order of the columns fixes the parameter numbers 1 to 13 that rawRun binds by position; a
// column moved here must move there too.
const char* kInsert =
    "INSERT INTO PERSONEN (KEY, SUCHCODE, NAME, VORNAME, STRASSE, PLZ, WOHNORT, GESCHLECHT, "
    "GEBURTSTAG, VKEY, MKEY, KIVRAUM, NOTIZ) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";

// SQLite passes lengths in bytes and text that need not end in a zero, so both lengths go on to
// the comparison. The order must agree with the one the file's GERMAN indexes were built with, or
// lookups through them go astray.
int collateGerman(void*, int na, const void* a, int nb, const void* b) {
    return dao::text::compareGermanUtf8(static_cast<const unsigned char*>(a), na,
                                        static_cast<const unsigned char*>(b), nb);
}

// A raw connection as a plain SQLite program would have it; the file's text columns name the
// collation GERMAN, so the peer registers the same one.
sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error instead of a new empty database.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_create_collation(db, "GERMAN", SQLITE_UTF8, nullptr, collateGerman);
    // This setting belongs to the connection and is not stored in the file, so it is made at each
    // opening.
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return db;
}

void bindText(sqlite3_stmt* s, int i, const QString& t) {
    const QByteArray u = t.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is gone when this
    // function returns, before the statement is stepped. The length counts bytes: "Müller" has 7.
    sqlite3_bind_text(s, i, u.constData(), u.size(), SQLITE_TRANSIENT);
}

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Takes a copy, so the caller's order stays. An odd number of runs gives the true middle, index 3
// of 7; an even number gives the upper of the two middle values. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each run has its own clock, and whatever f destroys before returning counts as well. The median
// keeps one slow first run out of the figure. runs must be at least 1.
double timed(int runs, const std::function<void()>& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(ms(t));
    }
    return median(times);
}

// Returns the first column of the last row, which for a COUNT is its only row; 0 when no row comes
// and -1 when the statement does not compile.
long rawCount(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::printf("raw error: %s\n", sqlite3_errmsg(db));
        return -1;
    }
    long n = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    // The program's create path reports to its progress log, which needs the application object.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString layerPath = dir.path() + QStringLiteral("/layer.mdb");
    const QString rawPath = dir.path() + QStringLiteral("/raw.mdb");
    // Built before any clock starts, so making the texts is charged to neither side.
    const std::vector<Person> persons = makePersons();
    std::printf("Database layer benchmark, %d persons (inserts: best of 3 rounds, others: median of 5 to 7 "
                "runs; raw SQLite peers in the same run; load average %s)\n",
                kPersons, qPrintable(bench::loadAverage()));
    std::printf("both sides: copies of one file made from %s, rollback journal, synchronous = FULL (an fsync "
                "at each commit on both)\n\n",
                qPrintable(bench::definitionFile()));

    // --- 1. 100,000 AddNew/Update in one transaction against raw prepared inserts ---
    // Rounds alternate between the two into fresh copies of an empty file; the best round of each
    // counts, as the file system's own stalls only ever add time.
    const QString emptyPath = dir.path() + QStringLiteral("/empty.mdb");
    // The empty file as the program makes it; both sides start from copies of it.
    if (!bench::createProgramDatabase(emptyPath)) return 1;
    // The handles are released before the first copy, so that the file is not copied while this
    // program still has it open.
    globalDatabase->Close();
    globalDatabase.reset();
    mandantDatabase.reset();
    auto layerRun = [&] {
        // QFile::copy refuses to replace an existing file, so the last round's database has to go
        // first; otherwise the same keys would be inserted into a filled table.
        QFile::remove(layerPath);
        QFile::copy(emptyPath, layerPath);
        auto db = dao::jetWorkspace.OpenDatabase(layerPath);
        QElapsedTimer t;
        t.start();
        auto rs = db->OpenRecordset(QStringLiteral("PERSONEN"), dao::dbOpenDynaset, dao::dbAppendOnly);
        // One transaction leaves one commit to sync. A commit for each person would measure the
        // disk instead of the layer.
        dao::jetWorkspace.BeginTrans();
        int key = 1;
        for (const Person& p : persons) {
            rs->AddNew();
            rs->setValue(QStringLiteral("KEY"), key++);
            rs->setValue(QStringLiteral("SUCHCODE"), p.suchcode);
            rs->setValue(QStringLiteral("NAME"), p.name);
            rs->setValue(QStringLiteral("VORNAME"), p.vorname);
            rs->setValue(QStringLiteral("STRASSE"), p.strasse);
            rs->setValue(QStringLiteral("PLZ"), p.plz);
            rs->setValue(QStringLiteral("WOHNORT"), p.ort);
            rs->setValue(QStringLiteral("GESCHLECHT"), p.geschlecht);
            rs->setValue(QStringLiteral("GEBURTSTAG"), Variant::fromDate(p.geburtstag));
            rs->setValue(QStringLiteral("VKEY"), p.vkey);
            rs->setValue(QStringLiteral("MKEY"), p.mkey);
            rs->setValue(QStringLiteral("KIVRAUM"), p.kivraum);
            rs->setValue(QStringLiteral("NOTIZ"), p.notiz);
            rs->Update();
        }
        dao::jetWorkspace.CommitTrans();
        // Read after the commit, so its fsync counts, and before closing, which does not. rawRun
        // draws the same borders.
        const double elapsed = ms(t);
        db->Close();
        return elapsed;
    };
    auto rawRun = [&] {
        QFile::remove(rawPath);
        QFile::copy(emptyPath, rawPath);
        sqlite3* raw = openRaw(rawPath);
        QElapsedTimer t;
        t.start();
        // IMMEDIATE takes the write lock here rather than at the first insert.
        sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, kInsert, -1, &s, nullptr);
        int key = 1;
        for (const Person& p : persons) {
            sqlite3_bind_int(s, 1, key++);
            bindText(s, 2, p.suchcode);
            bindText(s, 3, p.name);
            bindText(s, 4, p.vorname);
            bindText(s, 5, p.strasse);
            bindText(s, 6, p.plz);
            bindText(s, 7, p.ort);
            bindText(s, 8, p.geschlecht);
            sqlite3_bind_double(s, 9, p.geburtstag);
            sqlite3_bind_int(s, 10, p.vkey);
            sqlite3_bind_int(s, 11, p.mkey);
            // Jet stores true as -1, so the raw row follows that convention.
            sqlite3_bind_int(s, 12, p.kivraum ? -1 : 0);
            bindText(s, 13, p.notiz);
            if (sqlite3_step(s) != SQLITE_DONE) std::printf("raw insert failed: %s\n", sqlite3_errmsg(raw));
            // A stepped statement must be reset before it accepts new values. Old bindings survive
            // the reset, but all 13 are set again for the next person.
            sqlite3_reset(s);
        }
        // Finalized before the connection closes, since sqlite3_close refuses while a statement is
        // still open.
        sqlite3_finalize(s);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        const double elapsed = ms(t);
        sqlite3_close(raw);
        return elapsed;
    };
    std::vector<double> layerTimes, rawTimes;
    for (int round = 0; round < 3; ++round) {
        // The layer goes first in rounds 0 and 2, the raw side in round 1, so neither has the same
        // place in each round.
        if (round % 2 == 0) {
            layerTimes.push_back(layerRun());
            rawTimes.push_back(rawRun());
        } else {
            rawTimes.push_back(rawRun());
            layerTimes.push_back(layerRun());
        }
    }
    const double layerInsert = *std::min_element(layerTimes.begin(), layerTimes.end());
    const double rawInsert = *std::min_element(rawTimes.begin(), rawTimes.end());
    std::printf("%d AddNew/Update in one transaction:   %8.1f ms   raw prepared INSERTs of the same %d rows: "
                "%8.1f ms   ratio %.2fx (target <= 2x)\n",
                kPersons, layerInsert, kPersons, rawInsert, layerInsert / rawInsert);
    auto db = dao::jetWorkspace.OpenDatabase(layerPath);
    sqlite3* raw = openRaw(rawPath);

    // --- 2. Sorted dynaset: open and read the first 50 rows; memory before reading rows ---
    const QString sorted = QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME");
    // Reads every field, so that the cost of fetching values is in the time and not only that of
    // moving. A shorter result ends the loop early.
    auto readFirst50 = [](const dao::RecordsetPtr& rs) {
        const int n = rs->FieldCount();
        for (int row = 0; row < 50 && !rs->isEOF(); ++row, rs->MoveNext())
            for (int f = 0; f < n; ++f)
                (void)rs->Fields(f).Value();
    };
    { auto warm = db->OpenRecordset(sorted); } // the page cache fills once, as in the program
    // The recordset is a temporary that lives until the call ends, so releasing it is part of each
    // run.
    const double layerOpen = timed(7, [&] { readFirst50(db->OpenRecordset(sorted)); });
    const double rawOpen = timed(7, [&] {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "SELECT * FROM PERSONEN ORDER BY NAME", -1, &s, nullptr);
        for (int row = 0; row < 50 && sqlite3_step(s) == SQLITE_ROW; ++row)
            for (int f = 0; f < sqlite3_column_count(s); ++f)
                (void)sqlite3_column_text(s, f);
        sqlite3_finalize(s);
    });
    // The layer's own heap: everything allocated minus what SQLite itself holds (its page cache).
    auto layerHeap = [] { return double(mallinfo2().uordblks) - double(sqlite3_memory_used()); };
    // Both readings enclose nothing but the opening of held, which stays alive across the second
    // one. Growth of 1,600,000 bytes over 100,000 persons would give 16.0 bytes a row, just on the
    // target.
    const double before = layerHeap();
    auto held = db->OpenRecordset(sorted);
    const double after = layerHeap();
    const double perRow = (after - before) / kPersons;
    std::printf("dynaset \"%s\", open + first 50 rows: %6.2f ms (target <= 20 ms)   raw prepare + 50 rows: "
                "%6.3f ms\n",
                qPrintable(sorted), layerOpen, rawOpen);
    std::printf("layer memory after open, before reading rows: %.1f bytes per row (target <= 16)\n", perRow);
    // Going to the end makes the dynaset collect its remaining keys, and only then is RecordCount
    // the full number. The growth is still taken from before, so it includes what the opening
    // cost.
    held->MoveLast();
    std::printf("  with every key read (MoveLast, %d rows): %.1f bytes per row\n", held->RecordCount(),
                (layerHeap() - before) / held->RecordCount());
    held.reset();

    // --- 3. Jet LIKE 'Mü*' against SQLite's own LIKE 'Mü%' ---
    long layerMatches = 0;
    const double layerLike = timed(5, [&] {
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT COUNT(*) AS N FROM PERSONEN WHERE NAME LIKE 'Mü*'"), dao::dbOpenSnapshot);
        // Each run stores the same count again. It is printed beside SQLite's, so a difference in
        // what the two patterns match shows up next to the times.
        layerMatches = rs->value(QStringLiteral("N")).toLong();
    });
    long rawMatches = 0;
    const double rawLike =
        timed(5, [&] { rawMatches = rawCount(raw, "SELECT COUNT(*) FROM PERSONEN WHERE NAME LIKE 'Mü%'"); });
    std::printf(
        "Jet LIKE 'Mü*' over %d names: %6.2f ms (%ld rows)   SQLite LIKE 'Mü%%': %6.2f ms (%ld rows)   "
        "ratio %.2fx\n",
        kPersons, layerLike, layerMatches, rawLike, rawMatches, layerLike / rawLike);

    // --- 4. Sorting through the German collation against BINARY (no index on VORNAME) ---
    const double germanSort = timed(5, [&] {
        // With 25 first names among all persons, ties are frequent and STRASSE has to be compared
        // too, so the collation runs on both columns.
        readFirst50(db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY VORNAME, STRASSE")));
    });
    const double binarySort = timed(5, [&] {
        // COLLATE BINARY overrides the collation the columns name and compares plain bytes. The
        // path through the layer is the same, so the ratio shows the price of the German
        // comparison.
        readFirst50(db->OpenRecordset(QStringLiteral(
            "SELECT * FROM PERSONEN ORDER BY VORNAME COLLATE BINARY, STRASSE COLLATE BINARY")));
    });
    std::printf("sorted dynaset ORDER BY VORNAME, STRASSE (no index): GERMAN %6.2f ms   BINARY %6.2f ms   "
                "ratio %.2fx (target <= 3x)\n",
                germanSort, binarySort, germanSort / binarySort);
    const double rawBinarySort = timed(5, [&] {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT * FROM PERSONEN ORDER BY VORNAME COLLATE BINARY, STRASSE COLLATE BINARY",
                           -1, &s, nullptr);
        // The sort has to finish before the first row comes out, so stepping only 50 rows still
        // pays for sorting the whole table.
        for (int row = 0; row < 50 && sqlite3_step(s) == SQLITE_ROW; ++row)
            for (int f = 0; f < sqlite3_column_count(s); ++f)
                (void)sqlite3_column_text(s, f);
        sqlite3_finalize(s);
    });
    std::printf("  (raw SQLite, same statement with BINARY, first 50 rows: %6.2f ms)\n", rawBinarySort);

    sqlite3_close(raw);
    db->Close();
    return 0;
}

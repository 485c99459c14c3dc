#pragma once

// The list benchmarks' ground: how many persons (KIVRA_BENCH_PERSONS, 100,000 when unset), a
// database made by the program's own create path from its definition kivinit.def, the persons
// stored into it, and a raw sqlite3 connection to the same file for the peer figures. The peer
// compares text with the same German collation function the program registers, so it can use the
// file's indexes exactly as the program does.

#include "support/BenchDatabase.h"

#include "common/comAppFolder.h"
#include "common/comLocale.h"
#include "database/comDBMCreate.h"
#include "platform/dao/Dao.h"
#include "platform/dao/JetText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

namespace kivra::bench {

inline int personsFromEnvironment() {
    return personsToRun(100000);
}

// Settings and the program folder under root, as the program has them at start; call after the
// application object exists.
inline void prepareProgramEnvironment(const QString& root) {
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    installGermanEnvironment();
    const QString program = root + QStringLiteral("/program");
    QDir().mkpath(program);
    setProgramFolder(program);
}

// The database at path, made from the definition the build lays into the program folder.
inline dao::DatabasePtr openProgramDatabase(const QString& path) {
    const QString definition = definitionFile();
    if (!comDBMInternalCreateDatabase(definition, path)) {
        std::fprintf(stderr, "the database could not be made from %s\n", qPrintable(definition));
        return nullptr;
    }
    return dao::jetWorkspace.OpenDatabase(path);
}

inline const char* const kNames[] = {"Müller", "Meier",    "Schäfer", "Böhm",
                                     "Krüger", "Hoffmann", "Weber",   "Öztürk"};

// n persons: KEY 1..n, SUCHCODE the name in capitals with the key ("MÜLLER17"), NAME, VORNAME,
// LAND (DE, AT, CH or none), PLZ, WOHNORT, WEBNAME, GEBURTSTAG, KIVRAUM; one transaction, and the
// person counter as the program leaves it.
inline void fillPersons(const dao::DatabasePtr& db, int n) {
    const char* countries[] = {"DE", "AT", "CH", ""};
    std::mt19937 rng(4711);
    dao::jetWorkspace.BeginTrans();
    for (int k = 1; k <= n; ++k) {
        const QString name = QString::fromUtf8(kNames[rng() % std::size(kNames)]);
        const QString vorname = QStringLiteral("Vorname %1").arg(rng() % 97);
        const QString country = QString::fromLatin1(countries[rng() % std::size(countries)]);
        db->Execute(
            QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, VORNAME, LAND, PLZ, WOHNORT, "
                           "WEBNAME, GEBURTSTAG, KIVRAUM) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {Variant::fromLong(k), Variant(name.toUpper() + QString::number(k)), Variant(name),
             Variant(vorname), country.isEmpty() ? Variant::null() : Variant(country),
             Variant(QString::number(10000 + rng() % 89999)),
             Variant(QStringLiteral("Ort %1").arg(rng() % 500)), Variant(vorname),
             Variant::fromDate(2 + rng() % 45000), Variant(rng() % 10 == 0)},
            dao::dbFailOnError);
    }
    db->Execute(QStringLiteral("DELETE FROM NUMMERN WHERE KEYNAME = 'KEY'"));
    db->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('KEY', ") +
                QString::number(n) + QLatin1Char(')'));
    dao::jetWorkspace.CommitTrans();
}

// A list bench's ground in root: the program's environment and its data folder made from the
// definition, holding n persons; null after a line on stderr when the folder cannot be made.
inline dao::DatabasePtr makePersonsDatabase(const QString& root, int n) {
    prepareProgramEnvironment(root);
    dao::DatabasePtr db = openProgramDatabase(root + QStringLiteral("/kivra.mdb"));
    if (db) fillPersons(db, n);
    return db;
}

// The peer's connection: sqlite3 alone, read-only, with the collation function the file's text
// columns name. No program layer (no translation, authorizer, recordset or keyset) is in between.
inline sqlite3* openRawPeer(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_collation(
        db, "GERMAN", SQLITE_UTF8, nullptr, [](void*, int na, const void* a, int nb, const void* b) {
            return dao::text::compareGermanUtf8(static_cast<const unsigned char*>(a), na,
                                                static_cast<const unsigned char*>(b), nb);
        });
    return db;
}

// sqlite3 alone counts the persons under where ("" for all) and reads the first rows of the list
// in order, every column and the country with the postal code; the middle time of runs, in ms.
inline double rawCountAndScreen(sqlite3* db, const QByteArray& where, const QByteArray& order, int rows,
                                long long& count, int runs = 5) {
    const QByteArray condition = where.isEmpty() ? QByteArray() : " WHERE " + where;
    const QByteArray countSql = "SELECT count(*) FROM PERSONEN" + condition;
    const QByteArray rowsSql = "SELECT *, LAND || '-' || PLZ AS _LANDPLZ FROM PERSONEN" + condition +
                               " ORDER BY " + order + " LIMIT " + QByteArray::number(rows);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, countSql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::printf("  peer failed: %s\n", sqlite3_errmsg(db));
            return -1;
        }
        if (sqlite3_step(st) == SQLITE_ROW) count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(db, rowsSql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::printf("  peer failed: %s\n", sqlite3_errmsg(db));
            return -1;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_text(st, c);
        sqlite3_finalize(st);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace kivra::bench

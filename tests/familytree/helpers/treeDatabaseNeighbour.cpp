// Another program on the same database file, for the tests of the tree pass: it holds the
// write lock for a while, or writes persons in many small transactions. It says "ready" on
// its standard output once it holds the lock or has written its first person.
//
//   treeDatabaseNeighbour FILE reserved MS    BEGIN IMMEDIATE, held for MS milliseconds
//   treeDatabaseNeighbour FILE exclusive MS   BEGIN EXCLUSIVE (readers wait too)
//   treeDatabaseNeighbour FILE write N        N transactions, each adding a person and renaming one

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
    return 1;
}

void ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return fail(db, "open");
    sqlite3_busy_timeout(db, 10000);
    const std::string mode = argv[2];
    const int n = std::atoi(argv[3]);
    if (mode == "reserved" || mode == "exclusive") {
        const char* begin = mode == "reserved" ? "BEGIN IMMEDIATE" : "BEGIN EXCLUSIVE";
        if (sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(db, begin);
        ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(n));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else if (mode == "write") {
        for (int i = 1; i <= n; ++i) {
            const std::string sql =
                "BEGIN IMMEDIATE; INSERT INTO PERSONEN (KEY, SUCHCODE, WEBNAME, VKEY, KIVRAUM) "
                "VALUES (" +
                std::to_string(900000 + i) + ", 'neu', 'Neu', " + std::to_string(1 + i % 50) +
                ", 0); UPDATE PERSONEN SET WEBNAME = 'Umbenannt' WHERE KEY = " + std::to_string(1 + i % 300) +
                "; COMMIT";
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                return fail(db, "write");
            }
            if (i == 1) ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        return 2;
    }
    sqlite3_close(db);
    return 0;
}

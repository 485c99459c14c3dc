// Who holds a database, asked while another process holds many locks on an unrelated file: the
// question on the database file itself, beside its peer from the same run, a read of the whole
// lock table (the kernel's list of every lock of every process).

#include "BenchDatabase.h"
#include "platform/dao/Database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kivra;

namespace {

constexpr int kLocks = 20000;
constexpr int kQuestions = 20;

// A child that holds kLocks separate locks on other (every second byte, so none merge) and a
// reader's lock on the database; its pid once it holds them, -1 when it could not.
pid_t holdLocks(const QString& other, const QString& database) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_NAME, "Halter");
        const int fd = ::open(QFile::encodeName(other).constData(), O_RDWR | O_CREAT, 0600);
        bool held = fd >= 0;
        for (int i = 0; held && i < kLocks; ++i) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 2 * i;
            lock.l_len = 1;
            held = ::fcntl(fd, F_SETLK, &lock) == 0;
        }
        sqlite3* db = nullptr;
        held = held && sqlite3_open(QFile::encodeName(database).constData(), &db) == SQLITE_OK &&
               sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS T (X); BEGIN; SELECT count(*) FROM T", nullptr,
                            nullptr, nullptr) == SQLITE_OK;
        const char c = held ? 'x' : '-';
        (void)!::write(ready[1], &c, 1);
        for (;;)
            pause();
    }
    char c = 0;
    const bool held = pid > 0 && read(ready[0], &c, 1) == 1 && c == 'x';
    ::close(ready[0]);
    ::close(ready[1]);
    return held ? pid : -1;
}

} // namespace

int main() {
    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("kivra.mdb"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(database).constData(), &db);
    sqlite3_exec(db, "CREATE TABLE T (X)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const pid_t holder = holdLocks(folder.filePath(QStringLiteral("andere.dat")), database);
    if (holder < 0) {
        std::fprintf(stderr, "bench_locks: the locks could not be taken\n");
        return 1;
    }
    QString named;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kQuestions; ++i)
        named = dao::lockHolder(database);
    const double asked = double(timer.nsecsElapsed()) / 1e6 / kQuestions;
    timer.restart();
    qsizetype lines = 0;
    for (int i = 0; i < kQuestions; ++i) {
        QFile table(QStringLiteral("/proc/locks"));
        if (table.open(QIODevice::ReadOnly)) lines = table.readAll().split('\n').size();
    }
    const double readWhole = double(timer.nsecsElapsed()) / 1e6 / kQuestions;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    std::printf("bench_locks: %d locks elsewhere (%lld lines in the lock table), load %s\n", kLocks,
                static_cast<long long>(lines), qPrintable(bench::loadAverage()));
    std::printf("  lockHolder on the database:          %8.3f ms  (%s)\n", asked, qPrintable(named));
    std::printf("  peer: the whole lock table read once: %8.3f ms\n", readWhole);
    return named.contains(QStringLiteral("'Halter'")) ? 0 : 1;
}

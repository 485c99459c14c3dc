// The pages of a whole database: a synthetic forest of persons, all marked for a page, in a
// database the program creates from its own definition (kivinit.def). For each size, in turn
// and as often as asked (each side best of the same number of runs):
//   - into a fresh folder: the pass without the log against the floor, plain open/write/close
//     of the same files and bytes into a fresh folder on as many threads as the pass writes with;
//   - over the pages of the pass before (what a user does who makes them again): the pass
//     without the log against plain O_TRUNC overwrites of the same files, once after no change
//     and once after the names of 1 % of the persons changed;
//   - the pass with its progress log (which writes each line to the general log as well, as in
//     the program) into a fresh folder, for the log's share.
// It prints the peak memory of each, and the load average beside every figure. Each size runs
// in a process of its own, so that its peak memory is its own.
//
//   bench_familytree                      20,000 and 100,000 persons, 3 runs
//   bench_familytree 20000 1000000 ...    the sizes given
//   KIVRA_BENCH_RUNS=5 bench_familytree   runs per side
//
// Not pinned to a core: the machine is shared, so the load average is printed beside.

#include "BenchDatabase.h"
#include "common/comAppFolder.h"
#include "common/comDatabaseHandles.h"
#include "common/comDesktop.h"
#include "common/comFolders.h"
#include "common/comLocale.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "database/comDBMCreate.h"
#include "database/comDBManagement.h"
#include "familytree/prgStammbaum.h"
#include "familytree/prgStammbaumSteps.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <random>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kivra;

namespace {

int kPersons = 20000;
int kRuns = 3;
constexpr double kTargetRatio = 1.5; // the pass without the log, at most this times the floor
// Over existing pages, against O_TRUNC overwrites of the same files: after no change, and after
// a change of 1 % of the persons' names (each stands on the pages of the families around him).
constexpr double kTargetRegeneration = 0.3;
constexpr double kTargetOnePercent = 0.5;
constexpr double kTargetLogShare = 0.05; // the log's share of the pass
// Flat in the persons: the growth beyond design per person for a larger size at most this times
// that of the smaller.
constexpr double kTargetGrowthRatio = 1.25;
const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// A forest: 100 ancestors, then every person in turn gets 0 to 6 children (by a father and a
// mother of the same generation) until the table holds kPersons.
void fillForest(const dao::DatabasePtr& db) {
    const char* firstNames[] = {"Jürgen", "Käthe",   "Ägidius", "Maria",  "Heinrich",  "Sophie", "Friedrich",
                                "Anna",   "Wilhelm", "Gisela",  "Ludwig", "Margarete", "Otto",   "Grete"};
    const char* books[] = {"Gen", "Ex", "Lev", "Num", "Dtn", "Jos", "Ri", "Rut", "1Sam", "Mt"};
    std::mt19937 rng(20240611);
    struct Person {
        int key;
        int generation;
        double birthday;
        bool female;
    };
    // Only what the forest's growth needs: the person's key, generation, birthday and sex.
    std::vector<Person> people;
    people.reserve(static_cast<size_t>(kPersons));
    std::vector<std::vector<int>> womenOfGeneration(64);
    for (int k = 1; k <= 100; ++k) {
        const bool female = k % 2 == 0;
        people.push_back({k, 0, dateSerial(1700, 1 + k % 12, 1 + k % 28), female});
        if (female) womenOfGeneration[0].push_back(k);
    }
    dao::WriteLock lock(db);
    auto addRow = [&](const Person& p, int father, int mother) {
        const QString name = QString::fromUtf8(firstNames[static_cast<size_t>(p.key) % 14]);
        const std::array<Variant, 10> r{
            {Variant::fromLong(p.key), Variant(name + QString::number(p.key)), Variant(name),
             Variant(p.female ? "W" : "M"), Variant::fromDate(p.birthday),
             father ? Variant::fromLong(father) : Variant::null(),
             mother ? Variant::fromLong(mother) : Variant::null(),
             Variant(QString::fromLatin1(books[static_cast<size_t>(p.key) % 10]) + QStringLiteral(" ") +
                     QString::number(1 + p.key % 50) + QStringLiteral(".") + QString::number(1 + p.key % 30)),
             Variant(true), Variant::null()}};
        db->Execute(QStringLiteral(
                        "INSERT INTO PERSONEN (KEY, SUCHCODE, WEBNAME, GESCHLECHT, GEBURTSTAG, VKEY, MKEY, "
                        "QUELLE, KIVRAUM, KIVRATIEFE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    dao::Params(r.begin(), r.end()), dao::dbFailOnError);
    };
    for (const Person& p : people)
        addRow(p, 0, 0);
    for (size_t i = 0; i < people.size() && static_cast<int>(people.size()) < kPersons; ++i) {
        const Person parent = people[i];
        if (parent.female) continue;
        const int children = static_cast<int>(rng() % 7);
        const auto& women = womenOfGeneration[static_cast<size_t>(parent.generation)];
        const int mother = women.empty() ? 0 : women[rng() % women.size()];
        for (int c = 0; c < children && static_cast<int>(people.size()) < kPersons; ++c) {
            Person child{static_cast<int>(people.size()) + 1, parent.generation + 1,
                         parent.birthday + 7300 + static_cast<double>(rng() % 7300), rng() % 2 == 0};
            people.push_back(child);
            if (child.female) womenOfGeneration[static_cast<size_t>(child.generation)].push_back(child.key);
            addRow(child, parent.key, mother);
        }
    }
    lock.commit();
}

// A figure of /proc/self/status in MB ("VmHWM:" the peak, "VmRSS:" the present).
double statusMegabytes(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ')[0].toDouble() /
                   1024.0;
    return 0;
}

// The resident megabytes of the process by where they lie: the main thread's heap, the other
// threads' arenas (the C library aligns each to 64 MB), other rooms without a file (rooms of
// their own, the C library's large allocations, stacks), and files.
std::array<double, 4> residentByKind() {
    std::array<double, 4> mb{};
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return mb;
    char line[512];
    int kind = 3;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long start = 0, end = 0;
        char perms[8] = {};
        char name[256] = {};
        unsigned long long offset = 0, inode = 0;
        char dev[16] = {};
        if (std::sscanf(line, "%llx-%llx %7s %llx %15s %llu %255[^\n]", &start, &end, perms, &offset, dev,
                        &inode, name) >= 6 &&
            std::strchr(line, '-') < std::strchr(line, ' ')) {
            const char* n = name;
            while (*n == ' ')
                ++n;
            if (std::strcmp(n, "[heap]") == 0)
                kind = 0;
            else if (*n == 0 && (start & ((64ull << 20) - 1)) == 0)
                kind = 1;
            else if (*n == 0)
                kind = 2;
            else
                kind = 3;
            continue;
        }
        unsigned long long kb = 0;
        if (std::sscanf(line, "Rss: %llu kB", &kb) == 1)
            mb[static_cast<size_t>(kind)] += static_cast<double>(kb) / 1024.0;
    }
    std::fclose(f);
    return mb;
}

// The peak starts again from the present size, so that a pass's peak is its own.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// A fresh base folder for a pass, so every pass and the floor create their files anew.
QString freshBase(const QString& root, const char* name) {
    const QString folder = root + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(folder);
    baseFolder = folder;
    return folder;
}

// CPU seconds of the calling thread (the pass runs on it) and of the whole process: read beside
// the wall clock on a shared machine, they tell whether the pass's own thread or the threads
// beside it are the limit, whatever else the machine runs.
double cpuSeconds(clockid_t which) {
    timespec t{};
    clock_gettime(which, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The threads the pass writes its pages with.
int writerThreads() {
    return std::clamp(QThread::idealThreadCount() - 1, 1, 8);
}

// The floor: the same bytes into the same number of new files with plain system calls, no
// fsync (the pass does none either), on as many threads as the pass writes with. The pages are
// read in slices, untimed, so that a million pages need not stand in memory at once. digest:
// of the pages' names and bytes, so that runs of two versions show the same pages.
// How the floor writes: new files into a fresh folder, plain O_TRUNC overwrites of the files
// there, or the safe way over them with nothing of the pass around it (a temporary beside the
// file, its write-out started, the old file held open across the rename, as the pass replaces a
// page), which shows the price of never leaving half a page apart from the pass's own.
enum class FloorWay { Fresh, Overwrite, SafeOverwrite };

double floorSeconds(const QString& pages, const QString& target, qint64* bytes, qint64* files,
                    QByteArray* digest, double* cpu, FloorWay way = FloorWay::Fresh) {
    const bool overwrite = way != FloorWay::Fresh;
    const QDir dir(pages);
    const QStringList names = dir.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Fresh: a new folder; overwrite: the files stand there from the run before.
    if (!overwrite) QDir(target).removeRecursively();
    QDir().mkpath(target);
    const int threads = writerThreads();
    constexpr qsizetype kSlice = 20000;
    double seconds = 0;
    ::sync(); // as before each pass
    for (qsizetype from = 0; from < names.size(); from += kSlice) {
        std::vector<std::pair<QByteArray, QByteArray>> contents;
        for (qsizetype i = from; i < std::min(names.size(), from + kSlice); ++i) {
            QFile f(dir.filePath(names[i]));
            if (!f.open(QIODevice::ReadOnly)) continue;
            contents.emplace_back(QFile::encodeName(target + QLatin1Char('/') + names[i]), f.readAll());
            *bytes += contents.back().second.size();
            hash.addData(names[i].toUtf8() + '\n');
            hash.addData(contents.back().second);
        }
        *files += static_cast<qint64>(contents.size());
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&, t] {
                for (size_t i = static_cast<size_t>(t); i < contents.size();
                     i += static_cast<size_t>(threads)) {
                    const auto& [name, data] = contents[i];
                    if (way == FloorWay::SafeOverwrite) {
                        // The same calls for each file as the pass makes for a page: the
                        // temporary locked and its name checked (a cleanup of leftovers relies on
                        // the lock), the old file's rights looked at.
                        const QByteArray temporary = name + ".floor-tmp";
                        const int fd = ::open(temporary.constData(),
                                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                        if (fd < 0) continue;
                        struct stat st {};
                        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) std::printf("  no lock\n");
                        if (::write(fd, data.constData(), static_cast<size_t>(data.size())) != data.size())
                            std::printf("  short write\n");
                        const int held = ::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
                        if (held >= 0) ::fstat(held, &st);
                        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                        if (::rename(temporary.constData(), name.constData()) != 0)
                            std::printf("  rename failed\n");
                        if (held >= 0) ::close(held);
                        ::close(fd);
                        continue;
                    }
                    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    if (fd < 0) continue;
                    if (::write(fd, data.constData(), static_cast<size_t>(data.size())) != data.size())
                        std::printf("  short write\n");
                    ::close(fd);
                }
            });
        for (std::thread& w : writers)
            w.join();
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        *cpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    }
    *digest = hash.result().toHex().left(16);
    return seconds;
}

// Counted from the folder's listing as it comes: a sorted list of a million names would be the
// bench's own peak, not the pass's.
qsizetype pageCount(const QString& base) {
    DIR* dir = ::opendir(QFile::encodeName(base + QStringLiteral("/Stammbaum")).constData());
    if (!dir) return 0;
    qsizetype count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (entry->d_name[0] != '.' && length > 4 && std::strcmp(entry->d_name + length - 4, ".htm") == 0)
            ++count;
    }
    ::closedir(dir);
    return count;
}

// One pass and what it cost.
struct Pass {
    double seconds = 0;
    double passCpu = 0;   // the pass's own thread on a CPU
    double othersCpu = 0; // the threads beside it (shaping and writing the pages)
    double recordCpu = 0; // the pass's thread reading the records of the persons on the pages
    qint64 recordsAsked = 0, recordsRead = 0;
    double peakGrowth = 0; // MB above the size before the pass
    double logBytes = 0;   // the log's lines in its store
    double familyBytes = 0;
    double heldRecordBytes = 0;
    double listedBytes = 0; // the pages the folder listed, with what was looked at ahead of each
    qsizetype pages = 0;
    qint64 pagesWritten = 0, pagesLeft = 0;
};

qint64 passEnded = 0;
double logBytesAtEnd = 0;

Pass runPass(const QString& root, const char* name, bool withLog, QElapsedTimer& clock, bool fresh = true) {
    Pass pass;
    if (fresh) QDir(root + QLatin1Char('/') + QLatin1String(name)).removeRecursively();
    const QString base = freshBase(root, name);
    passEnded = 0;
    logBytesAtEnd = 0;
    // What earlier passes freed goes back to the system, so that it does not hide this pass's
    // growth.
    malloc_trim(0);
    // The files of earlier passes reach the disk first, so that no pass pays for another's.
    ::sync();
    resetPeak();
    const double before = statusMegabytes("VmRSS:");
    const double threadBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    clock.restart();
    if (withLog) {
        makeAllTrees();
        pass.seconds = static_cast<double>(passEnded ? passEnded : clock.nsecsElapsed()) / 1e9;
        pass.logBytes = logBytesAtEnd;
    } else {
        const TreePass result = writeAllTreePages({});
        pass.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        pass.familyBytes = static_cast<double>(result.familyBytes);
        pass.heldRecordBytes = static_cast<double>(result.heldRecordBytes);
        pass.listedBytes = static_cast<double>(result.listedBytes);
        pass.recordCpu = result.recordSeconds;
        pass.recordsAsked = result.recordsAsked;
        pass.recordsRead = result.recordsRead;
        pass.pagesWritten = result.pagesWritten;
        pass.pagesLeft = result.pagesLeft;
    }
    pass.passCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
    pass.othersCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - pass.passCpu;
    pass.peakGrowth = statusMegabytes("VmHWM:") - before;
    pass.pages = pageCount(base);
    return pass;
}

// The other side of the pass's record read: the engine alone, on a connection of its own,
// reading the same number of records in statements of as many keys as the pass's, every
// column as text. CPU seconds of this thread.
double rawRecordSeconds(const QString& path, qint64 records) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 0;
    constexpr int kPlaces = 256;
    QByteArray sql =
        "SELECT KEY, SUCHCODE, WEBNAME, GESCHLECHT, QUELLE, KIVRAUM FROM PERSONEN WHERE KEY IN (?";
    for (int i = 1; i < kPlaces; ++i)
        sql += ", ?";
    sql += ")";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    // The keys in the scattered order a pass asks for them.
    std::vector<int> keys(static_cast<size_t>(records));
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = static_cast<int>(i % static_cast<size_t>(kPersons)) + 1;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    size_t bytes = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t from = 0; from < keys.size(); from += kPlaces) {
        std::vector<int> batch(keys.begin() + static_cast<std::ptrdiff_t>(from),
                               keys.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(keys.size(), from + kPlaces)));
        std::sort(batch.begin(), batch.end());
        for (int i = 0; i < kPlaces; ++i)
            sqlite3_bind_int(st, i + 1, batch[std::min(static_cast<size_t>(i), batch.size() - 1)]);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 6; ++c)
                if (const unsigned char* t = sqlite3_column_text(st, c))
                    bytes += std::strlen(reinterpret_cast<const char*>(t));
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return bytes > 0 ? seconds : 0;
}

// The names of 1 % of the persons changed, a different 1 % in each run, as a user's day of
// corrections would: each stands on the pages of the families around him.
void changeOnePercent(int run) {
    dao::WriteLock lock(mandantDatabase);
    for (int key = 1 + run % 100; key <= kPersons; key += 100)
        mandantDatabase->Execute(
            QStringLiteral("UPDATE PERSONEN SET WEBNAME = ? WHERE KEY = ?"),
            dao::Params{Variant(QStringLiteral("Geändert%1-%2").arg(key).arg(run)), Variant::fromLong(key)},
            dao::dbFailOnError);
    lock.commit();
}

void removeFolder(const QString& root, const char* name) {
    // The bench's own folder in its own temporary directory.
    QDir(root + QLatin1Char('/') + QLatin1String(name)).removeRecursively();
}

int runSize(int argc, char** argv) {
    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (root.path() + QStringLiteral("/state")).toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    installGermanEnvironment();
    const QString program = root.path() + QStringLiteral("/program");
    QDir().mkpath(program);
    setProgramFolder(program);
    QDir::setCurrent(program);
    // The first page is handed to the desktop at the end of the pass; headless, nobody looks.
    setPropertyBool(QStringLiteral("InternalBrowser"), false);
    setDesktopOpener([](const QUrl&) { return true; });
    // The progress log writes each line to the general log too, as in the program.
    generalLog = new comLogFile();
    generalLog->startFresh(program + QStringLiteral("/kivra.log"));

    std::printf("familytree: %d persons, all marked for a page (load average %s)\n", kPersons,
                qPrintable(loadAverage()));
    std::printf("  written to %s\n", qPrintable(bench::describeFileSystem(root.path())));
    QElapsedTimer clock;
    clock.start();
    const QString path = root.path() + QStringLiteral("/kivra.mdb");
    if (!comDBMInternalCreateDatabase(QStringLiteral(KIVRA_PROGRAM_DIR "/kivinit.def"), path) ||
        comDBMOpenDatabase(mandantDatabase, path, false) != QLatin1String("opened")) {
        std::fprintf(stderr, "bench_familytree: no database\n");
        return 1;
    }
    globalDatabase = mandantDatabase;
    fillForest(mandantDatabase);
    std::printf(
        "  database from kivinit.def (PERSONEN with its indexes on KEY, VKEY, MKEY) filled in %.2f s\n",
        static_cast<double>(clock.elapsed()) / 1000.0);

    // The families' read alone, before any pass: the part of a pass's peak that comes before its
    // first page. KIVRA_BENCH_ONLY=families stops after it.
    {
        malloc_trim(0);
        resetPeak();
        const double before = statusMegabytes("VmRSS:");
        size_t kept = 0;
        {
            const TreeReader reader(loadTreeSettings());
            dao::ReadTransaction reads(mandantDatabase);
            kept = reader.readFamilies({}).bytes();
        }
        const double peak = statusMegabytes("VmHWM:") - before;
        const double keptMb = static_cast<double>(kept) / (1024.0 * 1024.0);
        std::printf("  the families' read alone: peak %.1f MB above the start, the index it keeps %.1f MB, "
                    "above it %.1f MB (%.1f bytes a person)\n",
                    peak, keptMb, peak - keptMb, (peak - keptMb) * 1024.0 * 1024.0 / kPersons);
        if (qEnvironmentVariable("KIVRA_BENCH_ONLY") == QLatin1String("families")) return 0;
    }
    // KIVRA_BENCH_ONLY=memory: one pass without the log into a fresh folder, for its memory.
    if (qEnvironmentVariable("KIVRA_BENCH_ONLY") == QLatin1String("memory")) {
        // The size of the process through the pass, looked at every 20 ms: where the peak lies
        // (the families' read at the start, the records held at the end) tells what makes it.
        std::vector<std::pair<double, double>> sizes; // seconds into the pass, MB
        std::atomic<bool> passing{true};
        QElapsedTimer since;
        since.start();
        // Measured from where the pass starts (what the families' read alone freed given back,
        // as the pass does before it), so that the sizes read against its peak.
        malloc_trim(0);
        const double start = statusMegabytes("VmRSS:");
        const std::array<double, 4> kindsAtStart = residentByKind();
        std::array<double, 4> kindsAtTop{};
        double topSoFar = -1e9;
        std::thread watch([&] {
            while (passing.load()) {
                sizes.emplace_back(static_cast<double>(since.nsecsElapsed()) / 1e9,
                                   statusMegabytes("VmRSS:") - start);
                if (sizes.back().second > topSoFar) {
                    topSoFar = sizes.back().second;
                    kindsAtTop = residentByKind();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const Pass p = runPass(root.path(), "without", false, clock);
        passing = false;
        watch.join();
        if (!sizes.empty()) {
            const auto top = std::max_element(
                sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            std::printf("  its size above the start through the pass: largest %.1f MB at %.0f%% of it;",
                        top->second, 100.0 * top->first / sizes.back().first);
            for (const int tenth : {1, 3, 5, 7, 9, 10}) {
                const size_t at = std::min(sizes.size() - 1, sizes.size() * static_cast<size_t>(tenth) / 10);
                std::printf(" %d%%: %.1f MB", tenth * 10, sizes[at].second);
            }
            std::printf("\n");
            std::printf("  at its largest, above the start: the main heap %.1f MB, the other threads' arenas "
                        "%.1f MB, "
                        "rooms without a file %.1f MB, files %.1f MB\n",
                        kindsAtTop[0] - kindsAtStart[0], kindsAtTop[1] - kindsAtStart[1],
                        kindsAtTop[2] - kindsAtStart[2], kindsAtTop[3] - kindsAtStart[3]);
        }
        const double familyMb = p.familyBytes / (1024.0 * 1024.0);
        const double heldMb = p.heldRecordBytes / (1024.0 * 1024.0);
        std::printf("  one pass without the log: %lld pages, peak %.1f MB above the start, the families' "
                    "numbers %.1f MB, the cell records held %.1f MB, beyond design %.1f MB\n",
                    static_cast<long long>(p.pages), p.peakGrowth, familyMb, heldMb,
                    p.peakGrowth - familyMb - heldMb);
        return 0;
    }

    // KIVRA_BENCH_ONLY=over or =safe: the pages made once, then only the pass over them
    // (over) or only the safe overwrites of them without the pass (safe), as many runs as asked:
    // each side on its own for a profiler or a count of system calls.
    if (const QString only = qEnvironmentVariable("KIVRA_BENCH_ONLY");
        only == QLatin1String("over") || only == QLatin1String("safe")) {
        runPass(root.path(), "without", false, clock);
        const QString pagesFolder = root.path() + QStringLiteral("/without/Stammbaum");
        qint64 bytes = 0, files = 0;
        QByteArray digest;
        double cpu = 0;
        const QString floorFolder = root.path() + QStringLiteral("/floor");
        if (only == QLatin1String("safe"))
            floorSeconds(pagesFolder, floorFolder, &bytes, &files, &digest, &cpu);
        for (int run = 0; run < kRuns; ++run) {
            if (only == QLatin1String("over")) {
                const Pass r = runPass(root.path(), "without", false, clock, false);
                std::printf("  run %d: pass without the log, over its pages: %lld pages in %.2f s; on a CPU: "
                            "the pass's thread %.2f s, the threads beside it %.2f s (load %s)\n",
                            run + 1, static_cast<long long>(r.pages), r.seconds, r.passCpu, r.othersCpu,
                            qPrintable(loadAverage()));
            } else {
                cpu = 0;
                const double s = floorSeconds(pagesFolder, floorFolder, &bytes, &files, &digest, &cpu,
                                              FloorWay::SafeOverwrite);
                std::printf(
                    "  run %d: safe overwrites (no pass) %.2f s, their threads on a CPU %.2f s (load %s)\n",
                    run + 1, s, cpu, qPrintable(loadAverage()));
            }
        }
        return 0;
    }

    // The user closes the log as soon as the pass has ended.
    setWindowCloser([&](QWidget*) {
        passEnded = clock.nsecsElapsed();
        if (comProgressLoggerForm* form = comProgressLoggerWindow())
            logBytesAtEnd = static_cast<double>(form->listProgress->storedBytes());
    });
    auto pageLine = [](const char* what, const Pass& p) {
        std::printf("  %-34s %8lld pages in %7.2f s, %.3f ms a page; peak %6.1f MB above the start\n", what,
                    static_cast<long long>(p.pages), p.seconds,
                    p.seconds * 1000.0 / static_cast<double>(std::max<qsizetype>(p.pages, 1)), p.peakGrowth);
        // The records' share is handed back by the pass without the log only.
        const QByteArray records =
            p.recordsAsked > 0
                ? QStringLiteral(" (reading the cells' records %1 s)").arg(p.recordCpu, 0, 'f', 2).toUtf8()
                : QByteArray();
        std::printf("  %-34s on a CPU: the pass's thread %.2f s%s, the threads beside it %.2f s\n", "",
                    p.passCpu, records.constData(), p.othersCpu);
    };
    // Each pass is printed as it ends: a large size runs for a long time. The sides of each
    // ratio run in turn, each best of the same number of runs.
    const Pass first = runPass(root.path(), "withlog", true, clock);
    pageLine("pass with the log (warm-up):", first);
    const QString pagesFolder = root.path() + QStringLiteral("/pages");
    QDir(pagesFolder).removeRecursively();
    QDir().rename(root.path() + QStringLiteral("/withlog/Stammbaum"), pagesFolder);
    removeFolder(root.path(), "withlog");
    qint64 bytes = 0, files = 0;
    QByteArray digest;
    auto best = [](double& b, double v) { b = b == 0 ? v : std::min(b, v); };
    double floor = 0, overwrite = 0, safeOverwrite = 0;
    Pass without, regenerate, onePercent, withLog;
    for (int run = 0; run < kRuns; ++run) {
        bytes = files = 0;
        double floorCpu = 0, overwriteCpu = 0;
        const double f = floorSeconds(pagesFolder, root.path() + QStringLiteral("/floor"), &bytes, &files,
                                      &digest, &floorCpu);
        std::printf("  run %d: floor into a fresh folder %7.2f s, its threads on a CPU %.2f s (load %s)\n",
                    run + 1, f, floorCpu, qPrintable(loadAverage()));
        best(floor, f);
        const Pass w = runPass(root.path(), "without", false, clock);
        pageLine("pass without the log, fresh folder:", w);
        if (without.seconds == 0 || w.seconds < without.seconds) without = w;
        qint64 b2 = 0, f2 = 0;
        QByteArray d2;
        const double o = floorSeconds(pagesFolder, root.path() + QStringLiteral("/floor"), &b2, &f2, &d2,
                                      &overwriteCpu, FloorWay::Overwrite);
        std::printf(
            "  run %d: O_TRUNC overwrites of those files %7.2f s, their threads on a CPU %.2f s (load %s)\n",
            run + 1, o, overwriteCpu, qPrintable(loadAverage()));
        best(overwrite, o);
        double safeCpu = 0;
        const double so = floorSeconds(pagesFolder, root.path() + QStringLiteral("/floor"), &b2, &f2, &d2,
                                       &safeCpu, FloorWay::SafeOverwrite);
        std::printf(
            "  run %d: safe overwrites of those files (temporary, hold, rename; no pass) %7.2f s, their "
            "threads on a CPU %.2f s (load %s)\n",
            run + 1, so, safeCpu, qPrintable(loadAverage()));
        best(safeOverwrite, so);
        const Pass r = runPass(root.path(), "without", false, clock, false);
        pageLine("pass without the log, over its pages:", r);
        std::printf("  %-34s %lld pages written, %lld left as they stood; the pages listed, with what was "
                    "looked at ahead of each, %.1f MB\n",
                    "", static_cast<long long>(r.pagesWritten), static_cast<long long>(r.pagesLeft),
                    r.listedBytes / (1024.0 * 1024.0));
        if (regenerate.seconds == 0 || r.seconds < regenerate.seconds) regenerate = r;
        changeOnePercent(run);
        const Pass c = runPass(root.path(), "without", false, clock, false);
        pageLine("the same after 1 % of names changed:", c);
        std::printf("  %-34s %lld pages written, %lld left as they stood\n", "",
                    static_cast<long long>(c.pagesWritten), static_cast<long long>(c.pagesLeft));
        if (onePercent.seconds == 0 || c.seconds < onePercent.seconds) onePercent = c;
        const Pass l = runPass(root.path(), "withlog", true, clock);
        pageLine("pass with the log, fresh folder:", l);
        if (withLog.seconds == 0 || l.seconds < withLog.seconds) withLog = l;
    }
    removeFolder(root.path(), "floor");
    removeFolder(root.path(), "without");
    removeFolder(root.path(), "withlog");
    const double share = (withLog.seconds - without.seconds) / withLog.seconds;
    const double ratio = without.seconds / floor;
    const double regenerationRatio = regenerate.seconds / overwrite;
    const double onePercentRatio = onePercent.seconds / overwrite;

    std::printf("  pages' digest %s; load average now %s\n", digest.constData(), qPrintable(loadAverage()));
    std::printf("  floor: plain open/write/close of the same %lld files, %.1f MB, no fsync (nor in the\n"
                "    pass), on %d threads as the pass writes with; each side best of %d runs, in turn\n",
                static_cast<long long>(files), static_cast<double>(bytes) / 1e6, writerThreads(), kRuns);
    const bool ratioMet = without.pages == kPersons && ratio <= kTargetRatio;
    std::printf(
        "  fresh folder: pass without the log / floor: %.2f s / %.2f s = %.2fx (target at most %.1fx): %s\n",
        without.seconds, floor, ratio, kTargetRatio, verdict(ratioMet));
    std::printf(
        "    its best run on a CPU: the pass's thread %.2f s of its %.2f s, the threads beside it %.2f s\n",
        without.passCpu, without.seconds, without.othersCpu);
    std::printf(
        "    the pass's thread reading the cells' records: %.2f s on a CPU; %lld records asked by the "
        "batches, %lld of them read from the database (each person's once), held in %.1f MB\n",
        without.recordCpu, static_cast<long long>(without.recordsAsked),
        static_cast<long long>(without.recordsRead), without.heldRecordBytes / (1024.0 * 1024.0));
    double raw = 0;
    for (int run = 0; run < kRuns; ++run)
        best(raw, rawRecordSeconds(path, without.recordsAsked));
    std::printf(
        "    the same number of records read by the engine alone (every column as text, %d keys a "
        "statement, its own connection, best of %d): %.2f s on a CPU; the pass's read / the engine's: "
        "%.2fx (target at most 2x): %s\n",
        256, kRuns, raw, without.recordCpu / raw, verdict(without.recordCpu <= 2 * raw));
    const bool regenerationMet = regenerate.pages == kPersons && regenerationRatio <= kTargetRegeneration;
    std::printf("  over existing pages, nothing changed: pass without the log / O_TRUNC overwrites: %.2f s / "
                "%.2f s = %.2fx (target at most %.1fx): %s\n",
                regenerate.seconds, overwrite, regenerationRatio, kTargetRegeneration,
                verdict(regenerationMet));
    const bool onePercentMet = onePercent.pages == kPersons && onePercentRatio <= kTargetOnePercent;
    std::printf(
        "  over existing pages, 1 %% of names changed (%lld pages written): pass / O_TRUNC overwrites: "
        "%.2f s / %.2f s = %.2fx (target at most %.1fx): %s\n",
        static_cast<long long>(onePercent.pagesWritten), onePercent.seconds, overwrite, onePercentRatio,
        kTargetOnePercent, verdict(onePercentMet));
    std::printf(
        "    the price of safety alone: safe overwrites (no pass) / O_TRUNC overwrites: %.2f s / %.2f s = "
        "%.2fx; the pass / safe overwrites: %.2fx\n",
        safeOverwrite, overwrite, safeOverwrite / overwrite, regenerate.seconds / safeOverwrite);
    std::printf("  with the log / floor: %.2f s / %.2f s = %.2fx\n", withLog.seconds, floor,
                withLog.seconds / floor);
    std::printf("  the log's share: (%.2f s - %.2f s) / %.2f s = %.1f%% (target at most %.0f%%): %s\n",
                withLog.seconds, without.seconds, withLog.seconds, 100.0 * share, 100.0 * kTargetLogShare,
                verdict(share <= kTargetLogShare));
    // What grows by design: the families' numbers and the persons' cell records, each read once
    // and held for the pass (in the pass), and the log's lines (with it).
    const double mb = 1024.0 * 1024.0;
    const double heldBytes = without.familyBytes + without.heldRecordBytes;
    const double beyondWithout = without.peakGrowth - heldBytes / mb;
    const double beyondWith = withLog.peakGrowth - heldBytes / mb - withLog.logBytes / mb;
    std::printf("  by design: the families' numbers %.1f MB (%.1f bytes a person), the cell records held "
                "%.1f MB (%.1f bytes a person), the log's lines %.1f MB (%.1f bytes a person)\n",
                without.familyBytes / mb, without.familyBytes / kPersons, without.heldRecordBytes / mb,
                without.heldRecordBytes / kPersons, withLog.logBytes / mb, withLog.logBytes / kPersons);
    std::printf("  beyond design: %.1f MB without the log, %.1f MB with it\n", beyondWithout, beyondWith);
    // For the parent process: the figures to compare across sizes.
    std::printf("@growth %d %.3f %.3f\n", kPersons, beyondWithout, beyondWith);

    bool ok =
        ratioMet && regenerationMet && onePercentMet && share <= kTargetLogShare && first.pages == kPersons;
    delete generalLog;
    generalLog = nullptr;
    mandantDatabase->Close();
    mandantDatabase.reset();
    globalDatabase.reset();
    std::printf("  %s\n", ok ? "targets met" : "TARGETS MISSED");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // "bench_familytree --one N": one size in this process.
    if (argc > 2 && std::strcmp(argv[1], "--one") == 0) {
        if (const int runs = qEnvironmentVariableIntValue("KIVRA_BENCH_RUNS"); runs > 0) kRuns = runs;
        kPersons = std::max(100, std::atoi(argv[2]));
        return runSize(argc, argv);
    }
    if (const int runs = qEnvironmentVariableIntValue("KIVRA_BENCH_RUNS"); runs > 0) kRuns = runs;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(100, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {20000, 100000};
    QCoreApplication app(argc, argv);
    // Each size in a process of its own, so that its peak memory is its own.
    std::vector<std::array<double, 3>> growth; // persons, beyond design without and with the log
    for (const int size : sizes) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        one.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(size)});
        one.waitForStarted(-1);
        for (;;) {
            const bool running = one.state() != QProcess::NotRunning;
            if (running) one.waitForReadyRead(1000);
            while (one.canReadLine() || (!running && one.bytesAvailable() > 0)) {
                const QByteArray line = one.readLine();
                if (line.startsWith("@growth ")) {
                    const QList<QByteArray> f = line.trimmed().split(' ');
                    growth.push_back({f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
                } else {
                    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
                }
            }
            if (!running) break;
        }
    }
    // Growth beyond design from one size to the next: flat when the larger size's growth is at
    // most 1.25 times the smaller's.
    for (size_t i = 1; i < growth.size(); ++i) {
        const auto& a = growth[i - 1];
        const auto& b = growth[i];
        for (const int log : {1, 2}) {
            // A growth the peak cannot show (what the pass gave back to the system before its
            // peak, read against a start that was larger) is no figure: said, never graded.
            if (a[log] < 0.1 || b[log] < 0.1) {
                std::printf("memory beyond design %s the log, %.0f -> %.0f persons: %.1f MB -> %.1f MB: not "
                            "measurable (at or below the noise of the peak), not graded\n",
                            log == 1 ? "without" : "with", a[0], b[0], a[log], b[log]);
                continue;
            }
            const double r = b[log] / a[log];
            std::printf("memory beyond design %s the log, %.0f -> %.0f persons: %.1f MB -> %.1f MB = %.2fx "
                        "(target at most %.2fx): %s\n",
                        log == 1 ? "without" : "with", a[0], b[0], a[log], b[log], r, kTargetGrowthRatio,
                        verdict(r <= kTargetGrowthRatio));
        }
    }
    return 0;
}

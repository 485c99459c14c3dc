// The pages of a whole database: a synthetic forest of persons, all marked for a page. One run
// prints, for 20,000 persons, the pass with its progress log (which writes each line to the
// general log as well, as in the program), the same pass without the log and once more with it,
// and the floor: plain open/write/close of the same files and bytes into a fresh folder. Then
// it runs itself again for 100,000 persons (pass and floor, peak memory of that process).
// Not pinned to a core: the machine is shared, so the load average is printed beside.

#include "common/comAppFolder.h"
#include "common/comDatabaseHandles.h"
#include "common/comDesktop.h"
#include "common/comFolders.h"
#include "common/comLocale.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "familytree/prgStammbaum.h"
#include "platform/dao/Dao.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

using namespace kivra;

namespace {

int kPersons = 20000;
constexpr double kTargetRatio = 2.0;     // the pass with the log, at most this times the floor
constexpr double kTargetLogShare = 0.05; // the log's share of the pass
// Flat in the persons: the pass's growth for 100,000 at most this times that for 20,000.
constexpr double kTargetGrowthRatio = 1.25;
const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

void createPersonTable(const dao::DatabasePtr& db) {
    dao::TableDef def = db->CreateTableDef(QStringLiteral("PERSONEN"));
    auto field = [&](const char* name, int type, int size = 0) {
        dao::Field f = def.CreateField(QString::fromLatin1(name), type, size);
        if (type == dao::dbText) f.setAllowZeroLength(true);
        def.AppendField(f);
    };
    field("KEY", dao::dbLong);
    field("SUCHCODE", dao::dbText, 50);
    field("WEBNAME", dao::dbText, 50);
    field("GESCHLECHT", dao::dbText, 1);
    field("GEBURTSTAG", dao::dbDate);
    field("VKEY", dao::dbLong);
    field("MKEY", dao::dbLong);
    field("QUELLE", dao::dbText, 50);
    field("KIVRAUM", dao::dbBoolean);
    field("KIVRATIEFE", dao::dbInteger);
    for (const char* name : {"KEY", "VKEY", "MKEY"}) {
        dao::Index index = def.CreateIndex(QString::fromLatin1(name));
        index.AppendField(QString::fromLatin1(name));
        if (QLatin1String(name) == QLatin1String("KEY")) index.setPrimary(true);
        def.AppendIndex(index);
    }
    db->AppendTableDef(def);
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
    std::vector<Person> people;
    std::vector<std::vector<int>> womenOfGeneration(64);
    for (int k = 1; k <= 100; ++k) {
        const bool female = k % 2 == 0;
        people.push_back({k, 0, dateSerial(1700, 1 + k % 12, 1 + k % 28), female});
        if (female) womenOfGeneration[0].push_back(k);
    }
    // Each row is inserted as it is made, so that the generation's memory is not the peak.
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

double peakMegabytes() {
    return statusMegabytes("VmHWM:");
}

// The peak starts again from the present size, so that the pass's peak is not the database
// generation's.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// A fresh base folder for a pass, so both passes and the floor create their files anew.
QString freshBase(const QString& root, const char* name) {
    const QString folder = root + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(folder);
    baseFolder = folder;
    return folder;
}

// The floor: the same bytes into the same number of new files with plain system calls. digest:
// of the pages' names and bytes, so that runs of two versions show the same pages.
double floorSeconds(const QString& pages, const QString& target, qint64* bytes, QByteArray* digest) {
    std::vector<std::pair<QByteArray, QByteArray>> contents;
    const QDir dir(pages);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : dir.entryList({QStringLiteral("*.htm")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        contents.emplace_back(QFile::encodeName(target + QLatin1Char('/') + name), f.readAll());
        *bytes += contents.back().second.size();
        hash.addData(name.toUtf8() + '\n');
        hash.addData(contents.back().second);
    }
    *digest = hash.result().toHex().left(16);
    QDir().mkpath(target);
    QElapsedTimer clock;
    clock.start();
    for (const auto& [name, data] : contents) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        if (::write(fd, data.constData(), static_cast<size_t>(data.size())) != data.size())
            std::printf("  short write\n");
        ::close(fd);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

qsizetype pageCount(const QString& base) {
    return QDir(base + QStringLiteral("/Stammbaum")).entryList({QStringLiteral("*.htm")}, QDir::Files).size();
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "bench_familytree N": one size only (the run for 100,000 is such a child).
    const bool child = argc > 1;
    if (child) kPersons = std::max(100, std::atoi(argv[1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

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
    QElapsedTimer clock;
    clock.start();
    mandantDatabase = dao::jetWorkspace.CreateDatabase(root.path() + QStringLiteral("/kivra.mdb"));
    globalDatabase = mandantDatabase;
    createPersonTable(mandantDatabase);
    fillForest(mandantDatabase);
    std::printf("  database generated in %.2f s\n", static_cast<double>(clock.elapsed()) / 1000.0);

    // The pass with the log: the user closes the log as soon as the pass has ended.
    const QString withLogBase = freshBase(root.path(), "withlog");
    qint64 passEnded = 0;
    setWindowCloser([&](QWidget*) { passEnded = clock.nsecsElapsed(); });
    resetPeak();
    const double before = statusMegabytes("VmRSS:");
    clock.restart();
    makeAllTrees();
    const double withLog = static_cast<double>(passEnded ? passEnded : clock.nsecsElapsed()) / 1e9;
    const double peak = peakMegabytes();
    const qsizetype pages = pageCount(withLogBase);

    qint64 bytes = 0;
    QByteArray digest;
    const double floor = floorSeconds(withLogBase + QStringLiteral("/Stammbaum"),
                                      root.path() + QStringLiteral("/floor"), &bytes, &digest);
    const double ratio = withLog / floor;
    std::printf("  pass with the log: %lld pages in %.2f s, %.3f ms a page (pages' digest %s)\n",
                static_cast<long long>(pages), withLog,
                withLog * 1000.0 / static_cast<double>(std::max<qsizetype>(pages, 1)), digest.constData());

    const bool ratioMet = pages == kPersons && ratio <= kTargetRatio;
    bool ok = ratioMet;
    const double growth = peak - before;
    if (!child) {
        const QString withoutLogBase = freshBase(root.path(), "withoutlog");
        clock.restart();
        const TreePass pass = writeAllTreePages({});
        const double withoutLog = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        // The log's share from a second pass with the log, after the pass without it: the first
        // pass also pays for what runs once (the first files of the folder, the threads, the
        // caches), which would count against the log.
        freshBase(root.path(), "withlog2");
        passEnded = 0;
        clock.restart();
        makeAllTrees();
        const double withLogAgain = static_cast<double>(passEnded ? passEnded : clock.nsecsElapsed()) / 1e9;
        const double share = (withLogAgain - withoutLog) / withLogAgain;
        std::printf("  pass without the log: %lld pages in %.2f s (%lld failed)\n",
                    static_cast<long long>(pageCount(withoutLogBase)), withoutLog,
                    static_cast<long long>(pass.failed.size()));
        std::printf("  pass with the log again, after it: %.2f s\n", withLogAgain);
        std::printf("  floor, plain open/write/close of the same %lld files (%.1f MB): %.2f s\n",
                    static_cast<long long>(pages), static_cast<double>(bytes) / 1e6, floor);
        std::printf("  pass / floor: %.2fx (target at most %.0fx): %s\n", ratio, kTargetRatio,
                    verdict(ratioMet));
        std::printf("  the log's share of the pass: %.1f%% (target at most %.0f%%): %s\n", 100.0 * share,
                    100.0 * kTargetLogShare, verdict(share <= kTargetLogShare));
        std::printf("  peak memory: %.1f MB, %.1f MB above the %.1f MB before the pass\n", peak, growth,
                    before);
        ok = ok && share <= kTargetLogShare;
    } else {
        std::printf("  floor: %.2f s for %.1f MB; pass / floor: %.2fx (target at most %.0fx): %s\n", floor,
                    static_cast<double>(bytes) / 1e6, ratio, kTargetRatio, verdict(ratioMet));
        std::printf("  peak memory: %.1f MB, %.1f MB above the %.1f MB before the pass\n", peak, growth,
                    before);
        if (argc > 2) {
            const double smaller = std::max(0.1, std::atof(argv[2]));
            const bool flat = growth <= kTargetGrowthRatio * smaller;
            std::printf("  growth for %d persons / growth for 20000: %.2fx (target at most %.2fx): %s\n",
                        kPersons, growth / smaller, kTargetGrowthRatio, verdict(flat));
            ok = ok && flat;
        }
    }

    delete generalLog;
    generalLog = nullptr;
    mandantDatabase->Close();
    mandantDatabase.reset();
    globalDatabase.reset();
    std::printf("  %s\n", ok ? "targets met" : "TARGETS MISSED");

    if (!child) {
        // The larger forest in a process of its own, so that its peak memory is its own.
        std::fflush(stdout);
        QProcess larger;
        larger.setProcessChannelMode(QProcess::ForwardedChannels);
        larger.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("100000"), QString::number(growth, 'f', 2)});
        larger.waitForFinished(-1);
    }
    return 0;
}

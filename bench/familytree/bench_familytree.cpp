// The pages of a whole database: a synthetic forest of 20,000 persons, all marked for a page,
// run through makeAllTrees headless with its progress log, on one core. Prints pages per
// second, the peak memory, and the time that plain writes of the same files take (the disk's
// share of the run).

#include "common/comAppFolder.h"
#include "common/comDatabaseHandles.h"
#include "common/comDesktop.h"
#include "common/comFolders.h"
#include "common/comLocale.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "familytree/prgStammbaum.h"
#include "platform/dao/Dao.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sched.h>
#include <sys/resource.h>

using namespace kivra;

namespace {

// The size of the forest; a smaller one may be given as the first argument (for profiling).
int kPersons = 20000;
constexpr double kTargetMsPerPage = 0.5; // 20,000 pages in 10 s
constexpr double kTargetMegabytes = 150.0;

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
    std::vector<std::array<Variant, 10>> rows;
    auto addRow = [&](const Person& p, int father, int mother) {
        const QString name = QString::fromUtf8(firstNames[static_cast<size_t>(p.key) % 14]);
        rows.push_back(
            {Variant::fromLong(p.key), Variant(name + QString::number(p.key)), Variant(name),
             Variant(p.female ? "W" : "M"), Variant::fromDate(p.birthday),
             father ? Variant::fromLong(father) : Variant::null(),
             mother ? Variant::fromLong(mother) : Variant::null(),
             Variant(QString::fromLatin1(books[static_cast<size_t>(p.key) % 10]) + QStringLiteral(" ") +
                     QString::number(1 + p.key % 50) + QStringLiteral(".") + QString::number(1 + p.key % 30)),
             Variant(true), Variant::null()});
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
    dao::WriteLock lock(db);
    for (const auto& r : rows)
        db->Execute(QStringLiteral(
                        "INSERT INTO PERSONEN (KEY, SUCHCODE, WEBNAME, GESCHLECHT, GEBURTSTAG, VKEY, MKEY, "
                        "QUELLE, KIVRAUM, KIVRATIEFE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    dao::Params(r.begin(), r.end()), dao::dbFailOnError);
    lock.commit();
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1) kPersons = std::max(100, std::atoi(argv[1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // One core, as the target says.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);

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
    baseFolder = program;
    QDir::setCurrent(program);
    // The first page is handed to the desktop at the end of the pass; headless, nobody looks.
    setPropertyBool(QStringLiteral("InternalBrowser"), false);
    setDesktopOpener([](const QUrl&) { return true; });

    std::printf("familytree: %d persons, all marked for a page\n", kPersons);
    QElapsedTimer clock;
    clock.start();
    mandantDatabase = dao::jetWorkspace.CreateDatabase(root.path() + QStringLiteral("/kivra.mdb"));
    globalDatabase = mandantDatabase;
    createPersonTable(mandantDatabase);
    fillForest(mandantDatabase);
    std::printf("  database generated in %.2f s\n", static_cast<double>(clock.elapsed()) / 1000.0);

    // The user closes the log as soon as the pass has ended.
    qint64 passEnded = 0;
    setWindowCloser([&](QWidget*) { passEnded = clock.nsecsElapsed(); });
    const double before = peakMegabytes();
    clock.restart();
    makeAllTrees();
    const double seconds = static_cast<double>(passEnded ? passEnded : clock.nsecsElapsed()) / 1e9;

    const QDir pages(program + QStringLiteral("/Stammbaum"));
    const QStringList files = pages.entryList({QStringLiteral("*.htm")}, QDir::Files);
    const double msPerPage = seconds * 1000.0 / static_cast<double>(std::max<qsizetype>(files.size(), 1));
    std::printf("  makeAllTrees: %lld pages in %.2f s, %.0f pages/s, %.3f ms a page (target at most %.1f ms "
                "a page)\n",
                static_cast<long long>(files.size()), seconds, static_cast<double>(files.size()) / seconds,
                msPerPage, kTargetMsPerPage);
    const double peak = peakMegabytes();
    std::printf("  peak memory: %.1f MB (%.1f MB before the pass; target at most %.0f MB)\n", peak, before,
                kTargetMegabytes);

    // The disk's share: the same bytes written with plain writes.
    std::vector<std::pair<QString, QByteArray>> contents;
    qint64 bytes = 0;
    for (const QString& name : files) {
        QFile f(pages.filePath(name));
        f.open(QIODevice::ReadOnly);
        contents.emplace_back(name, f.readAll());
        bytes += contents.back().second.size();
    }
    const QString copies = root.path() + QStringLiteral("/plain");
    QDir().mkpath(copies);
    clock.restart();
    for (const auto& [name, data] : contents) {
        QFile f(copies + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
    }
    const double plain = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("  plain writes of the same %lld files (%.1f MB): %.2f s (%.0f%% of the pass)\n",
                static_cast<long long>(files.size()), static_cast<double>(bytes) / 1e6, plain,
                100.0 * plain / seconds);

    // The shares of the run: the same pages without the log window, and one read of the layer.
    clock.restart();
    for (int key = 1; key <= kPersons; ++key)
        makeTree(key, 0, false);
    const double withoutLog = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf(
        "  the same pages without the progress log: %.2f s, %.3f ms a page (the log's share %.0f%%)\n",
        withoutLog, withoutLog * 1000.0 / kPersons, 100.0 * (seconds - withoutLog) / seconds);
    clock.restart();
    int reads = 0;
    {
        TreeReader reader(loadTreeSettings());
        dao::WriteLock lock(mandantDatabase);
        for (int key = 1; key <= kPersons; ++key, reads += 2) {
            reader.children(key);
            reader.person(key);
        }
    }
    const double readSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("  one read through the database layer: %.1f us (%d reads in %.2f s)\n",
                readSeconds * 1e6 / reads, reads, readSeconds);

    mandantDatabase->Close();
    mandantDatabase.reset();
    globalDatabase.reset();
    const bool ok = files.size() == kPersons && msPerPage <= kTargetMsPerPage && peak <= kTargetMegabytes;
    std::printf("  %s\n", ok ? "targets met" : "TARGETS MISSED");
    return 0;
}

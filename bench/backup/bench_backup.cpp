// A backup of a generated data folder of about 500 MB: a database of 100,000 persons and a few
// thousand document files of mixed sizes, half of them text that packs well, half bytes that do
// not (pictures, PDF files). Prints the zip backup (comZipFiles, subfolders, level 6) beside
// Debian's `zip -r -6` of the same folder and the copy backup (FilesCopy, mode 0) beside
// `cp -r`, each as MB/s and as a share of its peer, and the peak memory of the process that
// packed. Then the restore (comBackupRestore of a restore-set file naming that archive) into an
// empty data folder beside Debian's `unzip` of the same archive. Each of our runs is a child
// process of its own, so its peak memory is its own.
// Not pinned to a core: the machine is shared, so the load average is printed beside.

#include "BenchDatabase.h"
#include "backup/comBackup.h"
#include "backup/comZIP32.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comModal.h"
#include "platform/dao/Dao.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace kivra;

namespace {

constexpr double kZipFloor = 0.70;     // our zip throughput at least this share of zip -r -6
constexpr double kCopyFloor = 0.80;    // our copy at least this share of cp -r
constexpr double kRestoreFloor = 0.70; // our restore at least this share of unzip
constexpr double kPeakMegabytes = 100.0;

// The database as the program makes it, with generated persons.
void makeDatabase(const QString& path, int persons) {
    if (!bench::createProgramDatabase(path)) std::exit(1);
    const dao::DatabasePtr db = globalDatabase;
    std::mt19937 random(7);
    const QStringList names = {"Müller", "Schmidt", "Schneider", "Fischer",
                               "Weber",  "Meyer",   "Wagner",    "Becker"};
    const QStringList first = {"Anna", "Bernd", "Clara", "Dieter", "Emma", "Felix", "Greta", "Hans"};
    dao::WriteLock lock(db);
    for (int i = 1; i <= persons; ++i) {
        const QString n = names[random() % names.size()];
        const QString v = first[random() % first.size()];
        db->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, VORNAME, STRASSE, PLZ, "
                                   "WOHNORT, BERUF, EMAIL, NOTIZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {i, n + QString::number(i), n, v, QStringLiteral("Hauptstraße %1").arg(i % 300),
                     QString::number(10000 + i % 89999), QStringLiteral("Ort %1").arg(i % 5000),
                     QStringLiteral("Beruf %1").arg(i % 40), v + QStringLiteral("@example.org"),
                     QStringLiteral("Notiz zur Person %1, geboren in Ort %2.").arg(i).arg(i % 777)});
    }
    lock.commit();
    mandantDatabase.reset();
    globalDatabase.reset();
    db->Close();
}

qint64 makeDataFolder(const QString& folder, int persons, int& files) {
    QDir().mkpath(folder);
    makeDatabase(folder + QStringLiteral("/kivra.mdb"), persons);
    std::mt19937 random(11);
    int n = 0;
    auto next = [&](const QString& sub, qint64 size) {
        const bool text = (n % 2) == 0;
        const QString dir = folder + QLatin1Char('/') + sub + QLatin1Char('/') + QString::number(n % 20);
        QDir().mkpath(dir);
        bench::writeDocumentFile(dir + QStringLiteral("/Dokument %1.%2").arg(n).arg(text ? "txt" : "pdf"),
                                 size, text, random);
        ++n;
    };
    for (int i = 0; i < 2000; ++i)
        next(QStringLiteral("Briefe"), 2000 + static_cast<qint64>(random() % 48000));
    for (int i = 0; i < 900; ++i)
        next(QStringLiteral("Dokumente"), 50000 + static_cast<qint64>(random() % 350000));
    for (int i = 0; i < 100; ++i)
        next(QStringLiteral("Scans"), 2000000 + static_cast<qint64>(random() % 1500000));
    qint64 bytes = 0;
    files = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
        ++files;
    }
    return bytes;
}

struct Run {
    double seconds = 0;
    double peakMegabytes = 0;
    int status = -1;
};

// Runs a program to its end: wall time and its own peak memory.
Run runChild(const QString& program, const QStringList& arguments, const QString& workingFolder = QString()) {
    QList<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : arguments)
        bytes.append(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QString oldFolder = QDir::currentPath();
    if (!workingFolder.isEmpty()) QDir::setCurrent(workingFolder);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Run run;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    QDir::setCurrent(oldFolder);
    return run;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void readAll(const QString& folder) {
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 20).isEmpty()) {
            }
    }
}

} // namespace

Run runOursChild(const QString& role, const QString& source, const QString& target, const QString& timeFile);

// KIVRA_BENCH_SMALL_FILES (20,000) files of 8 KB in 20 folders, copied by the copy set (FilesCopy,
// mode 0, every file whole or old) and by `cp -r` followed by `sync -f` of its copy, three rounds
// each, alternating; the disk's caches are written out before each round. Prints files a second
// for both and how many times as long the copy set takes.
bool copySmallFiles(const QString& root) {
    bool countOk = false;
    int count = qEnvironmentVariableIntValue("KIVRA_BENCH_SMALL_FILES", &countOk);
    if (!countOk || count <= 0) count = 20000;
    const QString source = root + QStringLiteral("/Klein");
    std::mt19937 random(5);
    for (int i = 0; i < count; ++i) {
        const QString folder = source + QStringLiteral("/%1").arg(i % 20);
        if (i < 20) QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/Datei %1.txt").arg(i));
        if (!f.open(QIODevice::WriteOnly)) return false;
        QByteArray bytes(8192, '\0');
        for (char& c : bytes)
            c = static_cast<char>('a' + random() % 26);
        f.write(bytes);
    }
    ::sync();
    const QString cpProgram = QStandardPaths::findExecutable(QStringLiteral("cp"));
    const QString syncProgram = QStandardPaths::findExecutable(QStringLiteral("sync"));
    const QString timeFile = root + QStringLiteral("/seconds-klein");
    const QString ours = root + QStringLiteral("/Klein-Kopie");
    const QString peer = root + QStringLiteral("/Klein-cp");
    double best = 0, bestPeer = 0;
    int status = 0;
    for (int round = 0; round < 3; ++round) {
        QDir(ours).removeRecursively();
        QDir(peer).removeRecursively();
        ::sync();
        const Run run =
            runOursChild(QStringLiteral("--copy"), source + QStringLiteral("/*.*"), ours, timeFile);
        if (run.status != 0) status = run.status;
        if (run.status == 0 && (best == 0 || run.seconds < best)) best = run.seconds;
        ::sync();
        // The peer's files made durable as ours are: one sync of the file system after the copy.
        const Run cp = runChild(cpProgram, {QStringLiteral("-r"), source, peer});
        const Run synced = runChild(syncProgram, {QStringLiteral("-f"), peer});
        const double peerSeconds = cp.seconds + synced.seconds;
        if (cp.status == 0 && synced.status == 0 && (bestPeer == 0 || peerSeconds < bestPeer))
            bestPeer = peerSeconds;
    }
    QDir(ours).removeRecursively();
    QDir(peer).removeRecursively();
    QDir(source).removeRecursively();
    std::printf("copy set of %d files of 8 KB (best of 3, load average %.2f): %.2f s, %.0f files/s%s; cp -r "
                "and sync -f: %.2f s, %.0f files/s; the copy set takes %.2f times as long\n",
                count, loadAverage(), best, best > 0 ? count / best : 0.0, status == 0 ? "" : "  FAILED",
                bestPeer, bestPeer > 0 ? count / bestPeer : 0.0, bestPeer > 0 ? best / bestPeer : 0.0);
    return status == 0;
}

Run runOursChild(const QString& role, const QString& source, const QString& target, const QString& timeFile) {
    Run run = runChild(QCoreApplication::applicationFilePath(), {role, source, target, timeFile});
    QFile in(timeFile);
    if (in.open(QIODevice::ReadOnly)) run.seconds = in.readAll().toDouble();
    return run;
}

// The restore of a restore-set file into the empty data folder it names, the overwrite choice
// "always" and every closing message answered as a user would.
bool restoreInto(const QString& bak, const QString& folder) {
    mainDBPath = folder + QStringLiteral("/kivra.mdb");
    setModalAnswerer([](QDialog* dialog) {
        const QList<QRadioButton*> options = dialog->findChildren<QRadioButton*>();
        if (options.size() >= 2) {
            options[1]->setChecked(true);
            if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))) ok->click();
            return dialog->result();
        }
        dialog->accept();
        return 1;
    });
    comBackupRestore(bak);
    return QFile::exists(mainDBPath);
}

int main(int argc, char** argv) {
    if (argc == 5 && qstrcmp(argv[1], "--restore") == 0) {
        // The restore asks through dialogs; they need widgets, though none is ever shown.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QStringList args = app.arguments();
        QElapsedTimer timer;
        timer.start();
        const bool ok = restoreInto(args[2], args[3]);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        QFile out(args[4]);
        if (out.open(QIODevice::WriteOnly)) out.write(QByteArray::number(seconds, 'f', 6));
        return ok ? 0 : 1;
    }
    if (argc == 5 && (qstrcmp(argv[1], "--zip") == 0 || qstrcmp(argv[1], "--copy") == 0)) {
        // The child roles: one backup each; the time of the backup itself (without the start of
        // the process, which loads Qt) goes into the file named last. The backup shows its
        // progress window, which needs widgets, though it is never seen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QStringList args = app.arguments();
        QElapsedTimer timer;
        timer.start();
        const bool ok = args[1] == QLatin1String("--zip") ? comZipFiles(args[2], args[3], true) > 0
                                                          : FilesCopy(args[2], args[3], true, 0) == 0;
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        QFile out(args[4]);
        if (out.open(QIODevice::WriteOnly)) out.write(QByteArray::number(seconds, 'f', 6));
        return ok ? 0 : 1;
    }
    QCoreApplication app(argc, argv);

    QTemporaryDir temp;
    // A copy set of many small files beside the plain copy of the same folder: files a second.
    const QStringList only =
        qEnvironmentVariable("KIVRA_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (only.isEmpty() || only.contains(QStringLiteral("smallcopy"))) {
        const bool ok = copySmallFiles(temp.path());
        if (!only.isEmpty()) return ok ? 0 : 1;
    }
    const QString data = temp.path() + QStringLiteral("/Daten");
    QElapsedTimer timer;
    timer.start();
    int files = 0;
    const int persons = bench::personsToRun(100000);
    const qint64 bytes = makeDataFolder(data, persons, files);
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf(
        "data folder: %.0f MB in %lld files (a database of %d persons made from %s), made in %.1f s\n",
        megabytes, static_cast<long long>(files), persons, qPrintable(bench::definitionFile()),
        static_cast<double>(timer.elapsed()) / 1000.0);
    readAll(data);
    std::printf("load average: %.2f\n", loadAverage());
    std::printf("written to %s\n", qPrintable(bench::describeFileSystem(temp.path())));
    std::printf("both sides of each ratio read the same folder and write the same files; zip and copy: "
                "neither side syncs to disk; restore: ours syncs the file system once at the end, unzip "
                "does not\n");
    const QString self = QCoreApplication::applicationFilePath();
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    const QString cpProgram = QStandardPaths::findExecutable(QStringLiteral("cp"));

    // Rounds alternate ours and the peer, so neither always finds the other's writes still
    // going to the disk; the best of each counts.
    auto best = [](Run& kept, const Run& run) {
        if (kept.status < 0 || (run.status == 0 && run.seconds < kept.seconds)) {
            const double peak = std::max(kept.peakMegabytes, run.peakMegabytes);
            kept = run;
            kept.peakMegabytes = peak;
        } else {
            kept.peakMegabytes = std::max(kept.peakMegabytes, run.peakMegabytes);
            if (run.status != 0) kept.status = run.status;
        }
    };
    // Our backups run in a child of their own; their time is the one the child measured.
    const QString timeFile = temp.path() + QStringLiteral("/seconds");
    auto runOurs = [&](const QString& role, const QString& source, const QString& target) {
        Run run = runChild(self, {role, source, target, timeFile});
        QFile in(timeFile);
        if (in.open(QIODevice::ReadOnly)) run.seconds = in.readAll().toDouble();
        return run;
    };
    Run ours, peer;
    const QString archive = temp.path() + QStringLiteral("/Backup.zip");
    const QString peerArchive = temp.path() + QStringLiteral("/peer.zip");
    for (int round = 0; round < 2; ++round) {
        QFile::remove(archive);
        QFile::remove(peerArchive);
        best(ours, runOurs(QStringLiteral("--zip"), data + QStringLiteral("/*.*"), archive));
        if (!zip.isEmpty())
            best(peer, runChild(zip,
                                {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"),
                                 peerArchive, QStringLiteral(".")},
                                data));
    }
    std::printf("zip backup (best of 2): %.2f s, %.1f MB/s, archive %.0f MB, peak memory %.1f MB (limit %.0f "
                "MB)%s\n",
                ours.seconds, megabytes / ours.seconds, static_cast<double>(QFileInfo(archive).size()) / 1e6,
                ours.peakMegabytes, kPeakMegabytes, ours.status == 0 ? "" : "  FAILED");
    if (zip.isEmpty()) {
        std::printf("zip -r -6: not installed (apt-get install zip), no comparison\n");
    } else {
        std::printf("zip -r -6 (best of 2): %.2f s, %.1f MB/s, archive %.0f MB\n", peer.seconds,
                    megabytes / peer.seconds, static_cast<double>(QFileInfo(peerArchive).size()) / 1e6);
        std::printf("zip backup throughput: %.0f%% of zip -r -6 (floor %.0f%%)\n",
                    100.0 * peer.seconds / ours.seconds, 100.0 * kZipFloor);
    }
    if (only.contains(QStringLiteral("zip"))) return ours.status == 0 ? 0 : 1;

    Run copy, cp;
    const QString copyTarget = temp.path() + QStringLiteral("/Kopie");
    const QString cpTarget = temp.path() + QStringLiteral("/cp");
    for (int round = 0; round < 3; ++round) {
        QDir(copyTarget).removeRecursively();
        QDir(cpTarget).removeRecursively();
        ::sync();
        best(copy, runOurs(QStringLiteral("--copy"), data + QStringLiteral("/*.*"), copyTarget));
        ::sync();
        best(cp, runChild(cpProgram, {QStringLiteral("-r"), data, cpTarget}));
    }
    std::printf("copy backup (best of 3): %.2f s, %.1f MB/s, peak memory %.1f MB%s\n", copy.seconds,
                megabytes / copy.seconds, copy.peakMegabytes, copy.status == 0 ? "" : "  FAILED");
    std::printf("cp -r (best of 3): %.2f s, %.1f MB/s\n", cp.seconds, megabytes / cp.seconds);
    std::printf("copy backup throughput: %.0f%% of cp -r (floor %.0f%%)\n", 100.0 * cp.seconds / copy.seconds,
                100.0 * kCopyFloor);

    // The restore of the archive written above into an empty data folder.
    const QString bak = temp.path() + QStringLiteral("/Backup.bak");
    {
        QFile f(bak);
        if (f.open(QIODevice::WriteOnly))
            f.write("[BackupDate]13.12.2026\r\n[BackupJob]Bench\r\n[Step]Daten\r\n[Source]" +
                    QFile::encodeName(temp.path()) + "/Wieder\r\n[Target]" + QFile::encodeName(temp.path()) +
                    "\r\n[zipFile]Backup.zip\r\n");
    }
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    Run restore, unzipped;
    const QString restoreTarget = temp.path() + QStringLiteral("/Wieder");
    const QString unzipTarget = temp.path() + QStringLiteral("/unzip");
    for (int round = 0; round < 2; ++round) {
        QDir(restoreTarget).removeRecursively();
        QDir(unzipTarget).removeRecursively();
        QDir().mkpath(restoreTarget);
        ::sync();
        Run run = runChild(self, {QStringLiteral("--restore"), bak, restoreTarget, timeFile});
        QFile in(timeFile);
        if (in.open(QIODevice::ReadOnly)) run.seconds = in.readAll().toDouble();
        best(restore, run);
        ::sync();
        if (!unzip.isEmpty())
            best(unzipped, runChild(unzip, {QStringLiteral("-q"), QStringLiteral("-o"), archive,
                                            QStringLiteral("-d"), unzipTarget}));
    }
    std::printf("restore (best of 2): %.2f s, %.1f MB/s, peak memory %.1f MB (limit %.0f MB)%s\n",
                restore.seconds, megabytes / restore.seconds, restore.peakMegabytes, kPeakMegabytes,
                restore.status == 0 ? "" : "  FAILED");
    if (unzip.isEmpty()) {
        std::printf("unzip: not installed (apt-get install unzip), no comparison\n");
    } else {
        std::printf("unzip (best of 2): %.2f s, %.1f MB/s\n", unzipped.seconds, megabytes / unzipped.seconds);
        std::printf("restore throughput: %.0f%% of unzip (floor %.0f%%)\n",
                    100.0 * unzipped.seconds / restore.seconds, 100.0 * kRestoreFloor);
    }
    return ours.status == 0 && copy.status == 0 && restore.status == 0 ? 0 : 1;
}

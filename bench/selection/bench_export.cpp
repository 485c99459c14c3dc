// The person list of 100,000 generated persons with all its columns exported to SQLite, dBase,
// text and Excel. Each format runs in a process of its own, so its peak memory is its own; each
// stands beside two floors from the same run: the plain write of the file's bytes (with the
// flush to disk every export makes), and a minimal exporter that reads the same rows and writes
// their text plainly (what no export can do without).

#include "BenchDatabase.h"

#include "common/comDatabaseHandles.h"
#include "common/comLocale.h"
#include "common/comModal.h"
#include "platform/dao/Dao.h"
#include "selection/comExport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kivra;

namespace {

int kPersons = 100000;
constexpr double kTargetRatio = 2.0;
constexpr double kExcelSeconds = 5.0;
constexpr long kPeakKilobytes = 150 * 1024;

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The database as the program makes it, with generated persons.
void createPersons(const QString& path) {
    if (!bench::createProgramDatabase(path)) std::exit(1);
    const dao::DatabasePtr db = globalDatabase;
    dao::WriteLock lock(db);
    for (int k = 1; k <= kPersons; ++k)
        db->Execute(
            QStringLiteral("INSERT INTO PERSONEN (KEY, SUCHCODE, NAME, VORNAME, STRASSE, PLZ, WOHNORT, "
                           "GESCHLECHT, GEBURTSTAG, BERUF, EMAIL, VKEY, MKEY, KIVRAUM, KIVRATIEFE, CHANGED, "
                           "MEMO, FELD01) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {Variant::fromLong(k), Variant(QStringLiteral("MÜLLER%1").arg(k)),
             Variant(QStringLiteral("Müller%1").arg(k)), Variant(QStringLiteral("Käthe")),
             Variant(QStringLiteral("Hauptstraße %1").arg(k % 200)), Variant(QStringLiteral("12345")),
             Variant(QStringLiteral("Großstadt")), Variant(QStringLiteral("w")),
             Variant::fromDate(dateSerial(1900 + k % 120, 1 + k % 12, 1 + k % 28)),
             Variant(QStringLiteral("Bäckerin")), Variant(QStringLiteral("k%1@example.org").arg(k)),
             Variant::fromLong(k / 2), Variant::fromLong(k / 3), Variant(k % 2 == 0),
             Variant::fromInteger(static_cast<qint16>(k % 9)), Variant::fromDate(45000.5),
             Variant(QStringLiteral("Eine Notiz von einiger Länge über die Person Nummer %1.").arg(k)),
             Variant(QStringLiteral("frei"))},
            dao::dbFailOnError);
    lock.commit();
    mandantDatabase.reset();
    globalDatabase.reset();
    db->Close();
}

// The run's own time: from the last answer before the copy to the closing message, so the time
// the dialogs take to build does not count.
QElapsedTimer runClock;
double runSeconds = 0;

// The user: the path in the file dialogs, Yes to creating it, "Export" as the table, OK at the end.
void answerWith(const QString& path, QString* lastMessage) {
    setModalAnswerer([path, lastMessage](QDialog* dialog) {
        const auto answered = [](int result) {
            runClock.restart();
            return result;
        };
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            *lastMessage = box->text();
            if (lastMessage->startsWith(QLatin1String("Export")) ||
                lastMessage->startsWith(QLatin1String("Der Export")))
                runSeconds = runClock.nsecsElapsed() / 1e9;
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            (yes ? yes : ok)->click();
            return answered(yes ? 6 : 1);
        }
        if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            input->setTextValue(QStringLiteral("Export"));
            input->accept();
            return answered(1);
        }
        auto* files = qobject_cast<QFileDialog*>(dialog);
        files->setDirectory(QFileInfo(path).absolutePath());
        if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(path).fileName());
        else
            files->selectFile(path);
        static_cast<QDialog*>(files)->accept();
        return answered(files->result());
    });
}

dao::RecordsetPtr personList(const dao::DatabasePtr& db) {
    return db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME, KEY"), dao::dbOpenDynaset);
}

// One run in this process: prints "seconds peak-kB bytes message".
int child(const QString& mode, const QString& dbPath, const QString& outPath) {
    dao::DatabasePtr db = dao::jetWorkspace.OpenDatabase(dbPath, false, true);
    dao::RecordsetPtr rs = personList(db);
    QElapsedTimer timer;
    QString message;
    if (mode == QLatin1String("floor")) {
        // The minimal exporter: every value's text, "," between, CR LF, streamed and flushed.
        timer.start();
        FILE* f = std::fopen(QFile::encodeName(outPath).constData(), "wb");
        const int fields = rs->FieldCount();
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext()) {
            QString line;
            for (int i = 0; i < fields; ++i) {
                if (i) line += QLatin1Char(',');
                line += rs->Fields(i).Value().toString();
            }
            line += QLatin1String("\r\n");
            const QByteArray bytes = line.toUtf8();
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
        }
        std::fflush(f);
        ::fsync(fileno(f));
        std::fclose(f);
        message = QStringLiteral("-");
    } else {
        answerWith(outPath, &message);
        runClock.start();
        comExportToTarget(dao::jetWorkspace, rs, nullptr, rs->fieldNames(), mode);
    }
    const double seconds = mode == QLatin1String("floor") ? timer.nsecsElapsed() / 1e9 : runSeconds;
    std::printf("%.3f %ld %lld %s\n", seconds, peakKilobytes(),
                static_cast<long long>(QFileInfo(outPath).size()),
                qPrintable(message.simplified().replace(QLatin1Char(' '), QLatin1Char('_'))));
    return 0;
}

struct Run {
    double seconds = 0;
    long peak = 0;
    qint64 bytes = 0;
    QString message;
};

Run runChild(const QString& mode, const QString& dbPath, const QString& outPath) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, dbPath, outPath});
    p.waitForFinished(-1);
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    Run r;
    if (parts.size() >= 4) {
        r.seconds = parts[0].toDouble();
        r.peak = parts[1].toLong();
        r.bytes = parts[2].toLongLong();
        r.message = parts[3];
    }
    return r;
}

// The plain write of the same number of bytes in large blocks, flushed to disk as the exports
// are. Blocks, not the whole file at once: a process's peak memory passes on to the processes it
// starts, and the later formats' peaks would show this one.
double plainWrite(qint64 bytes, const QString& copyPath) {
    const QByteArray block(1 << 20, 'x');
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(copyPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (qint64 done = 0; done < bytes;) {
        const ssize_t n =
            ::write(fd, block.constData(), static_cast<size_t>(std::min<qint64>(block.size(), bytes - done)));
        if (n <= 0) break;
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    const double seconds = timer.nsecsElapsed() / 1e9;
    QFile::remove(copyPath);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kivra::installGermanEnvironment();
    const QStringList args = app.arguments();
    kPersons = bench::personsToRun(kPersons);
    if (args.size() == 5 && args[1] == QLatin1String("--child")) return child(args[2], args[3], args[4]);
    // The generated database alone, to look at one format by hand with --child.
    if (args.size() == 3 && args[1] == QLatin1String("--make")) {
        createPersons(args[2]);
        return 0;
    }

    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("kivra.mdb"));
    createPersons(dbPath);
    std::printf("export of the person list: %d persons, 43 columns, each format in a process of its own "
                "(load average %s)\n",
                kPersons, qPrintable(bench::loadAverage()));
    std::printf("  every side reads the same rows of the same file and syncs what it wrote to disk once\n");
    std::printf("  written to %s\n", qPrintable(bench::describeFileSystem(dir.path())));

    const Run floor = runChild(QStringLiteral("floor"), dbPath, dir.filePath(QStringLiteral("floor.txt")));
    std::printf("  %-12s %8.3f s  peak %6ld MB  %7.1f MB written\n", "floor (read rows, write text)",
                floor.seconds, floor.peak / 1024, floor.bytes / 1e6);

    const struct {
        const char* format;
        const char* file;
        double ratioTarget;
        double secondsTarget;
    } formats[] = {{"Text", "liste.txt", kTargetRatio, 0},
                   {"Access 2000", "ziel.mdb", kTargetRatio, 0},
                   {"dBase IV", "liste.dbf", 0, 0},
                   {"Excel 8.0", "liste.xlsx", 0, kExcelSeconds}};
    bool ok = true;
    for (const auto& f : formats) {
        const QString out = dir.filePath(QString::fromLatin1(f.file));
        const Run r = runChild(QString::fromLatin1(f.format), dbPath, out);
        const double write = plainWrite(r.bytes, out + QStringLiteral(".copy"));
        QFile::remove(out);
        const double ratio = r.seconds / floor.seconds;
        QString verdict;
        bool good = r.message.startsWith(QLatin1String("Export_erfolgreich")) && r.peak <= kPeakKilobytes;
        if (f.ratioTarget > 0) good = good && ratio <= f.ratioTarget;
        if (f.secondsTarget > 0) good = good && r.seconds <= f.secondsTarget;
        ok = ok && good;
        std::printf("  %-12s %8.3f s  peak %6ld MB  %7.1f MB written  plain write of its bytes %.3f s  "
                    "%.2fx the read-and-write floor  %s%s\n",
                    f.format, r.seconds, r.peak / 1024, r.bytes / 1e6, write, ratio, good ? "ok" : "MISSED",
                    r.message.startsWith(QLatin1String("Export_erfolgreich")) ? "" : " (no success message)");
    }
    std::printf("  targets: text and SQLite at most %.0fx the floor, Excel at most %.0f s, every peak at "
                "most %ld MB\n",
                kTargetRatio, kExcelSeconds, kPeakKilobytes / 1024);
    return ok ? 0 : 1;
}

// The delivered person list over 10,000 generated persons, printed to a PDF printer: seconds,
// pages per second and peak memory, beside a plain QPdfWriter loop drawing the same text lines
// in the same places (the floor). Median of three runs each. Then the list's main query as the
// print list opens it before its first dialog, against the snapshot it once was: the time to
// the first row and the memory it holds, beside the memory of the person list's own rows.

#include "BenchDatabase.h"

#include "common/comAppFolder.h"
#include "common/comDatabaseHandles.h"
#include "common/comLocale.h"
#include "common/comRegistry.h"
#include "platform/dao/Dao.h"
#include "platform/dao/JetFunctions.h"
#include "platform/printer/Printers.h"
#include "printing/comDrucklisteSpec.h"
#include "printing/comDrucklisten.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace kivra;

namespace {

// Default size only; main replaces it with what bench::personsToRun returns before addPersons and
// the printed figures use it.
int kPersons = 10000;
constexpr double kTargetSeconds = 5.0;
// Compared with the peak of the whole process, not with the growth during a run, so memory held
// before printing counts too.
constexpr double kTargetMegabytes = 200.0;
constexpr double kTargetRatio = 3.0;
constexpr double kTargetFirstDialogSeconds = 1.0;

// Reads one figure of the process from Linux's /proc/self/status, in MB. The field is passed with
// its colon: for "VmRSS:", a line "VmRSS:  20480 kB" is cut to "20480 kB", its first word is
// 20480, and the result is 20.0. A file that can't be opened or a field that isn't there gives 0.
double statusMegabytes(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ')[0].toDouble() /
                   1024.0;
    return 0;
}

// Sets the kernel's high-water mark (VmHWM) back to the present resident size. Without it, the
// peak of an earlier and larger run would be reported for each later one. If the file can't be
// opened, nothing happens and the old peak stands.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Opens the statement as a recordset of the type and reads its first row: seconds and the growth
// of the peak memory, with the recordset held until both are taken.
struct Opened {
    double seconds = 0;
    double megabytes = 0;
};
Opened openFirstRow(const QString& statement, int type, int options, bool toTheEnd = false) {
    resetPeak();
    // Resident size now, against the peak later: the difference also catches memory that was taken
    // and given back in between. It must be read after resetPeak and before the recordset opens.
    const double before = statusMegabytes("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(statement, type, options);
    // An empty result has no current row, so the read is skipped and only the opening is timed.
    if (!rs->isEOF()) rs->Fields(0).Value();
    if (toTheEnd && !rs->isEOF()) rs->MoveLast();
    // Braced initializers run from left to right, so the clock is read before /proc is, and the
    // file access stays out of the seconds. Close comes after, so what the recordset holds is
    // still counted.
    Opened o{static_cast<double>(clock.nsecsElapsed()) / 1e9, statusMegabytes("VmHWM:") - before};
    rs->Close();
    return o;
}

// Takes a copy, so the caller's order stays as it was. The vector must not be empty; with three
// runs the result is element 1, and with an even count it is the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counts pages by running the external tool pdfinfo and reading its "Pages:" line. A tool that is
// missing, takes more than 60 seconds or prints no such line gives 0, which main turns into a
// failing exit code.
int pdfPages(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(60000)) return 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return 0;
}

// The rows depend on k alone, so each run prints the same data. For k = 1 that is Schmidt1, Käthe,
// Ulm and day number 10003; k = 8 wraps round to Müller8. The number appended to the name keeps
// all names distinct, which makes ORDER BY NAME unambiguous.
void addPersons(const dao::DatabasePtr& db) {
    const char* names[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
    const char* first[] = {"Jürgen", "Käthe", "Ägidius", "Maria", "Heinrich", "Sophie", "Otto", "Grete"};
    const char* places[] = {"Köln", "Ulm", "Passau", "Würzburg", "Kiel"};
    // One lock spans all the inserts, and commit is called once, after the last of them.
    dao::WriteLock lock(db);
    for (int k = 1; k <= kPersons; ++k)
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME, GEBURTSTAG, WOHNORT, TELEFON) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {Variant::fromLong(k), Variant(QString::fromUtf8(names[k % 8]) + QString::number(k)),
                     Variant(QString::fromUtf8(first[k % 8])), Variant::fromDate(10000.0 + k * 3),
                     Variant(QString::fromUtf8(places[k % 5])), Variant(QStringLiteral("0221 %1").arg(k))},
                    dao::dbFailOnError);
    lock.commit();
}

// The floor: the same cells, read beforehand, drawn with a plain QPdfWriter at the list's
// places (Arial 8 pt data lines, 72 a page, columns at the list's widths).
double plainWriterSeconds(const QList<QStringList>& rows, const QString& path) {
    QElapsedTimer clock;
    clock.start();
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // From here on the painter's unit is 1/1200 inch. Page size, margins and resolution are set
    // before the painter starts on the writer.
    writer.setResolution(1200);
    QPainter p(&writer);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8);
    p.setFont(font);
    // Measured for the writer, not the screen, so ascent and line spacing come in the same 1/1200
    // inch units as the drawing.
    const QFontMetricsF metrics(font, &writer);
    // Units per millimetre, about 47.24: the column at 61 mm starts near unit 2882.
    const double mm = 1200 / 25.4;
    const double columns[] = {15, 61, 98, 124, 170};
    double y = 25;
    int lines = 0;
    for (const QStringList& row : rows) {
        // Tested before a row is drawn, so a row count that is an exact multiple of 72 leaves no
        // blank last page. 10,000 rows give 138 full pages and 64 lines on page 139.
        if (lines == 72) {
            writer.newPage();
            y = 25;
            lines = 0;
        }
        // drawText takes the baseline, so the ascent is added to make y the top of the line.
        for (int c = 0; c < row.size() && c < 5; ++c)
            p.drawText(QPointF(columns[c] * mm, y * mm + metrics.ascent()), row[c]);
        y += metrics.lineSpacing() / mm;
        ++lines;
    }
    // Finishes the PDF while the clock still runs, so writing the end of the file is part of the
    // floor.
    p.end();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    // Line buffering lets each finished line appear at once, even when the output goes to a pipe
    // or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The platform and the XDG folders have to be in the environment before QApplication is built.
    // The folders lie under root, which is removed when main ends.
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

    kPersons = bench::personsToRun(kPersons);
    std::printf("printing: the delivered person list over %d persons to a PDF printer (load average %s)\n",
                kPersons, qPrintable(bench::loadAverage()));
    std::printf("  written to %s\n", qPrintable(bench::describeFileSystem(root.path())));
    // Has to succeed before addPersons, which writes through mandantDatabase.
    if (!bench::createProgramDatabase(root.path() + QStringLiteral("/kivra.mdb"))) return 1;
    addPersons(mandantDatabase);

    const QString pdf = root.path() + QStringLiteral("/liste.pdf");
    // The name "Bench" must match the one stored under "Drucker" below; the output path is the
    // file pdfPages counts.
    printer::installTestPrinters({{QStringLiteral("Bench"), pdf}});
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("DrucklistenEinstellungen"),
                QStringLiteral("SofortDrucken"), QStringLiteral("1"));
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("DrucklistenEinstellungen"),
                QStringLiteral("Drucker"), QStringLiteral("Bench"));

    // KIVRA_BENCH_ONLY=query: only the main query before the first dialog, for sizes whose
    // printed list would run for hours.
    const bool queryOnly = qEnvironmentVariable("KIVRA_BENCH_ONLY") == QLatin1String("query");
    int pages = 0;
    if (!queryOnly) {
        std::vector<double> runs;
        double peakGrowth = 0;
        double peak = 0;
        for (int i = 0; i < 3; ++i) {
            // Removes the last run's file, so its pages can't be counted for a run that wrote
            // none.
            QFile::remove(pdf);
            resetPeak();
            const double before = statusMegabytes("VmRSS:");
            QElapsedTimer clock;
            clock.start();
            // Declared inside the loop so that each run starts from the same values, whatever the
            // call does to its arguments.
            QString category = QStringLiteral("Person");
            qint32 lstkey = 1;
            runDruckliste(category, lstkey, QString());
            runs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
            // Memory is reported as the highest of the three runs, while the time is their median.
            peakGrowth = std::max(peakGrowth, statusMegabytes("VmHWM:") - before);
            peak = std::max(peak, statusMegabytes("VmHWM:"));
            pages = pdfPages(pdf);
        }

        // Cells are fetched and dates formatted here, outside the floor's clock, so the floor
        // measures drawing and file output alone.
        QList<QStringList> rows;
        {
            dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
                QStringLiteral(
                    "SELECT NAME, VORNAME, GEBURTSTAG, WOHNORT, TELEFON FROM PERSONEN ORDER BY NAME"),
                dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext())
                rows.append({rs->value(QStringLiteral("NAME")).toString(),
                             rs->value(QStringLiteral("VORNAME")).toString(),
                             dao::jetFormat(rs->value(QStringLiteral("GEBURTSTAG")).toDate(),
                                            QStringLiteral("dd.mm.yyyy")),
                             rs->value(QStringLiteral("WOHNORT")).toString(),
                             rs->value(QStringLiteral("TELEFON")).toString()});
        }
        std::vector<double> floors;
        for (int i = 0; i < 3; ++i)
            floors.push_back(plainWriterSeconds(rows, root.path() + QStringLiteral("/floor.pdf")));

        const double seconds = median(runs);
        const double floor = median(floors);
        // For example, 4.5 s against a floor of 1.8 s gives 2.50x, within the target of 3. A floor
        // of 0 gives 0 instead of a division by zero.
        const double ratio = floor > 0 ? seconds / floor : 0;
        std::printf("  print list: %.2f s for %d pages = %.0f pages/s (target %.0f s: %s)\n", seconds, pages,
                    seconds > 0 ? pages / seconds : 0.0, kTargetSeconds,
                    seconds <= kTargetSeconds ? "met" : "missed");
        std::printf("  peak memory: %.1f MB for the process, %.1f MB above what it held before the run "
                    "(target %.0f MB: "
                    "%s)\n",
                    peak, peakGrowth, kTargetMegabytes, peak <= kTargetMegabytes ? "met" : "missed");
        std::printf(
            "  floor, QPdfWriter drawing the same %lld lines: %.2f s; ratio %.2fx (target %.0fx: %s)\n",
            static_cast<long long>(rows.size()), floor, ratio, kTargetRatio,
            ratio <= kTargetRatio ? "met" : "missed");
        std::printf(
            "  work on both sides: the same %lld rows' cells onto A4 pages, neither side syncs its file to "
            "disk; ",
            static_cast<long long>(rows.size()));
        std::printf(
            "files: %lld KB printed, %lld KB floor\n", static_cast<long long>(QFileInfo(pdf).size() / 1024),
            static_cast<long long>(QFileInfo(root.path() + QStringLiteral("/floor.pdf")).size() / 1024));
    }

    // The main query before the first dialog: as the print list reads it now (its rows as they
    // are printed) and as a snapshot of every row and column; beside it the person list's own
    // rows, read to their end as the list window holds them. Median of three, with the spread.
    QString name;
    drucklisteSpec job;
    // If no spec can be made, this whole part is skipped without output, and the exit code doesn't
    // change.
    if (makeDrucklisteSpec(QStringLiteral("Person"), 1, QString(), name, job)) {
        // Runs the opening three times and sorts seconds and megabytes separately, so index 0 is
        // the lowest, 1 the median and 2 the highest. The median time and the median memory may
        // therefore come from different runs.
        const auto measure = [](const std::function<Opened()>& open) {
            std::vector<double> seconds, megabytes;
            for (int i = 0; i < 3; ++i) {
                const Opened o = open();
                seconds.push_back(o.seconds);
                megabytes.push_back(o.megabytes);
            }
            std::sort(seconds.begin(), seconds.end());
            std::sort(megabytes.begin(), megabytes.end());
            return std::pair{seconds, megabytes};
        };
        // The person list first: memory a snapshot took and gave back stays with the process.
        const auto list = measure([] {
            return openFirstRow(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME"), dao::dbOpenDynaset, 0,
                                true);
        });
        // Stops at the first row, unlike the list above, which moves on to its last.
        const auto now = measure([&job] {
            return openFirstRow(job.main.statement, dao::dbOpenDynaset, dao::dbOnlyQuery | dao::dbReadOnly);
        });
        const auto before = measure(
            [&job] { return openFirstRow(job.main.statement, dao::dbOpenSnapshot, dao::dbOnlyQuery); });
        std::printf(
            "  main query to its first row, before the first dialog: %.3f s (%.3f..%.3f; target %.0f s: "
            "%s), holding %.1f MB (%.1f..%.1f)\n",
            now.first[1], now.first[0], now.first[2], kTargetFirstDialogSeconds,
            now.first[1] <= kTargetFirstDialogSeconds ? "met" : "missed", now.second[1], now.second[0],
            now.second[2]);
        std::printf("  the same query as a snapshot of every row: %.3f s (%.3f..%.3f), holding %.1f MB "
                    "(%.1f..%.1f)\n",
                    before.first[1], before.first[0], before.first[2], before.second[1], before.second[0],
                    before.second[2]);
        std::printf(
            "  the person list's rows read to their end: %.1f MB (%.1f..%.1f); the print list's query "
            "within it: %s\n",
            list.second[1], list.second[0], list.second[2],
            now.second[1] <= list.second[1] ? "met" : "missed");
    }
    // The variable names a target folder. QFile::copy doesn't overwrite, so files already there
    // under these names stay; after a query-only run there is no PDF to copy.
    if (qEnvironmentVariableIsSet("KIVRA_BENCH_KEEP")) {
        QFile::copy(pdf, qEnvironmentVariable("KIVRA_BENCH_KEEP") + QStringLiteral("/liste.pdf"));
        QFile::copy(root.path() + QStringLiteral("/floor.pdf"),
                    qEnvironmentVariable("KIVRA_BENCH_KEEP") + QStringLiteral("/floor.pdf"));
    }
    globalDatabase->Close();
    // A query-only run prints nothing and leaves pages at 0, so it counts as a success by itself;
    // otherwise the last printed run must have produced at least one page.
    return queryOnly || pages > 0 ? 0 : 1;
}

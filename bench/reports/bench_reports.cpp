// A ".htt" report over generated persons: standard variables, a number loop, value markers with
// widths and formats, a substitution, a conditional block and two summed columns. The run and
// its peer, a plain Python loop that reads the same rows with its sqlite3 module and writes the
// same HTML (its bytes are compared with the run's), take turns, the same number of times
// (KIVRA_BENCH_RUNS, 5 by default); each run prints its wall-clock and CPU seconds and the load,
// and each side is judged by its best run. Also printed: the plain write of the same output bytes
// into a fresh file, reading the rows alone through the layer, and the run's peak memory above
// what the process held before it. Then it runs itself again for four times the persons.

#include "BenchDatabase.h"
#include "common/comAppFolder.h"
#include "common/comDatabaseHandles.h"
#include "common/comLocale.h"
#include "common/comText.h"
#include "platform/dao/Dao.h"
#include "platform/variant/comClock.h"
#include "reports/comTemplateEngine.h"
#include "reports/comTemplateVariables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace kivra;

namespace {

int kPersons = 10000;
constexpr double kTargetSeconds = 1.0;
constexpr double kTargetPythonRatio = 0.5; // the run, at most this times the Python loop

// Generated persons in the PERSONEN table of the program's own definition; KIVRATIEFE is the
// summed number column, Null in every tenth row.
void createPersons(const dao::DatabasePtr& db) {
    const char* names[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
    const char* first[] = {"Jürgen", "Käthe", "Ägidius", "Maria", "Heinrich", "Sophie", "Otto", "Grete"};
    const char* places[] = {"Köln", "Ulm", "Passau", "Würzburg", "Kiel"};
    dao::WriteLock lock(db);
    for (int k = 1; k <= kPersons; ++k) {
        const std::array<Variant, 7> row{
            {Variant::fromLong(k), Variant(QString::fromUtf8(names[k % 8]) + QString::number(k)),
             Variant(QString::fromUtf8(first[k % 8])), Variant(k % 2 ? "M" : "W"),
             k % 10 == 0 ? Variant::null() : Variant::fromInteger(static_cast<qint16>(k * 7 % 30000)),
             Variant::fromDate(dateSerial(1900 + k % 100, 1 + k % 12, 1 + k % 28)),
             Variant(QString::fromUtf8(places[k % 5]))}};
        db->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], NAME, VORNAME, GESCHLECHT, KIVRATIEFE, "
                                   "GEBURTSTAG, WOHNORT) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    dao::Params(row.begin(), row.end()), dao::dbFailOnError);
    }
    lock.commit();
}

const char* kTemplate =
    "<html><head><title>Personen am <variable>datum</variable></title></head>\r\n<body>\r\n"
    "<h1>Personenliste (<variable>datum_DDDD</variable>, "
    "<variable>time_HH</variable>:<variable>time_NN</variable>)"
    "</h1>\r\n<p>Bearbeiter: <variable>BEARBEITER</variable>, Währung <variable>WAEHRUNG</variable></p>\r\n"
    "<loopvon>01</loopvon><loopbis>12</loopbis><table><tr><loop><th>$loop$</th></loop></tr></table>\r\n"
    "<valuesubst>M=männlich</valuesubst><valuesubst>W=weiblich</valuesubst>\r\n"
    "<source>SELECT [KEY], NAME, VORNAME, GESCHLECHT, KIVRATIEFE, GEBURTSTAG, WOHNORT FROM PERSONEN "
    "ORDER BY [KEY]</source><setsummen>|3|4|</setsummen>\r\n<table>\r\n"
    "<repeat>\r\n<tr class='<variable>Klasse</variable>'><td><variable>LfdNr</variable></td>"
    "<td><value>NAME</value>, <value>VORNAME</value></td><td><value>GESCHLECHT</value></td>"
    "<td align='right'><value>KIVRATIEFE,12,r,#,##0.00</value></td><td><value>WOHNORT,10</value></td>"
    "<td><value>GEBURTSTAG,,,DD.MM.YYYY</value></td>"
    "<ifOK><td><variable>Titel</variable></td></ifOK></tr>\r\n</repeat></table>\r\n</body></html>\r\n";

double statusMegabytes(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ')[0].toDouble() /
                   1024.0;
    return 0;
}

void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Wall-clock and CPU seconds; the machine is shared, so the CPU time of the process tells
// what the work itself took where the wall clock also holds waiting for a CPU.
struct Timing {
    double wall = 0;
    double cpu = 0;
    Timing operator-(const Timing& o) const { return {wall - o.wall, cpu - o.cpu}; }
};

Timing now() {
    timespec wall{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return {static_cast<double>(wall.tv_sec) + static_cast<double>(wall.tv_nsec) / 1e9,
            static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9};
}

// The peer: the same bytes into a fresh file with plain open/write/close.
double plainWriteSeconds(const QByteArray& bytes, const QByteArray& path) {
    ::unlink(path.constData());
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
            std::printf("  short write\n");
        ::close(fd);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// What no report over these rows can skip: reading every field of every row through the layer.
double readRowsSeconds(const dao::DatabasePtr& db) {
    QElapsedTimer clock;
    clock.start();
    const dao::RecordsetPtr rs =
        db->OpenRecordset(QStringLiteral("SELECT [KEY], NAME, VORNAME, GESCHLECHT, KIVRATIEFE, GEBURTSTAG, "
                                         "WOHNORT FROM PERSONEN ORDER BY [KEY]"));
    qint64 chars = 0;
    const int fields = rs->FieldCount();
    for (; !rs->isEOF(); rs->MoveNext())
        for (int i = 0; i < fields; ++i)
            chars += rs->Fields(i).Value().toString().size();
    rs->Close();
    return chars > 0 ? static_cast<double>(clock.nsecsElapsed()) / 1e9 : 0.0;
}

// The peer: the lean loop a user's own script would be for this list, formatting included and
// nothing more (the amounts are whole numbers, so the running total needs no round trip through
// its text). It measures itself from opening the database to closing the written file and prints
// the seconds.
const char* kPythonPeer = R"PY(
import sqlite3, sys, time, datetime
db, out = sys.argv[1], sys.argv[2]
start = time.perf_counter()
cpu = time.process_time()
epoch = datetime.date(1899, 12, 30)
subst = {"M": "m\u00e4nnlich", "W": "weiblich"}
def money(v):
    t = f"{v:,.2f}"
    return t.replace(",", "_").replace(".", ",").replace("_", ".")
con = sqlite3.connect(db)
parts = ["<html><head><title>Personen am 05.03.2025</title></head>\r\n<body>\r\n"
         "<h1>Personenliste (Mittwoch, 10:30)</h1>\r\n<p>Bearbeiter: , W\u00e4hrung EUR</p>\r\n"
         "<table><tr>" + "".join("<th>%02d</th>" % n for n in range(1, 13)) + "</tr></table>\r\n"
         "\r\n\r\n<table>\r\n"]
n = 0
total = 0.0
for key, name, first, sex, amount, born, place in con.execute(
        "SELECT [KEY], NAME, VORNAME, GESCHLECHT, KIVRATIEFE, GEBURTSTAG, WOHNORT FROM PERSONEN ORDER BY [KEY]"):
    n += 1
    if amount is None:
        a = ""
    else:
        a = money(amount)
        total += amount
    d = epoch + datetime.timedelta(days=int(born))
    parts.append("<tr class='zeile'><td>%d</td><td>%s, %s</td><td>%s</td><td align='right'>%12s</td>"
                 "<td>%-10s</td><td>%02d.%02d.%04d</td></tr>\r\n"
                 % (n, name, first, subst.get(sex, sex), a, place, d.day, d.month, d.year))
parts.append("<tr class='zeile'><td>%d</td><td><b>SUMMEN:</b>, <b>&nbsp;</b></td><td><b>Anzahl: %d</b></td>"
             "<td align='right'><b>%12s</b></td><td><b>&nbsp;</b></td><td><b>&nbsp;</b></td>"
             "<ifOK><td></td></ifOK></tr>\r\n</table>\r\n</body></html>\r\n" % (n, n, money(total)))
with open(out, "wb") as f:
    f.write("".join(parts).encode("cp1252", "xmlcharrefreplace"))
con.close()
print(time.perf_counter() - start, time.process_time() - cpu)
)PY";

// The Python loop's wall-clock and CPU seconds, as it measures itself; negative when no python3
// ran it.
Timing pythonSeconds(const QString& database, const QString& output) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return {-1, -1};
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kPythonPeer), database, output});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::printf("  python peer failed: %s\n", p.readAllStandardError().constData());
        return {-1, -1};
    }
    // The peer prints with a point whatever the locale, and it is read as such.
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    bool okWall = false, okCpu = false;
    const double wall = parts.value(0).toDouble(&okWall);
    const double cpu = parts.value(1).toDouble(&okCpu);
    return okWall && okCpu ? Timing{wall, cpu} : Timing{-1, -1};
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "bench_reports N": one size only, in a process of its own (the memory comparison).
    const bool child = argc > 1;
    if (child)
        kPersons = std::max(100, std::atoi(argv[1]));
    else
        kPersons = bench::personsToRun(kPersons);

    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (root.path() + QStringLiteral("/state")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    installGermanEnvironment();
    const QString program = root.path() + QStringLiteral("/program");
    QDir().mkpath(program);
    setProgramFolder(program);
    QDir::setCurrent(program);
    FixedDateTimeSource clockSource(QDateTime(QDate(2025, 3, 5), QTime(10, 30, 0)));

    std::printf("reports: a .htt report over %d persons (load average %s)\n", kPersons,
                qPrintable(bench::loadAverage()));
    std::printf("  written to %s\n", qPrintable(bench::describeFileSystem(root.path())));
    std::printf("  every side reads the same %d rows of one file made from %s; no side syncs its output to "
                "disk\n",
                kPersons, qPrintable(bench::definitionFile()));
    if (!bench::createProgramDatabase(root.path() + QStringLiteral("/kivra.mdb"))) return 1;
    const dao::DatabasePtr db = globalDatabase;
    createPersons(db);
    const QString templ = root.path() + QStringLiteral("/liste.htt");
    {
        QFile f(templ);
        f.open(QIODevice::WriteOnly);
        f.write(QString::fromUtf8(kTemplate).toLatin1());
    }
    const QString output = root.path() + QStringLiteral("/liste.html");
    QList<TemplateVariable> base = {TemplateVariable{}};
    addStandardVariables(base);
    base.append({QStringLiteral("Klasse"), QStringLiteral("zeile")});

    // Both sides run in turn, the same number of times, and each is judged by its best run: the
    // machine is shared, so a slow run says more about the others than about either side.
    const int runCount = std::max(1, qEnvironmentVariableIntValue("KIVRA_BENCH_RUNS") > 0
                                         ? qEnvironmentVariableIntValue("KIVRA_BENCH_RUNS")
                                         : 5);
    const QString peerOutput = root.path() + QStringLiteral("/python.html");
    Timing best{1e300, 1e300}, bestPython{1e300, 1e300};
    double worst = 0, worstPython = 0;
    bool pythonRan = true;
    double peakGrowth = 0;
    bool ok = true;
    for (int i = 0; i < runCount; ++i) {
        QList<TemplateVariable> variables = base;
        resetPeak();
        const double before = statusMegabytes("VmRSS:");
        const Timing start = now();
        const QString answer = generateReportFile(templ, output, {db}, variables, false, false);
        const Timing run = now() - start;
        peakGrowth = std::max(peakGrowth, statusMegabytes("VmHWM:") - before);
        if (!answer.isEmpty()) {
            std::printf("  run failed: %s\n", qPrintable(answer));
            ok = false;
        }
        best = {std::min(best.wall, run.wall), std::min(best.cpu, run.cpu)};
        worst = std::max(worst, run.wall);
        std::printf("  run %d, ours: %.3f s (%.3f s on a CPU), load average %s\n", i + 1, run.wall, run.cpu,
                    qPrintable(bench::loadAverage()));
        const Timing peer = pythonSeconds(root.path() + QStringLiteral("/kivra.mdb"), peerOutput);
        if (peer.wall < 0) {
            pythonRan = false;
            continue;
        }
        bestPython = {std::min(bestPython.wall, peer.wall), std::min(bestPython.cpu, peer.cpu)};
        worstPython = std::max(worstPython, peer.wall);
        std::printf("  run %d, Python loop: %.3f s (%.3f s on a CPU), load average %s\n", i + 1, peer.wall,
                    peer.cpu, qPrintable(bench::loadAverage()));
    }
    QFile out(output);
    out.open(QIODevice::ReadOnly);
    const QByteArray bytes = out.readAll();
    std::vector<double> plain;
    for (int i = 0; i < runCount; ++i)
        plain.push_back(
            plainWriteSeconds(bytes, QFile::encodeName(root.path() + QStringLiteral("/plain.html"))));
    std::vector<double> reads;
    for (int i = 0; i < runCount; ++i)
        reads.push_back(readRowsSeconds(db));
    QFile peerFile(peerOutput);
    const bool sameBytes = pythonRan && peerFile.open(QIODevice::ReadOnly) && peerFile.readAll() == bytes;
    const double run = best.wall;
    const bool runMet = run <= kTargetSeconds || child;
    std::printf(
        "  report run: best %.3f s of %d (slowest %.3f s), %.3f s on a CPU at best; %.1f µs a person%s\n",
        run, runCount, worst, best.cpu, run * 1e6 / kPersons,
        child ? "" : (runMet ? "; target at most 1 s: met" : "; target at most 1 s: MISSED"));
    bool pythonMet = false;
    if (!pythonRan) {
        std::printf("  peer, a plain Python loop: not measurable (no python3 ran it); run / Python loop not "
                    "graded\n");
    } else {
        const double pythonRatio = run / bestPython.wall;
        pythonMet = sameBytes && pythonRatio <= kTargetPythonRatio;
        std::printf(
            "  peer, a plain Python loop over the same rows writing the same HTML (%s bytes): best %.3f s "
            "of %d (slowest %.3f s), %.3f s on a CPU at best\n",
            sameBytes ? "the same" : "NOT the same", bestPython.wall, runCount, worstPython, bestPython.cpu);
        std::printf("  run / Python loop, best / best: %.2fx (on a CPU %.2fx; target at most %.1fx): %s\n",
                    pythonRatio, best.cpu / bestPython.cpu, kTargetPythonRatio,
                    pythonMet ? "met" : (sameBytes ? "MISSED" : "MISSED, the bytes differ"));
    }
    const double peer = *std::min_element(plain.begin(), plain.end());
    std::printf("  plain write of the same %.2f MB: best %.4f s; run / plain write: %.0fx\n",
                static_cast<double>(bytes.size()) / 1e6, peer, run / peer);
    std::printf("  reading every field of the same rows through the database layer alone: best %.3f s\n",
                *std::min_element(reads.begin(), reads.end()));
    std::printf("  peak memory during a run: %.1f MB above the %.1f MB held before it\n", peakGrowth,
                statusMegabytes("VmRSS:"));
    ok = ok && runMet && (pythonMet || !pythonRan);
    std::printf("  %s\n", ok ? "targets met" : "TARGETS MISSED");
    mandantDatabase.reset();
    globalDatabase.reset();
    db->Close();

    if (!child) {
        std::fflush(stdout);
        QProcess larger;
        larger.setProcessChannelMode(QProcess::ForwardedChannels);
        larger.start(QCoreApplication::applicationFilePath(), {QString::number(kPersons * 4)});
        larger.waitForFinished(-1);
    }
    return 0;
}

// A ".htt" report over generated persons: standard variables, a number loop, value markers with
// widths and formats, a substitution, a conditional block and two summed columns. Prints the
// run (median of three) beside the plain write of the same output bytes into a fresh file, and
// the run's peak memory above what the process held before it, and the peer: a plain Python
// loop that reads the same rows with its sqlite3 module and writes the same HTML (its bytes
// are compared with the run's). Then it runs itself again for four times the persons.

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
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

// The peer: what a user's own script would do for this list, formatting included. It measures
// itself from opening the database to closing the written file and prints the seconds.
const char* kPythonPeer = R"PY(
import sqlite3, sys, time, datetime
db, out = sys.argv[1], sys.argv[2]
start = time.perf_counter()
epoch = datetime.date(1899, 12, 30)
subst = {"M": "m\u00e4nnlich", "W": "weiblich"}
def money(v):
    t = f"{v:,.2f}"
    return t.replace(",", "_").replace(".", ",").replace("_", ".")
def number(v):
    if v == int(v) and abs(v) < 1e15:
        return str(int(v))
    return ("%.15g" % v).replace(".", ",")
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
    a = money(amount) if amount is not None else ""
    if a:
        total = float(number(total + float(a.replace(".", "").replace(",", "."))).replace(",", "."))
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
print(time.perf_counter() - start)
)PY";

// The Python loop's seconds, or a negative number when no python3 ran it.
double pythonSeconds(const QString& database, const QString& output) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return -1;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kPythonPeer), database, output});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::printf("  python peer failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    bool ok = false;
    const double s = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? s : -1;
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

    std::vector<double> runs;
    double peakGrowth = 0;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        QList<TemplateVariable> variables = base;
        resetPeak();
        const double before = statusMegabytes("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        const QString answer = generateReportFile(templ, output, {db}, variables, false, false);
        runs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        peakGrowth = std::max(peakGrowth, statusMegabytes("VmHWM:") - before);
        if (!answer.isEmpty()) {
            std::printf("  run failed: %s\n", qPrintable(answer));
            ok = false;
        }
    }
    QFile out(output);
    out.open(QIODevice::ReadOnly);
    const QByteArray bytes = out.readAll();
    std::vector<double> plain;
    for (int i = 0; i < 3; ++i)
        plain.push_back(
            plainWriteSeconds(bytes, QFile::encodeName(root.path() + QStringLiteral("/plain.html"))));
    std::vector<double> reads;
    for (int i = 0; i < 3; ++i)
        reads.push_back(readRowsSeconds(db));
    std::vector<double> pythons;
    const QString peerOutput = root.path() + QStringLiteral("/python.html");
    for (int i = 0; i < 3; ++i)
        pythons.push_back(pythonSeconds(root.path() + QStringLiteral("/kivra.mdb"), peerOutput));
    QFile peerFile(peerOutput);
    peerFile.open(QIODevice::ReadOnly);
    const bool sameBytes = peerFile.readAll() == bytes;
    const double run = median(runs);
    const double peer = median(plain);
    const double python = median(pythons);
    const double pythonRatio = python > 0 ? run / python : 0;
    const bool runMet = run <= kTargetSeconds || child;
    const bool pythonMet = python > 0 && sameBytes && pythonRatio <= kTargetPythonRatio;
    std::printf("  report run: %.3f s (median of 3), %.1f µs a person%s\n", run, run * 1e6 / kPersons,
                child ? "" : (runMet ? "; target at most 1 s: met" : "; target at most 1 s: MISSED"));
    std::printf("  peer, a plain Python loop over the same rows writing the same HTML: %.3f s (%s bytes)\n",
                python, sameBytes ? "the same" : "NOT the same");
    std::printf("  run / Python loop: %.2fx (target at most %.1fx): %s\n", pythonRatio, kTargetPythonRatio,
                pythonMet ? "met" : "MISSED");
    std::printf("  plain write of the same %.2f MB: %.4f s; run / plain write: %.0fx\n",
                static_cast<double>(bytes.size()) / 1e6, peer, run / peer);
    std::printf("  reading every field of the same rows through the database layer alone: %.3f s\n",
                median(reads));
    std::printf("  peak memory during a run: %.1f MB above the %.1f MB held before it\n", peakGrowth,
                statusMegabytes("VmRSS:"));
    ok = ok && runMet && pythonMet;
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

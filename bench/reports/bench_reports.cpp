// A ".htt" report over generated persons: standard variables, a number loop, value markers with
// widths and formats, a substitution, a conditional block and two summed columns. Prints the
// run (median of three) beside the plain write of the same output bytes into a fresh file, and
// the run's peak memory above what the process held before it; then runs itself again for four
// times the persons, so that the memory figures can be compared.

#include "common/comAppFolder.h"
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
constexpr double kTargetRatio = 3.0;

void createPersons(const dao::DatabasePtr& db) {
    dao::TableDef def = db->CreateTableDef(QStringLiteral("PERSONEN"));
    auto field = [&](const char* name, int type, int size = 0) {
        dao::Field f = def.CreateField(QString::fromLatin1(name), type, size);
        if (type == dao::dbText) f.setAllowZeroLength(true);
        def.AppendField(f);
    };
    field("KEY", dao::dbLong);
    field("NAME", dao::dbText, 50);
    field("VORNAME", dao::dbText, 50);
    field("GESCHLECHT", dao::dbText, 1);
    field("BETRAG", dao::dbDouble);
    field("GEBURTSTAG", dao::dbDate);
    field("ORT", dao::dbText, 50);
    dao::Index index = def.CreateIndex(QStringLiteral("KEY"));
    index.AppendField(QStringLiteral("KEY"));
    index.setPrimary(true);
    def.AppendIndex(index);
    db->AppendTableDef(def);

    const char* names[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
    const char* first[] = {"Jürgen", "Käthe", "Ägidius", "Maria", "Heinrich", "Sophie", "Otto", "Grete"};
    const char* places[] = {"Köln", "Ulm", "Passau", "Würzburg", "Kiel"};
    dao::WriteLock lock(db);
    for (int k = 1; k <= kPersons; ++k) {
        const std::array<Variant, 7> row{
            {Variant::fromLong(k), Variant(QString::fromUtf8(names[k % 8]) + QString::number(k)),
             Variant(QString::fromUtf8(first[k % 8])), Variant(k % 2 ? "M" : "W"),
             k % 10 == 0 ? Variant::null() : Variant(k * 1.25),
             Variant::fromDate(dateSerial(1900 + k % 100, 1 + k % 12, 1 + k % 28)),
             Variant(QString::fromUtf8(places[k % 5]))}};
        db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES (?, ?, ?, ?, ?, ?, ?)"),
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
    "<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source><setsummen>|3|4|</setsummen>\r\n<table>\r\n"
    "<repeat>\r\n<tr class='<variable>Klasse</variable>'><td><variable>LfdNr</variable></td>"
    "<td><value>NAME</value>, <value>VORNAME</value></td><td><value>GESCHLECHT</value></td>"
    "<td align='right'><value>BETRAG,12,r,#,##0.00</value></td><td><value>ORT,10</value></td>"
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

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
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
    const dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY [KEY]"));
    qint64 chars = 0;
    const int fields = rs->FieldCount();
    for (; !rs->isEOF(); rs->MoveNext())
        for (int i = 0; i < fields; ++i)
            chars += rs->Fields(i).Value().toString().size();
    rs->Close();
    return chars > 0 ? static_cast<double>(clock.nsecsElapsed()) / 1e9 : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "bench_reports N": one size only, in a process of its own (the memory comparison).
    const bool child = argc > 1;
    if (child) kPersons = std::max(100, std::atoi(argv[1]));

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
                qPrintable(loadAverage()));
    const dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(root.path() + QStringLiteral("/kivra.mdb"));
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
    const double run = median(runs);
    const double peer = median(plain);
    const double ratio = run / peer;
    std::printf("  report run: %.3f s (median of 3; target at most %.1f s), %.1f µs a person\n", run,
                kTargetSeconds, run * 1e6 / kPersons);
    std::printf(
        "  plain write of the same %.2f MB: %.4f s; run / plain write: %.1fx (target at most %.0fx)\n",
        static_cast<double>(bytes.size()) / 1e6, peer, ratio, kTargetRatio);
    std::printf("  reading every field of the same rows through the database layer alone: %.3f s\n",
                median(reads));
    std::printf("  peak memory during a run: %.1f MB above the %.1f MB held before it\n", peakGrowth,
                statusMegabytes("VmRSS:"));
    ok = ok && run <= kTargetSeconds && ratio <= kTargetRatio;
    std::printf("  %s\n", ok ? "targets met" : "TARGETS MISSED");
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

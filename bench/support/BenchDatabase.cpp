#include "BenchDatabase.h"

#include "common/comDatabaseHandles.h"
#include "database/comDBMCreate.h"
#include "database/comDBManagement.h"

#include <QFile>
#include <cstdio>

namespace kivra::bench {

int personsToRun(int fallback) {
    bool ok = false;
    const int persons = qEnvironmentVariableIntValue("KIVRA_BENCH_PERSONS", &ok);
    return ok && persons > 0 ? persons : fallback;
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

QString definitionFile() {
    return QStringLiteral(KIVRA_PROGRAM_DIR "/kivinit.def");
}

bool createProgramDatabase(const QString& dbPath) {
    if (!comDBMInternalCreateDatabase(definitionFile(), dbPath) ||
        comDBMOpenDatabase(globalDatabase, dbPath, false) != QLatin1String("opened")) {
        std::fprintf(stderr, "no database made from %s at %s\n", qPrintable(definitionFile()),
                     qPrintable(dbPath));
        return false;
    }
    mandantDatabase = globalDatabase;
    return true;
}

} // namespace kivra::bench

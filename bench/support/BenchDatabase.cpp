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

void writeDocumentFile(const QString& path, qint64 size, bool text, std::mt19937& random) {
    static const char* words[] = {"Brief", "an",     "die",      "Familie", "vom",  "Jahr", "und",    "der",
                                  "Taufe", "Kirche", "Rechnung", "Betrag",  "Euro", "Haus", "Garten", "Sohn"};
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    QByteArray chunk;
    chunk.reserve(1 << 16);
    qint64 left = size;
    while (left > 0) {
        chunk.clear();
        while (chunk.size() < (1 << 16)) {
            if (text) {
                chunk += words[random() % 16];
                chunk += (random() % 12 == 0) ? '\n' : ' ';
            } else {
                const quint32 v = random();
                chunk.append(reinterpret_cast<const char*>(&v), 4);
            }
        }
        const qint64 n = std::min<qint64>(left, chunk.size());
        f.write(chunk.constData(), n);
        left -= n;
    }
}

} // namespace kivra::bench

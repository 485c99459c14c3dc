/*
 * Gives the benchmarks their common ground: how many persons to run over, the database to run on,
 * documents to fill a folder with, and words for the machine and disk that a figure was taken on.
 * The descriptive functions read Linux's /proc and /sys and answer with a placeholder text where a
 * source cannot be read. Creating the database sets the global handles, so it must succeed before
 * a benchmark works through them.
 */
#include "BenchDatabase.h"

#include "common/comDatabaseHandles.h"
#include "database/comDBMCreate.h"
#include "database/comDBManagement.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace kivra::bench {

// An unset or non-numeric variable leaves ok false; zero and negative numbers parse but are turned
// down by the second test.
int personsToRun(int fallback) {
    bool ok = false;
    const int persons = qEnvironmentVariableIntValue("KIVRA_BENCH_PERSONS", &ok);
    return ok && persons > 0 ? persons : fallback;
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    // Keeps the first three fields: "0.52 0.58 0.59 1/389 4242" gives "0.52 0.58 0.59".
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

QString describeFileSystem(const QString& folder) {
    // Resolves symbolic links, since mount points are compared as real paths; a folder that does
    // not exist gives an empty path.
    const QString path = QFileInfo(folder).canonicalFilePath();
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return QStringLiteral("file system unknown");
    // The mount whose point is the longest leading part of the path.
    QString point, type, source, device, options;
    // The mount table writes blanks and tabs inside a path as octal escapes, so this may run only
    // after the line is split at blanks.
    auto unescape = [](QString text) {
        return text.replace(QStringLiteral("\\040"), QStringLiteral(" "))
            .replace(QStringLiteral("\\011"), QStringLiteral("\t"));
    };
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char(' '));
        // A varying number of optional fields stands before the lone dash, so type, source and
        // superblock options are counted from it.
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        if (fields.size() < 6 || dash < 6 || dash + 3 >= fields.size()) continue;
        const QString at = unescape(fields[4]);
        // The added slash keeps a mount at /data from claiming /database.
        const bool within = path == at || at == QLatin1String("/") || path.startsWith(at + QLatin1Char('/'));
        // On equal length the later line wins, because a later mount on the same point covers the
        // earlier one.
        if (!within || at.size() < point.size()) continue;
        point = at;
        device = fields[2];
        type = fields.value(dash + 1);
        source = fields.value(dash + 2);
        options = fields[5] + QLatin1Char(',') + fields.value(dash + 3);
    }
    if (point.isEmpty()) return QStringLiteral("file system unknown");
    const bool discard = options.split(QLatin1Char(',')).contains(QStringLiteral("discard"));
    // The kernel's name of the block device (vda, loop0): an ext4 with a journal has its journal
    // listed under it.
    const QString kernelName = QFileInfo(QStringLiteral("/sys/dev/block/") + device)
                                   .canonicalFilePath()
                                   .section(QLatin1Char('/'), -1);
    QString journal = QStringLiteral("journal unknown");
    if (type.startsWith(QLatin1String("ext")) && !kernelName.isEmpty())
        journal = QFileInfo::exists(QStringLiteral("/proc/fs/jbd2/") + kernelName + QStringLiteral("-8"))
                      ? QStringLiteral("with a journal")
                      : QStringLiteral("without a journal");
    else if (type == QLatin1String("tmpfs"))
        journal = QStringLiteral("in memory");
    // One call with all the texts fills them in a single pass, so a "%1" within a path stays as it
    // is.
    return QStringLiteral("%1 on %2 (%3) at %4, %5, %6")
        .arg(type, source, kernelName.isEmpty() ? device : kernelName, point, journal,
             discard ? QStringLiteral("discarding freed blocks at once")
                     : QStringLiteral("no online discard"));
}

QString definitionFile() {
    return QStringLiteral(KIVRA_PROGRAM_DIR "/kivinit.def");
}

bool createProgramDatabase(const QString& dbPath) {
    // The open is tried only once the create succeeded.
    if (!comDBMInternalCreateDatabase(definitionFile(), dbPath) ||
        comDBMOpenDatabase(globalDatabase, dbPath, false) != QLatin1String("opened")) {
        std::fprintf(stderr, "no database made from %s at %s\n", qPrintable(definitionFile()),
                     qPrintable(dbPath));
        return false;
    }
    // Both handles share one database, so closing it through either closes it for both.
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
        // Chunks are filled whole and the last is cut: 100000 random bytes go out as 65536 and
        // 34464. A text may thus end within a word.
        const qint64 n = std::min<qint64>(left, chunk.size());
        f.write(chunk.constData(), n);
        left -= n;
    }
}

} // namespace kivra::bench

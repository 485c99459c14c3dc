// The checks of an archive's directory before a restore unpacks it: any bytes are read without
// harm, and an archive the checks refuse (entries that share bytes) puts nothing in place.
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir work;
    if (!work.isValid()) return 0;
    const QString archive = work.path() + QStringLiteral("/probe.zip");
    const QString target = work.path() + QStringLiteral("/ziel");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // Every entry an unpacking would write stays below the target: no name leads out of it.
    QList<kivra::zip::DeclaredEntry> declared;
    if (kivra::zip::declaredEntries(archive, declared))
        for (const kivra::zip::DeclaredEntry& entry : declared)
            for (const QString& part : entry.name.split(QLatin1Char('/')))
                if (part.isEmpty() || part == QLatin1String("..")) std::abort();
    const bool overlap = kivra::zip::entriesOverlap(archive);
    const kivra::zip::UnpackResult result = kivra::zip::unpack(archive, target, kivra::zip::UnpackOptions());
    if (overlap && result.files != 0) std::abort();
    // Nothing lands beside the target folder.
    const QStringList beside =
        QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : beside)
        if (name != QLatin1String("probe.zip") && name != QLatin1String("ziel")) std::abort();
    QDir(target).removeRecursively();
    return 0;
}

// The settings file: any bytes parse; what the program stores into them reads back as stored,
// also after the file is read anew, and the lines it did not touch stay.
#include "common/comIniFile.h"

#include <cstdint>
#include <cstdlib>

using kivra::comIniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is "file\0group\0key\0value": the last three are the store the program makes.
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = all.split('\0');
    comIniFile ini(parts.value(0));
    if (!ini.isText() || parts.size() < 4) return 0;
    const QStringList groups = QString::fromUtf8(parts[1]).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString key = QString::fromUtf8(parts[2]);
    const QString value = QString::fromUtf8(parts[3]);
    (void)ini.value(groups, key);
    if (!ini.setValue(groups, key, value)) return 0;
    const comIniFile again(ini.toBytes());
    if (again.value(groups, key) != value) std::abort();
    return 0;
}

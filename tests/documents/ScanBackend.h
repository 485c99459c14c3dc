#pragma once

// The scanner of the tests: SANE's test backend with small pages, and the scan settings.

#include "common/comRegistry.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace kivra::test {

// SANE reads its configuration once per process: a private folder whose dll.conf names only the
// test backend, with a made-up resolution range and small pages.
inline void useTestBackend() {
    static const bool done = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/kivra-sane-") +
                            QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        writeFileBytes(dir + QStringLiteral("/dll.conf"), "test\n");
        writeFileBytes(
            dir + QStringLiteral("/test.conf"),
            "number_of_devices 1\nresolution_min 75.0\nresolution_max 600.0\nresolution_quant 1.0\n"
            "resolution 75.0\nbr_x 20.0\nbr_y 30.0\n");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir));
        return true;
    }();
    (void)done;
}

inline QString scanFolder() {
    const QString dir = dataFolder() + QStringLiteral("/Scans/");
    QDir().mkpath(dir);
    return dir;
}

inline void setScan(const char* key, const QString& value) {
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Scanning"), QString::fromUtf8(key), value);
}

inline QStringList listOf(const QString& result) {
    QStringList out = result.split(QLatin1Char('\t'));
    out.removeAll(QString());
    return out;
}

} // namespace kivra::test

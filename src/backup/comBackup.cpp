#include "backup/comBackup.h"

#include "common/comConvert.h"
#include "common/comHooks.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"

#include <QCoreApplication>

namespace kivra {

namespace {
QString app() {
    return QCoreApplication::applicationName();
}
} // namespace

QString comBackupAutoSection() {
    return QStringLiteral("AutoBackup\\") +
           QString::fromLatin1(
               callHook(hooks().uniqueDatabaseID, "uniqueDatabaseID", QString()).toUtf8().toHex().toUpper());
}

void comBackupAuto() {}

bool comBackupAutoActive(int mode) {
    const QString section = comBackupAutoSection();
    if (mode < 0) return GetSettingBool(app(), section, QStringLiteral("IsActive"), false);
    SaveSettingBool(app(), section, QStringLiteral("IsActive"), mode == 1);
    return mode == 1;
}

qint32 comBackupAutoJob() {
    const QString section = comBackupAutoSection();
    const qint32 job = CLngErrorless(GetSetting(app(), section, QStringLiteral("Job"), QStringLiteral("0")));
    const qint32 older = CLngErrorless(
        GetSetting(app(), QStringLiteral("Global"), QStringLiteral("AutoBackupJob"), QStringLiteral("0")));
    if (job != 0 || older <= 0) return job;
    SaveSetting(app(), QStringLiteral("Global"), QStringLiteral("AutoBackupJob"), QStringLiteral("0"));
    DeleteSetting(app(), QStringLiteral("Global"), QStringLiteral("AutoBackupJob"));
    DeleteSetting(app(), QStringLiteral("Global"), QStringLiteral("AutoBackupDate"));
    DeleteSetting(app(), QStringLiteral("Eigenschaften"), QStringLiteral("AutoBackup"));
    SaveSetting(app(), section, QStringLiteral("Job"), QString::number(older));
    return older;
}

qint32 comBackupSelectJob(qint32) {
    return 0;
}

void comBackupShowRestoreList() {}

void comBackupEditSet(qint32, qint32) {}

} // namespace kivra

#pragma once

#include "MainWindowFixture.h"

#include "common/comDatabaseHandles.h"
#include "platform/variant/comClock.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <memory>

namespace kivra::test {

// The running program with its data folder open, a fixed clock (13.12.2026 11:07:51) and a
// backup folder beside the data folder. Jobs and sets are rows written straight into the
// database, as the job dialogs would store them.
class BackupFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        clock = std::make_unique<FixedDateTimeSource>(QDateTime(QDate(2026, 12, 13), QTime(11, 7, 51)));
        backup = QFileInfo(dataFolder()).absolutePath() + QStringLiteral("/Sicherung");
    }
    void TearDown() override {
        clock.reset();
        MainWindowFixture::TearDown();
    }

    static void addJob(qint32 key, const QString& name) {
        globalDatabase->Execute(QStringLiteral("INSERT INTO BACKUPJOBS (JOBKEY, NAME) VALUES (?, ?)"),
                                {key, name});
    }
    static void addSet(qint32 key, qint32 job, const QString& name, const QString& source,
                       const QString& mask, const QString& target, bool zip, bool all, bool subfolders) {
        globalDatabase->Execute(
            QStringLiteral("INSERT INTO BACKUP (BAKKEY, JOBKEY, NAME, QUELLE, DATEIEN, ZIEL, "
                           "ZIP, ALLES, ORDNER) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {key, job, name, source, mask, target, zip ? -1 : 0, all ? -1 : 0, subfolders ? -1 : 0});
    }
    static void put(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFileBytes(path, bytes);
    }
    // The restore-set file of the fixed moment in folder.
    static QByteArray bakOf(const QString& folder) {
        return readFileBytes(folder + QStringLiteral("/Backup20261213_110751.bak"));
    }

    std::unique_ptr<FixedDateTimeSource> clock;
    QString backup;
};

} // namespace kivra::test

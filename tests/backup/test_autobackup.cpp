#include "ShellFixture.h"

#include "backup/comBackup.h"
#include "common/comOptionen.h"
#include "shell/prgMain.h"

using namespace kivra;

namespace {
class AutoBackup : public test::ShellFixture {};
} // namespace

TEST_F(AutoBackup, TheDatabaseIdentityIsWrittenOnceAndNamesItsGroupHexEncoded) {
    const QString id = getUniqueDatabaseID();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_FALSE(id.contains(QLatin1Char('\'')) || id.contains(QLatin1Char('"')) ||
                 id.contains(QLatin1Char('\\')));
    EXPECT_EQ(getUniqueDatabaseID(), id);
    EXPECT_EQ(comOptGetValue(QStringLiteral("UniqueDatabaseID"), QString()), id);

    comOptSetValue(QStringLiteral("UniqueDatabaseID"), QStringLiteral("a/b\\c\x01"));
    EXPECT_EQ(comBackupAutoSection(), QStringLiteral("AutoBackup\\612F625C6301"));
}

TEST_F(AutoBackup, EachDatabaseKeepsItsOwnSwitch) {
    comOptSetValue(QStringLiteral("UniqueDatabaseID"), QStringLiteral("erste/DB"));
    EXPECT_FALSE(comBackupAutoActive(-1));
    EXPECT_TRUE(comBackupAutoActive(1));
    EXPECT_TRUE(comBackupAutoActive(-1));
    EXPECT_EQ(setting(QStringLiteral("AutoBackup\\") +
                          QString::fromLatin1(QByteArray("erste/DB").toHex().toUpper()),
                      QStringLiteral("IsActive")),
              QStringLiteral("Ja"));

    comOptSetValue(QStringLiteral("UniqueDatabaseID"), QStringLiteral("zweite"));
    EXPECT_FALSE(comBackupAutoActive(-1));
    EXPECT_FALSE(comBackupAutoActive(7));
    comOptSetValue(QStringLiteral("UniqueDatabaseID"), QStringLiteral("erste/DB"));
    EXPECT_TRUE(comBackupAutoActive(-1));
}

TEST_F(AutoBackup, AnOlderGlobalJobIsTakenOverOnce) {
    EXPECT_EQ(comBackupAutoJob(), 0);
    save(QStringLiteral("Global"), QStringLiteral("AutoBackupJob"), QStringLiteral("3"));
    save(QStringLiteral("Global"), QStringLiteral("AutoBackupDate"), QStringLiteral("45000"));
    save(QStringLiteral("Eigenschaften"), QStringLiteral("AutoBackup"), QStringLiteral("Ja"));
    EXPECT_EQ(comBackupAutoJob(), 3);
    EXPECT_EQ(setting(comBackupAutoSection(), QStringLiteral("Job")), QStringLiteral("3"));
    EXPECT_FALSE(stored(QStringLiteral("Global"), QStringLiteral("AutoBackupJob")));
    EXPECT_FALSE(stored(QStringLiteral("Global"), QStringLiteral("AutoBackupDate")));
    EXPECT_FALSE(stored(QStringLiteral("Eigenschaften"), QStringLiteral("AutoBackup")));

    save(comBackupAutoSection(), QStringLiteral("Job"), QStringLiteral("5"));
    save(QStringLiteral("Global"), QStringLiteral("AutoBackupJob"), QStringLiteral("8"));
    EXPECT_EQ(comBackupAutoJob(), 5);
}

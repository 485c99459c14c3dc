/*
 * Checks the backup that runs by itself when the program ends: where its switch, job and last day
 * are stored, how older settings are taken over, and when a run is due. The settings sit in a
 * section named after the database's identity, so a test that changes the identity also changes
 * which settings are read. The run tests put a job and its settings in place, call the exit step
 * directly or close the main window, and then read the restore-set file and the stored day. The
 * fixed clock makes both predictable.
 */
#include "BackupFixture.h"
#include "ShellFixture.h"

#include "backup/comBackup.h"
#include "common/comOptionen.h"
#include "shell/kivMain.h"
#include "shell/prgMain.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "support/ScriptedAnswerer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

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

    // Each character becomes two hex digits: a is 61, the slash 2F, b 62, the backslash 5C, c 63
    // and the control character 01. The backslash of the identity therefore cannot act as a
    // separator in the section name.
    comOptSetValue(QStringLiteral("UniqueDatabaseID"), QStringLiteral("a/b\\c\x01"));
    EXPECT_EQ(comBackupAutoSection(), QStringLiteral("AutoBackup\\612F625C6301"));
}

TEST_F(AutoBackup, EachDatabaseKeepsItsOwnSwitch) {
    comOptSetValue(QStringLiteral("UniqueDatabaseID"), QStringLiteral("erste/DB"));
    EXPECT_FALSE(comBackupAutoActive(-1));
    // The argument 1 switches on, 0 switches off and -1 only asks; the result is the state after
    // the call. Another number, such as the 7 below, does not report an inactive switch as on.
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
    comBackupAutoActive(0); // else the unload at the test's end tries again
}

TEST_F(AutoBackup, AnOlderGlobalJobIsTakenOverOnce) {
    // Finding nothing to take over gives 0 and does not use up the takeover: the values saved next
    // are still picked up by the second call.
    EXPECT_EQ(comBackupAutoJob(), 0);
    save(QStringLiteral("Global"), QStringLiteral("AutoBackupJob"), QStringLiteral("3"));
    save(QStringLiteral("Global"), QStringLiteral("AutoBackupDate"), QStringLiteral("45000"));
    save(QStringLiteral("Eigenschaften"), QStringLiteral("AutoBackup"), QStringLiteral("Ja"));
    EXPECT_EQ(comBackupAutoJob(), 3);
    EXPECT_EQ(setting(comBackupAutoSection(), QStringLiteral("Job")), QStringLiteral("3"));
    EXPECT_FALSE(stored(QStringLiteral("Global"), QStringLiteral("AutoBackupJob")));
    EXPECT_FALSE(stored(QStringLiteral("Global"), QStringLiteral("AutoBackupDate")));
    EXPECT_FALSE(stored(QStringLiteral("Eigenschaften"), QStringLiteral("AutoBackup")));

    // A job in the database's own section wins: 5 is returned although the older place offers 8.
    save(comBackupAutoSection(), QStringLiteral("Job"), QStringLiteral("5"));
    save(QStringLiteral("Global"), QStringLiteral("AutoBackupJob"), QStringLiteral("8"));
    EXPECT_EQ(comBackupAutoJob(), 5);
}

namespace {

class AutoBackupRun : public test::BackupFixture {
protected:
    // Today's and yesterday's day numbers of the fixed clock.
    static QString day(int offset) {
        // Days are counted from 30.12.1899, so offset 0 gives "46369" and offset -1 gives "46368".
        return QString::number(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 13)) + offset);
    }
    void switchOn(qint32 job) {
        comBackupAutoActive(1);
        save(comBackupAutoSection(), "Job", QString::number(job));
    }
    QString last() { return setting(comBackupAutoSection(), "LastBackupDate"); }
    void addWorkingJob(qint32 job) {
        put(test::dataFolder() + "/Briefe/a.doc", "a");
        addJob(job, "Täglich");
        addSet(job * 10, job, "Briefe", "[Kartei]/Briefe", "*.doc", backup, true, true, false);
    }
    // The file name comes from the fixed clock and is the same for every run, so a file left by an
    // earlier run would count as a new one.
    bool ran() { return QFile::exists(backup + "/Backup20261213_110751.bak"); }
};

} // namespace

TEST_F(AutoBackupRun, TheJobRunsAtTheFirstExitOfADayOrAtEveryExitWhenAsked) {
    addWorkingJob(1);
    switchOn(1);
    struct Case {
        QString last;     // stored LastBackupDate, "" none
        QString eachStop; // "" none
        bool runs;
    };
    // The order matters: an empty eachStop leaves the stored value alone, so the first three cases
    // need EachStop to be unset, and the last must overwrite "Ja" with "Nein". Stored day 46368 is
    // before today's 46369 and runs; 46369 itself runs only with "Ja"; the later day 46374 does
    // not run.
    for (const Case& c : {Case{"", "", true}, Case{day(-1), "", true}, Case{day(0), "", false},
                          Case{day(0), "Ja", true}, Case{day(5), "Nein", false}}) {
        QDir(backup).removeRecursively();
        if (c.last.isEmpty())
            DeleteSetting("Kivra", comBackupAutoSection(), "LastBackupDate");
        else
            save(comBackupAutoSection(), "LastBackupDate", c.last);
        if (!c.eachStop.isEmpty()) save(comBackupAutoSection(), "EachStop", c.eachStop);
        comBackupAuto();
        EXPECT_EQ(ran(), c.runs) << c.last.toStdString() << " " << c.eachStop.toStdString();
        if (c.runs) {
            // The set carries the fixed title of the automatic run, not the job's own name
            // "Täglich".
            EXPECT_TRUE(bakOf(backup).contains("[BackupJob]Automatische Datensicherung\r\n"));
        }
        EXPECT_EQ(last(), c.runs ? day(0) : c.last);
        EXPECT_EQ(comProgressIndicatorWindow(), nullptr);
    }
}

TEST_F(AutoBackupRun, AFailedRunAsksAndKeepsTheDaySoTheNextExitTriesAgain) {
    // A changed-files set with one file that cannot be read.
    put(test::dataFolder() + "/Briefe/a.doc", "a");
    // This kernel entry accepts writes but no reads, so the copy fails even for root, whom
    // permission bits would not stop.
    QFile::link("/proc/self/clear_refs", test::dataFolder() + "/Briefe/b.doc");
    addJob(2, "Täglich");
    addSet(20, 2, "Briefe", "[Kartei]/Briefe", "*.doc", backup, false, false, false);
    switchOn(2);
    save(comBackupAutoSection(), "LastBackupDate", day(-3));
    test::LogCapture log(test::LogCapture::GeneralOnly);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* box) {
        // Asked while the progress window still stands.
        comProgressIndicatorForm* progress = comProgressIndicatorWindow();
        EXPECT_NE(progress, nullptr);
        if (progress) {
            EXPECT_EQ(progress->windowTitle(), "Automatische Datensicherung...");
            EXPECT_EQ(progress->labLine[0]->text(),
                      "Die automatische Datensicherung läuft...   Bitte warten...");
        }
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
        return box->result();
    });
    comBackupAuto();
    EXPECT_EQ(answers.texts(), QStringList({"Die Datensicherung war zumindest teilweise fehlerhaft. Soll die "
                                            "Logdatei angezeigt werden?"}));
    // The day moves on only after a run without errors. The readable file has been copied all the
    // same.
    EXPECT_EQ(last(), day(-3));
    EXPECT_EQ(test::readFileBytes(backup + "/a.doc"), "a");
    EXPECT_EQ(
        log.generalContaining("===== Datensicherungsauftrag 'Automatische Datensicherung' beendet =====")
            .size(),
        1);
    EXPECT_TRUE(comBackupAutoActive(-1));
    comBackupAutoActive(0); // else the unload at the test's end tries again
}

TEST_F(AutoBackupRun, AJobWithoutSetsSwitchesItselfOffSilently) {
    // No row is added for job 4, so the switch points at a job that has no sets.
    switchOn(4);
    save(comBackupAutoSection(), "LastBackupDate", day(-1));
    comBackupAuto(); // any message would fail the test
    EXPECT_FALSE(comBackupAutoActive(-1));
    EXPECT_EQ(last(), day(-1));
    EXPECT_FALSE(ran());
}

TEST_F(AutoBackupRun, TheOlderPropertyAndJobAreTakenOverAndRunAtExit) {
    // Without switchOn, both the job number and the active switch must come from the older
    // entries.
    addWorkingJob(3);
    save("Eigenschaften", "AutoBackup", "Ja");
    save("Global", "AutoBackupJob", "3");
    // Reached through the main window's unload, as when the program ends.
    ASSERT_TRUE(main->closeWithoutQuestion());
    EXPECT_TRUE(ran());
    EXPECT_EQ(setting(comBackupAutoSection(), "Job"), "3");
    EXPECT_EQ(setting(comBackupAutoSection(), "IsActive"), "Ja");
    EXPECT_EQ(setting("Eigenschaften", "AutoBackup"), "");
    EXPECT_EQ(setting("Global", "AutoBackupJob"), "");
    EXPECT_EQ(last(), day(0));
}

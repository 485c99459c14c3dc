#include "BackupFixture.h"

#include "backup/comBackup.h"
#include "common/comFolders.h"
#include "common/comModal.h"
#include "common/comOptionen.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "selection/comExport.h"
#include "shell/kivMain.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "support/ExportAnswers.h"
#include "support/ScriptedAnswerer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

using namespace kivra;

namespace {

class OpenLog : public test::BackupFixture {
protected:
    void TearDown() override {
        setWindowCloser([](QWidget*) {});
        BackupFixture::TearDown();
    }

    // The tree pass's log as the pass leaves it: ended, open for the user to read.
    static QPointer<comProgressLoggerForm> endedTreeLog() {
        comProgressLoggerStart(QStringLiteral("Erstelle den Stammbaum:"),
                               QStringLiteral("Stammbaum-Erstellung komplett..."));
        comProgressLoggerAllowStop();
        comProgressLoggerAddLines({QStringLiteral("Seite 1"), QStringLiteral("Seite 2")});
        comProgressLoggerStop(QStringLiteral("Fertig..."));
        return comProgressLoggerWindow();
    }

    static QStringList linesOf(const comProgressLoggerForm* log) {
        QStringList lines;
        for (int i = 0; log && i < log->lineCount(); ++i)
            lines << log->line(i);
        return lines;
    }
};

int overwriteAlways(QDialog* d) {
    d->findChildren<QRadioButton*>().value(1)->setChecked(true);
    d->findChild<QPushButton*>("cmdOK")->click();
    return d->result();
}

} // namespace

// The tree pass's log stays open once the pass has ended, and the pass waits for the user to
// close it; meanwhile the user runs other commands from the main window. None of them writes into
// that log or waits for it (a wait under the backup's or restore's modal dialog, which blocks the
// log, never ended): each does its own work and returns, and the log is as the pass left it.
TEST_F(OpenLog, NoCommandWritesIntoOrWaitsForTheEndedLogOfAnother) {
    comOptSetValue("UniqueDatabaseID", "Kennung-A");
    const QString data = expandPlaceholders("[Kartei]");
    put(data + "/Briefe/a.txt", "a");
    addJob(1, "Briefe");
    addSet(10, 1, "Briefe", "[Kartei]/Briefe", "*.txt", backup, true, true, false);
    const QString exported = QFileInfo(data).absolutePath() + "/personen.txt";
    // A command run as from its dialog: the job list and the restore list are modal.
    const auto inModalDialog = [](const std::function<void()>& run) {
        QDialog host;
        host.setWindowModality(Qt::ApplicationModal);
        host.show();
        run();
    };
    const struct {
        const char* command;
        std::function<void()> run;
        std::function<void()> check;
    } commands[] = {
        {"Daten sichern",
         [&] {
             inModalDialog([] {
                 test::ScriptedAnswerer answers;
                 EXPECT_TRUE(comBackupRunJob(1, "Briefe"));
             });
         },
         [&] { EXPECT_TRUE(QFileInfo::exists(backup + "/Backup20261213_110751.bak")); }},
        // Restores the set of the row before.
        {"Daten wiederherstellen",
         [&] {
             inModalDialog([&] {
                 test::ScriptedAnswerer answers;
                 answers.then(overwriteAlways).answer(1);
                 comBackupRestore(backup + "/Backup20261213_110751.bak");
                 EXPECT_TRUE(answers.texts()
                                 .value(answers.texts().size() - 1)
                                 .startsWith("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt!"))
                     << answers.texts().join('|').toStdString();
             });
         },
         [] { EXPECT_TRUE(globalDatabase); }},
        {"Export",
         [&] {
             const dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
                 QStringLiteral("SELECT KEY, SUCHCODE FROM PERSONEN"), dao::dbOpenDynaset);
             test::ScriptedAnswerer answers;
             answers.then(test::choosePath(exported)).answer(6).answer(1);
             comExportToTarget(dao::jetWorkspace, rs, nullptr, {"KEY", "SUCHCODE"}, QStringLiteral("Text"));
         },
         [&] { EXPECT_TRUE(QFileInfo::exists(exported)); }},
        {"Datenbanken reparieren",
         [this] {
             main->menuItem(QStringLiteral("Datei_Reparatur"))->setVisible(true);
             main->menuItem(QStringLiteral("Datei_Reparatur"))->setEnabled(true);
             test::ScriptedAnswerer answers;
             answers.answer(6).answer(1);
             click(QStringLiteral("Datei_Reparatur"));
             EXPECT_EQ(answers.texts().value(answers.texts().size() - 1),
                       QStringLiteral("Reparatur erfolgreich abgeschlossen!"));
         },
         [] { EXPECT_TRUE(globalDatabase); }},
        // Last: the program ends, after the automatic backup at its exit.
        {"Programmende",
         [this] {
             comBackupAutoActive(1);
             save(comBackupAutoSection(), "Job", "1");
             save(comBackupAutoSection(), "EachStop", "Ja");
             QFile::remove(backup + "/Backup20261213_110751.bak");
             test::ScriptedAnswerer answers;
             answers.answer(6);
             main->bQueryStop = true;
             EXPECT_TRUE(main->close());
         },
         [this] {
             EXPECT_EQ(mainForm(), nullptr);
             EXPECT_TRUE(QFileInfo::exists(backup + "/Backup20261213_110751.bak"));
             EXPECT_FALSE(setting(comBackupAutoSection(), "LastBackupDate").isEmpty());
         }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        const QPointer<comProgressLoggerForm> log = endedTreeLog();
        ASSERT_TRUE(log);
        const QStringList before = linesOf(log);
        QStringList after;
        // The pass waits for its log; the user's command runs meanwhile. A wait for the log from
        // inside the command is noted and ends at once, as the test must.
        QList<QPointer<QWidget>> waitedFor;
        bool running = false;
        setWindowCloser([&](QWidget* window) {
            waitedFor.append(window);
            if (running) return;
            running = true;
            c.run();
            after = linesOf(log);
            running = false;
        });
        comProgressLoggerWait();
        setWindowCloser([](QWidget*) {});
        ASSERT_EQ(waitedFor.size(), 1);
        EXPECT_EQ(waitedFor.first(), log.data());
        // The log closed by the command itself (the repair and the end close every window) had
        // nothing written into it before.
        if (!after.isEmpty()) EXPECT_EQ(after, before);
        c.check();
        if (log) log->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

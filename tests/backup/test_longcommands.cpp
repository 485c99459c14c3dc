#include "BackupFixture.h"

#include "backup/comBackup.h"
#include "backup/comZIP32.h"
#include "common/comBusyCancelScope.h"
#include "common/comFolders.h"
#include "common/comOptionen.h"
#include "common/comTickCount.h"
#include "grids/comGridActions.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/grid/ArrayTableModel.h"
#include "platform/grid/KivGridView.h"
#include "platform/printer/Printers.h"
#include "selection/comExport.h"
#include "shell/kivMain.h"
#include "shell/prgGlobal.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "support/RunningTicks.h"
#include "support/ScriptedAnswerer.h"
#include "support/TurnLedger.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <random>

using namespace kivra;

namespace {

// A data folder large enough for each command below to run for a second or more.
class LongCommands : public test::BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        comOptSetValue("UniqueDatabaseID", "Kennung-A");
        dao::WriteLock lock(mandantDatabase);
        std::mt19937 random(7);
        for (int key = 1; key <= 40000; ++key) {
            QString note(1000, Qt::Uninitialized);
            for (QChar& c : note)
                c = QChar(static_cast<char16_t>(u'a' + random() % 26));
            mandantDatabase->Execute(
                QStringLiteral("INSERT INTO PERSONEN (KEY, SUCHCODE, MEMO) VALUES (?, 'P', ?)"),
                {Variant::fromLong(key), note}, dao::dbFailOnError);
        }
        lock.commit();
    }
};

// The file dialog's answer; its close, which writes the dialog's own settings, is the user's.
test::ScriptedAnswerer::Step choosePath(const QString& path, test::TurnLedger*& watch) {
    return [path, &watch](QDialog* d) {
        if (watch) watch->leaveOutThisStretch();
        auto* dialog = qobject_cast<QFileDialog*>(d);
        EXPECT_TRUE(dialog) << d->metaObject()->className();
        if (!dialog) return static_cast<int>(QDialog::Rejected);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            field->setText(QFileInfo(path).fileName());
        else
            dialog->selectFile(path);
        d->accept();
        return dialog->result();
    };
}

// The restore's overwrite question: always overwrite.
int overwriteAlways(QDialog* d) {
    d->findChildren<QRadioButton*>().value(1)->setChecked(true);
    d->findChild<QPushButton*>("cmdOK")->click();
    return d->result();
}

// A backup job run as its menu item runs it.
std::function<void()> runJob(int id, const char* name) {
    return [id, name] {
        test::LogCapture log(test::LogCapture::GeneralOnly);
        test::ScriptedAnswerer answers;
        EXPECT_TRUE(comBackupRunJob(id, name)) << log.general().join('\n').toStdString();
    };
}

// The restore of a backup, its files always overwritten: the texts it said.
QStringList restoreAlways(const QString& bak) {
    test::ScriptedAnswerer answers;
    answers.then(overwriteAlways).answer(1);
    comBackupRestore(bak);
    return answers.texts();
}

} // namespace

// Each long command does its heavy part beside the window or in bounded steps: every wait for
// the work beside it ends in a turn of the event loop, a loop on the window's thread turns at
// least every few hundred steps, and the pump turns while the command runs, however long it runs.
// The milliseconds the window waits are measured by bench_freeze, not here.
TEST_F(LongCommands, TheWindowTakesItsTurnWhileEachRuns) {
    const QString data = expandPlaceholders("[Kartei]");
    const QString work = QFileInfo(data).absolutePath() + "/Arbeit";
    QDir().mkpath(work);
    {
        QByteArray bytes(48 << 20, Qt::Uninitialized);
        std::mt19937 random(11);
        for (char& b : bytes)
            b = static_cast<char>(random());
        put(work + "/gross/daten.bin", bytes);
    }
    // A folder of many small files: each file's own steps, not its bytes, take the time.
    const QString letters = work + "/Briefe";
    QDir().mkpath(letters);
    for (int i = 0; i < 20000; ++i)
        test::writeFileBytes(letters + QStringLiteral("/brief%1.txt").arg(i), "x");
    // The jobs and the form size are the user's settings from before, not part of what is
    // watched.
    comOptScaleFactor(1.0);
    addJob(1, "Kartei sichern");
    addSet(10, 1, "Kartei", "[Kartei]", "*.*", backup, true, true, true);
    addJob(2, "Briefe sichern");
    addSet(20, 2, "Briefe", letters, "*.*", backup + "/Briefe", true, true, true);
    test::TurnLedger* watching = nullptr;
    const struct {
        const char* command;
        std::function<void()> run;
    } commands[] = {
        {"Datenbanken reparieren",
         [this] {
             main->menuItem(QStringLiteral("Datei_Reparatur"))->setVisible(true);
             main->menuItem(QStringLiteral("Datei_Reparatur"))->setEnabled(true);
             test::ScriptedAnswerer answers;
             answers.answer(6).answer(1);
             click(QStringLiteral("Datei_Reparatur"));
             EXPECT_EQ(answers.texts().value(answers.texts().size() - 1),
                       QStringLiteral("Reparatur erfolgreich abgeschlossen!"));
             // The repair's copy of the database as it was is as large as the database and no
             // later command needs it: the backup below packs the database alone.
             EXPECT_TRUE(QFile::remove(expandPlaceholders("[Kartei]") + "/backupCompact_kivra.mdb"));
         }},
        {"Excel-Export",
         [&work, &watching] {
             const dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
                 QStringLiteral("SELECT KEY, SUCHCODE, MEMO FROM PERSONEN"), dao::dbOpenDynaset);
             test::ScriptedAnswerer answers;
             answers.then(choosePath(work + "/personen.xlsx", watching)).answer(6).answer(1);
             comExportToTarget(dao::jetWorkspace, rs, nullptr, {"KEY", "SUCHCODE", "MEMO"},
                               QStringLiteral("Excel 8.0"));
             EXPECT_GT(QFileInfo(work + "/personen.xlsx").size(), 1 << 20)
                 << answers.texts().join('|').toStdString();
             // What no later command reads goes at once: the run writes some hundred megabytes
             // beside every other test.
             QFile::remove(work + "/personen.xlsx");
         }},
        {"zip of one large file",
         [&work] {
             EXPECT_EQ(comZipFiles(work + "/gross/*.bin", work + "/gross.zip", false), 1);
             QDir(work + "/gross").removeRecursively();
             QFile::remove(work + "/gross.zip");
         }},
        {"Sicherung", runJob(1, "Kartei sichern")},
        // Runs on the backup of the row before.
        {"Wiederherstellung",
         [this] {
             const QStringList texts = restoreAlways(backup + "/Backup20261213_110751.bak");
             EXPECT_TRUE(texts.value(texts.size() - 1)
                             .startsWith("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! ("))
                 << texts.join('|').toStdString();
         }},
        {"Sicherung vieler kleiner Dateien", runJob(2, "Briefe sichern")},
        {"Wiederherstellung vieler kleiner Dateien",
         [this] {
             const QStringList texts = restoreAlways(backup + "/Briefe/Backup20261213_110751.bak");
             EXPECT_EQ(texts.value(texts.size() - 1),
                       QStringLiteral("Die Daten-Wiederherstellung wurde erfolgreich "
                                      "durchgeführt! (20000 Dateien wiederhergestellt)"))
                 << texts.join('|').toStdString();
         }},
    };
    for (const auto& c : commands) {
        test::TurnLedger ledger;
        watching = &ledger;
        c.run();
        watching = nullptr;
        // The heavy part ran beside the window or in counted steps, each followed by a turn.
        EXPECT_FALSE(ledger.runs().empty() && ledger.steppedTurns() == 0) << c.command;
        EXPECT_EQ(ledger.runsWithoutTurns(), 0) << c.command;
        EXPECT_LE(ledger.mostStepsBetweenTurns(), comTurnByClock::maxStepsBetweenTurns) << c.command;
        EXPECT_GT(ledger.turns(), 0u) << c.command;
        // Each command runs on what the one before left.
        if (HasFailure()) break;
    }
}

namespace {

// Notes at every turn of the window how far the progress window has come, and presses its
// "Abbrechen" once it has passed stopAt.
class ProgressAtTurns {
public:
    explicit ProgressAtTurns(int stopAt) : m_stopAt(stopAt) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            comProgressIndicatorForm* form = comProgressIndicatorWindow();
            auto* bar = form ? form->findChild<QProgressBar*>() : nullptr;
            if (!bar) return;
            values.append(bar->value());
            if (bar->value() >= m_stopAt && !m_pressed) {
                m_pressed = true;
                comProgressIndicatorCancelWithoutQuestion();
            }
        });
        m_timer.start();
    }
    // The most rows done between two turns.
    int longestStep() const {
        int longest = 0;
        for (int i = 1; i < values.size(); ++i)
            longest = std::max(longest, values[i] - values[i - 1]);
        return longest;
    }
    QList<int> values;

private:
    QTimer m_timer;
    int m_stopAt;
    bool m_pressed = false;
};

} // namespace

// The list's printout and report of a hundred thousand rows work a bounded step of rows between
// two turns of the window, and "Abbrechen" ends them with their word.
TEST(LongLists, PrintAndReportOfTheListTurnBetweenBoundedStepsAndStop) {
    const int rowCount = 100000;
    std::vector<std::vector<Variant>> rows;
    rows.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i)
        rows.push_back({Variant(QStringLiteral("Name %1").arg(i)), Variant(QStringLiteral("10.04.1950")),
                        Variant(QStringLiteral("DE-%1").arg(10000 + i % 90000))});
    ArrayTableModel model({QStringLiteral("NAME"), QStringLiteral("GEBURTSTAG"), QStringLiteral("LANDPLZ")});
    model.setRows(std::move(rows));
    KivGridView grid;
    grid.setRows(&model);
    grid.addColumn({QStringLiteral("Name"), QStringLiteral("NAME")});
    grid.addColumn({QStringLiteral("Geburtstag"), QStringLiteral("GEBURTSTAG")});
    grid.addColumn({QStringLiteral("Land-PLZ"), QStringLiteral("LANDPLZ")});
    const QString pdf = test::programFolder() + QStringLiteral("/liste.pdf");
    const QString html = test::programFolder() + QStringLiteral("/liste.html");
    test::writeFileBytes(html, "der alte Bericht");
    printer::installTestPrinters({{QStringLiteral("Testdrucker"), pdf}});
    test::RunningTicks ticks(1000);
    const int stopAt = 5000;
    const struct {
        const char* command;
        std::function<void()> run;
        QString said; // the box's text, %1 the rows done when stopped
        std::function<void()> left;
    } commands[] = {
        {"Liste drucken", [&] { gridPrint(&grid, QStringLiteral("Personen")); },
         QStringLiteral("Der Druck wurde abgebrochen: %1 von 100000 Zeilen wurden gedruckt."),
         // The pages printed stand, with the word that the printout stops there.
         [&] { EXPECT_GT(QFileInfo(pdf).size(), 0); }},
        {"Listenbericht", [&] { gridReport(&grid, html); },
         QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '%2' bleibt, wie sie war.")
             .replace(QStringLiteral("%2"), html),
         [&] {
             EXPECT_EQ(test::readFileBytes(html), QByteArray("der alte Bericht"));
             EXPECT_EQ(QDir(test::programFolder())
                           .entryList({QStringLiteral("*liste.html*")}, QDir::Files | QDir::Hidden),
                       QStringList{QStringLiteral("liste.html")});
         }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        test::ScriptedAnswerer answers;
        answers.answer(1);
        ProgressAtTurns turns(stopAt);
        c.run();
        ASSERT_GT(turns.values.size(), 10);
        EXPECT_LE(turns.longestStep(), kGridRowsPerStep);
        const int done = turns.values.last();
        EXPECT_GE(done, stopAt);
        EXPECT_LT(done, rowCount);
        ASSERT_EQ(answers.texts().size(), 1);
        EXPECT_EQ(answers.texts().first(), c.said.contains(QStringLiteral("%1")) ? c.said.arg(done) : c.said);
        c.left();
    }
    printer::removeTestPrinters();
}

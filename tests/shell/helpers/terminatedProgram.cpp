// The program with its main window over a data folder, ended by a signal (SIGTERM unless the third
// argument names another: INT, HUP, or TERM2 for a second SIGTERM during the exit work) while
// the case named by the first argument runs: a modal dialog, a long statement, the tree pass, a
// box Qt opens inside a file dialog, a backup started from its list, an export of a million rows
// into a text file or a workbook over an older one, or the automatic backup of an exit already
// under way. A case name ending in "+exit" has the automatic backup of a large
// file due at the exit. Prints what each dialog and command returned, innermost first, what the
// backup folder holds, then how long the exit took after the signal, and exits with the
// program's own exit code.
//   terminatedProgram <case> <data folder> [signal]     (the working folder is the program folder)

#include "backup/comBackup.h"
#include "backup/comBackupJobs.h"
#include "common/comAppFolder.h"
#include "common/comApplication.h"
#include "common/comBusyCancelScope.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comLocale.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "database/comDBManagement.h"
#include "familytree/prgStammbaum.h"
#include "platform/dao/Dao.h"
#include "platform/dao/Recordset.h"
#include "selection/comExport.h"
#include "shell/TerminationHandler.h"
#include "shell/comBrowser.h"
#include "shell/kivMain.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comSelectDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace kivra;

namespace {

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QElapsedTimer g_sinceSignal;
// The case has reached the point where the signal is due.
bool g_ready = false;

int visibleDialogs() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible()) ++n;
    return n;
}

// Opens the case's dialogs as a command of the main window would; returns how many are open at
// the deepest point.
int depthOf(const QString& which) {
    return which == QLatin1String("nested") || which == QLatin1String("filebox") ? 2
           : which == QLatin1String("idle")                                      ? 0
                                                                                 : 1;
}

bool usesReadyFlag(const QString& which) {
    return which == QLatin1String("busy") || which == QLatin1String("tree") ||
           which == QLatin1String("exitbackup") || which == QLatin1String("backup") ||
           which == QLatin1String("export") || which == QLatin1String("xlsx");
}

// The file an export case writes over: it holds "alt" before.
QString exportTarget(const QString& which) {
    return QDir::cleanPath(dataFolder + (which == QLatin1String("xlsx") ? QStringLiteral("../Ziel.xlsx")
                                                                        : QStringLiteral("../Ziel.txt")));
}

// An export of a million rows (the persons, each a hundred times) into the case's target, over
// the older file: the file chosen in the dialog, its replacement confirmed; the signal comes
// while the rows are copied. Prints what the export said at its end, with the target's name
// left out, and what the target then holds.
void runExport(const QString& which) {
    const QString target = exportTarget(which);
    QFile old(target);
    if (old.open(QIODevice::WriteOnly)) old.write("alt");
    old.close();
    const QString logPath = dataFolder + QStringLiteral("../export.log");
    QFile::remove(logPath);
    generalLog = new comLogFile;
    generalLog->setFilename(logPath);
    generalLog->setAddDate(false);
    generalLog->setAddTime(false);
    auto* user = new QTimer(mainForm());
    QObject::connect(user, &QTimer::timeout, user, [user, target, chosen = false]() mutable {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                user->stop();
                g_ready = true;
                box->button(QMessageBox::Yes)->click();
                return;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && !chosen) {
                chosen = true;
                QTimer::singleShot(0, dialog, [dialog, target] {
                    dialog->setDirectory(QFileInfo(target).absolutePath());
                    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        name->setText(QFileInfo(target).fileName());
                    static_cast<QDialog*>(dialog)->accept();
                });
                return;
            }
        }
    });
    user->start(20);
    const dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
        QStringLiteral("SELECT A.KEY, A.SUCHCODE FROM PERSONEN AS A, ZIFFER AS Z"), dao::dbOpenDynaset);
    comExportToTarget(dao::jetWorkspace, rs, nullptr, {QStringLiteral("KEY"), QStringLiteral("SUCHCODE")},
                      which == QLatin1String("xlsx") ? QStringLiteral("Excel 8.0") : QStringLiteral("Text"));
    dao::closeQuietly(rs);
    generalLog->FlushLog();
    QFile log(logPath);
    const QString said = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    for (QString line : said.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (line.contains(QLatin1String("Export")))
            report(QStringLiteral("export '%1'").arg(line.replace(target, QStringLiteral("ZIEL"))));
    QFile written(target);
    report(QStringLiteral("target '%1'")
               .arg(written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.read(16)) : QString()));
}

QString backupTarget() {
    return dataFolder + QStringLiteral("../Sicherung");
}

// A job whose one set zips the data folder, with a file that does not pack; every exit runs it.
// The backup started from its list must still be packing when the signal has been taken, so that
// it is stopped before it keeps its archive: seconds of packing there, however loaded the machine.
// Elsewhere the file is small, since each exit packs it whole and a loaded machine packs slowly.
void prepareExitBackup(int megabytes) {
    QFile big(dataFolder + QStringLiteral("Ballast.bin"));
    if (big.open(QIODevice::WriteOnly)) {
        QRandomGenerator random(QRandomGenerator::global()->generate());
        std::vector<quint32> chunk((1 << 20) / sizeof(quint32));
        for (int i = 0; i < megabytes; ++i) {
            random.fillRange(chunk.data(), chunk.size());
            big.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<qint64>(chunk.size() * sizeof(quint32)));
        }
    }
    QDir(backupTarget()).removeRecursively();
    QDir().mkpath(backupTarget());
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO BACKUPJOBS (JOBKEY, NAME) VALUES (1, 'Beim Beenden')"));
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO BACKUP (BAKKEY, JOBKEY, NAME, QUELLE, DATEIEN, ZIEL, "
                       "ZIP, ALLES, ORDNER) VALUES (1, 1, 'Daten', ?, '*.*', ?, -1, -1, 0)"),
        {dataFolder, backupTarget()});
    SaveSetting(QStringLiteral("Kivra"), comBackupAutoSection(), QStringLiteral("Job"), QStringLiteral("1"));
    SaveSetting(QStringLiteral("Kivra"), comBackupAutoSection(), QStringLiteral("EachStop"),
                QStringLiteral("Ja"));
}

// Persons enough that the tree pass runs far longer than the exit may take.
void preparePersons() {
    globalDatabase->Execute(QStringLiteral("CREATE TABLE ZIFFER (N LONG)"));
    for (int n = 0; n < 100; ++n)
        globalDatabase->Execute(QStringLiteral("INSERT INTO ZIFFER (N) VALUES (%1)").arg(n));
    globalDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN"));
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN (KEY, SUCHCODE, KIVRAUM) SELECT A.N * 100 + B.N + 1, "
                       "'P' & (A.N * 100 + B.N + 1), True FROM ZIFFER AS A, ZIFFER AS B"));
}

void runCase(const QString& which) {
    if (which == QLatin1String("busy")) {
        // A statement of a command under the busy scope, as a slow stored filter runs.
        comBusyCancelScope running;
        g_ready = true;
        try {
            mandantDatabase->OpenRecordset(
                QStringLiteral("SELECT Count(*) AS C FROM ZIFFER AS A, ZIFFER AS B, "
                               "ZIFFER AS C, ZIFFER AS D, ZIFFER AS E"),
                dao::dbOpenSnapshot);
            report(QStringLiteral("busy finished"));
        } catch (const dao::DaoError& e) {
            report(QStringLiteral("busy %1").arg(e.number()));
        }
    } else if (which == QLatin1String("tree")) {
        int settled = 0;
        const TreePass pass = writeAllTreePages([&](const QStringList&) {
            ++settled;
            g_ready = true;
            QCoreApplication::processEvents();
        });
        report(QStringLiteral("tree ") +
               (pass.stoppedAt.isEmpty() ? QStringLiteral("whole") : QStringLiteral("stopped")));
    } else if (which == QLatin1String("filebox")) {
        // Qt's own warning inside the file dialog: the name typed does not exist.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        name->setText(QStringLiteral("gibt-es-nicht.txt"));
                    static_cast<QDialog*>(dialog)->accept();
                }
        });
        report(QStringLiteral("file '%1'")
                   .arg(FileOpen(QStringLiteral("Text (*.txt)|*.txt"), QStringLiteral("Öffnen"), dataFolder,
                                 QString(), mainForm(), true, false)));
    } else if (which == QLatin1String("backup")) {
        // "Datensicherung starten...": the job chosen, "OK", the question answered "Ja"; the
        // signal comes while its archive is written.
        auto* user = new QTimer(mainForm());
        QObject::connect(user, &QTimer::timeout, user, [user, clicked = false]() mutable {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    user->stop();
                    box->button(QMessageBox::Yes)->click();
                    return;
                }
                if (auto* jobs = qobject_cast<comBackupJobs*>(w); jobs && !clicked) {
                    clicked = true;
                    // Outside this timer's call: its question is answered by the next one.
                    QTimer::singleShot(0, jobs, [jobs] { jobs->cmdOK->click(); });
                    return;
                }
            }
        });
        user->start(20);
        auto* running = new QTimer(mainForm());
        QObject::connect(running, &QTimer::timeout, running, [running] {
            if (!comBackupIsRunning()) return;
            g_ready = true;
            running->stop();
        });
        running->start(20);
        report(QStringLiteral("list %1").arg(comBackupSelectJob(0)));
    } else if (which == QLatin1String("export") || which == QLatin1String("xlsx")) {
        runExport(which);
    } else if (which == QLatin1String("exitbackup")) {
        g_ready = true;
        mainForm()->closeWithoutQuestion();
        return;
    } else if (which == QLatin1String("option") || which == QLatin1String("nested")) {
        if (which == QLatin1String("nested")) {
            // Inside the selection dialog's loop, as its own code would ask.
            QTimer::singleShot(0, [] {
                report(QStringLiteral("message %1").arg(showMessage(QStringLiteral("Weiter?"), msgOKCancel)));
            });
        }
        report(QStringLiteral("option %1")
                   .arg(comSelectOption(QStringLiteral("Allgemeine und Farb-Einstellungen"),
                                        QStringLiteral("Spalten-Definitionen"),
                                        QStringLiteral("Einstellungen"), 1)));
    } else if (which == QLatin1String("value")) {
        report(QStringLiteral("value '%1'")
                   .arg(comSelectValue(QStringLiteral("12"), QStringLiteral("Anzahl"), QStringLiteral("Wert"),
                                       true)));
    } else if (which == QLatin1String("property")) {
        comBackupEditJob(0);
        report(QStringLiteral("property"));
    } else if (which == QLatin1String("list")) {
        report(QStringLiteral("list %1").arg(comBackupSelectJob(0)));
    } else if (which == QLatin1String("question")) {
        report(QStringLiteral("question ") + (askYesNo(QStringLiteral("Alle löschen?"), ansYes)
                                                  ? QStringLiteral("Ja")
                                                  : QStringLiteral("Nein")));
    } else if (which == QLatin1String("progress")) {
        comProgressIndicatorStart(QStringLiteral("Arbeit..."), 1, true, true, mainForm(), 20);
        ProgressIndicatorGuard guard;
        int steps = 0;
        while (!comProgressIndicatorIsCanceled()) {
            comProgressIndicatorSetProgress(++steps % 100);
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        report(QStringLiteral("progress canceled"));
    }
    // A dialog asked for after the request returns at once, cancelled.
    if (which != QLatin1String("idle"))
        report(QStringLiteral("after %1").arg(showMessage(QStringLiteral("Noch etwas?"), msgYesNoCancel)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    prepareWebEngineProcess();
    comApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    installGermanEnvironment();
    QApplication::setQuitOnLastWindowClosed(false);
    installTerminationHandler();

    QString which = QString::fromLocal8Bit(argv[1]);
    const bool exitBackupDue = which.endsWith(QLatin1String("+exit")) || which == QLatin1String("exitbackup");
    which.remove(QLatin1String("+exit"));
    const QString signalName = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("TERM");
    const int signal = signalName == QLatin1String("INT")   ? SIGINT
                       : signalName == QLatin1String("HUP") ? SIGHUP
                                                            : SIGTERM;
    setProgramFolder(QDir::currentPath());
    baseFolder = QDir::currentPath();
    dataFolder = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    mainDBPath = dataFolder + QStringLiteral("kivra.mdb");
    if (comDBMOpenDatabase(globalDatabase, mainDBPath, false) != QLatin1String("opened")) return 3;
    mandantDatabase = globalDatabase;
    auto* main = new kivMain();
    main->show();
    // Due at exit, with a job that has no sets: the exit switches it off, without a word.
    comBackupAutoActive(1);
    report(QStringLiteral("section ") + comBackupAutoSection());
    if (which == QLatin1String("busy") || which == QLatin1String("tree") ||
        which == QLatin1String("export") || which == QLatin1String("xlsx"))
        preparePersons();
    if (exitBackupDue) prepareExitBackup(which == QLatin1String("backup") ? 40 : 4);

    QTimer::singleShot(0, main, [which] { runCase(which); });
    auto* watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, which, signal, signalName] {
        if (usesReadyFlag(which) ? !g_ready : visibleDialogs() < depthOf(which)) return;
        // The backup's archive is being written.
        if (which == QLatin1String("exitbackup") && !comProgressIndicatorWindow()) return;
        watch->stop();
        g_sinceSignal.start();
        ::kill(::getpid(), signal);
        if (signalName == QLatin1String("TERM2"))
            QTimer::singleShot(100, [] { ::kill(::getpid(), SIGTERM); });
    });
    watch->start(20);
    const int code = runMainWindowLoop();
    if (g_sinceSignal.isValid()) std::fprintf(stderr, "exit after %lld ms\n", g_sinceSignal.elapsed());
    if (exitBackupDue) {
        // The archive and its restore-set file, and nothing of an archive left half written nor
        // a set file that names no archive.
        const QDir target(backupTarget());
        QStringList others = target.entryList(QDir::Files | QDir::Hidden);
        const QStringList archives = target.entryList({QStringLiteral("*.zip")}, QDir::Files);
        others.removeAll(archives.value(0));
        for (const QString& name : target.entryList({QStringLiteral("*.bak")}, QDir::Files)) {
            QFile set(target.filePath(name));
            if (archives.size() == 1 && set.open(QIODevice::ReadOnly) &&
                set.readAll().contains("[zipFile]" + archives[0].toLatin1() + "\r\n"))
                others.removeAll(name);
        }
        report(QStringLiteral("archives %1 others '%2'")
                   .arg(archives.size())
                   .arg(others.join(QLatin1Char(' '))));
    }
    report(QStringLiteral("exit %1").arg(g_sinceSignal.isValid() ? g_sinceSignal.elapsed() : 0));
    return code;
}

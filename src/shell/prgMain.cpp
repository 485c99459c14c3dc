#include "shell/prgMain.h"

#include "backup/comBackup.h"
#include "common/comAppFolder.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolderTrust.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comFunctions.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "common/comOptionen.h"
#include "common/comProgramInfo.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comText.h"
#include "database/comDBMMaintenance.h"
#include "database/comDBManagement.h"
#include "database/comKartei.h"
#include "familytree/prgStammbaum.h"
#include "persons/kivPersonenliste.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/variant/Variant.h"
#include "selection/comExport.h"
#include "shell/comAbout.h"
#include "shell/kivMain.h"
#include "shell/kivStartMenue.h"
#include "shell/prgGlobal.h"
#include "shell/prgHooks.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comSystemInfo.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <utility>

namespace kivra {

namespace {

QString app() {
    return QCoreApplication::applicationName();
}

const QString kExclusiveMessage = QStringLiteral(
    "Die globale Datenbank konnte nicht geöffnet werden!\r\nMöglicherweise ist die Datenbank auf einem "
    "anderen Arbeitsplatz in exklusivem Zugriff.");

// A database another program holds: the layer's words name the file and who holds it where the
// system tells (a program of this computer); only a holder nobody here can name leaves the guess
// about another workstation.
QString exclusiveMessage(const QString& holder) {
    if (holder.isEmpty()) return kExclusiveMessage;
    return QStringLiteral("Die globale Datenbank konnte nicht geöffnet werden!\r\n") + holder;
}

// What opening a database undid of a change a killed program left unfinished, for the main
// window's status bar once it is there.
QString undoneNotice;

void showUndoneNotice() {
    kivMain* main = mainForm();
    if (!main || undoneNotice.isEmpty()) return;
    main->setPanelText(QStringLiteral("StatusText"), undoneNotice);
    undoneNotice.clear();
}

// The data as they are now are those before that change: said, since the user may have thought
// it done.
void tellUndoneChanges() {
    for (const QString& path : dao::takeUndoneChanges()) {
        undoneNotice =
            msgText(QStringLiteral(
                        "Eine nicht abgeschlossene Änderung der Datenbank '$0' wurde beim Öffnen rückgängig "
                        "gemacht."),
                    {path});
        writeLog(undoneNotice);
    }
    showUndoneNotice();
}

// The end of a start whose database is missing or cannot be used, when no other folder was chosen:
// it names the file and what is wrong with it; a lock held elsewhere has its own message.
QString unusableMessage(const QString& path, const QString& why, bool running) {
    const QString text =
        why.isEmpty() ? msgText(QStringLiteral("Die globale Datenbank '$0' ist nicht vorhanden!"), {path})
                      : msgText(QStringLiteral("Die globale Datenbank '$0' kann nicht geöffnet werden: $1"),
                                {path, why});
    return running ? text : text + QStringLiteral("\r\nDas Programm kann nicht gestartet werden!");
}

void showUnexpectedError(const QString& routine, int number, const QString& description) {
    showMessage(msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - \"$2\""),
                        {routine, number, description}),
                msgCritical);
}

// The message of the grid check; the support address is the installation's.
QString gridMissingMessage() {
    return msgText(
               QStringLiteral("Die Windows-Systemdatei '$1' für die Komponente '$0' ist nicht vorhanden oder "
                              "defekt und kann nicht geöffnet werden! \r\n\r\nAm besten Sie installieren "
                              "zumindest die Systemdateien (Morvex) oder gleich die komplette Anwendung neu. "
                              "\r\n"),
               {QStringLiteral("True DBGrid Data Bound Grid"), QStringLiteral("tdbg8.ocx")}) +
           QStringLiteral("Bei Fragen melden Sie sich gerne unter E-Mail '") + supportEMail() +
           QStringLiteral("' oder per Telefon, dann wird das Problem behoben.");
}

// Leading and trailing blanks off; other white space is part of the text.
QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// The start after the workspace exists; false ends it.
bool runStart() {
    if (!Main_OpenDB()) {
        dao::jetWorkspace.Close();
        comAboutCloseSplash();
        return false;
    }

    writeTrace(QStringLiteral("Main: Setzen allgemeiner Optionen"));
    try {
        comOptReiterModern(0);
    } catch (...) {
    }
    try {
        const qint32 position = comOptFensterposition(-1);
        centreWindows = position == 1;
        placementFlags = position == 2 ? 15 : 12;
    } catch (...) {
    }
    try {
        listsMaximized = comOptListenMaximieren(-1);
    } catch (...) {
    }

    comAboutCloseSplash();

    if (comDLLAvailable(QStringLiteral("tdbg8.ocx")) == 0) {
        showMessage(gridMissingMessage(), msgCritical);
        closeAllDatabases();
        dao::jetWorkspace.Close();
        return false;
    }

    auto* main = new kivMain();
    main->setWindowTitle(programTitle);
    updateMainMenus(QStringLiteral("kivMain"));

    const QString folder = GetFolder(mainDBPath);
    main->setPanelText(QStringLiteral("Mandant"), QStringLiteral("  ") + folder + QStringLiteral("  "));
    main->setPanelText(QStringLiteral("UserID"), QStringLiteral("  "));

    // The folder opened is listed in the card index; entry "01" keeps the folder it names.
    comKarteiKeepFolder(folder, true);

    main->show();
    showUndoneNotice();
    comAboutShowNotice(0);

    if (GetSetting(app(), QStringLiteral("Global"), QStringLiteral("Version")) != programVersion) {
        SaveSetting(app(), QStringLiteral("Global"), QStringLiteral("Version"), programVersion);
        showWhatsNew(false);
    }

    showStartWindow();
    return true;
}

// A failure ends the start: the main window goes without its unload, the databases close.
void abandonStart() {
    comAboutCloseSplash();
    if (kivMain* main = mainForm()) {
        main->hide();
        delete main;
    }
    closeAllDatabases();
    dao::jetWorkspace.Close();
}

} // namespace

bool Main() {
    installFrameHooks();
    // The start reads many settings and stores the defaults of those missing: one write at its end.
    SettingsWriteHold settingsHold;
    try {
        debugMode = initLogging(QString());
        writeLog(programTitle + QStringLiteral(" wurde gestartet..."));

        baseFolder = getStartFolder();
        writeLog(QStringLiteral("Ordner: ") + baseFolder);
        // What a file export killed on the way left beside its target goes now, whichever data
        // folder this start opens, not only at the next export into that folder.
        comExportSweepAbandonedTemporaries();

        const QString folder = getDataFolder(false, baseFolder);
        mainDBPath = folder + QStringLiteral("kivra.mdb");
        dataFolder = folder;

        comAboutShowSplash(QStringLiteral("Das Programm wird gestartet..."));
        return runStart();
    } catch (const dao::DaoError& e) {
        showUnexpectedError(QStringLiteral("Main"), e.number(), e.description());
    } catch (const std::exception& e) {
        showUnexpectedError(QStringLiteral("Main"), 0, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showUnexpectedError(QStringLiteral("Main"), 0, QString());
    }
    abandonStart();
    return false;
}

namespace {

// The logbook keeps the newest logs of a name; older ones go, except those that a program still
// running writes.
constexpr int kLogbookKept = 20;

void pruneLogbook(const QString& folder, const QString& name) {
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(name) +
                                         QStringLiteral("\\d{8}-\\d{4}(-\\d+)?\\.log$"),
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList logs;
    for (const QString& file : QDir(folder).entryList(QDir::Files, QDir::Name | QDir::Reversed))
        if (pattern.match(file).hasMatch()) logs.append(file);
    for (qsizetype i = kLogbookKept; i < logs.size(); ++i) {
        const QString path = folder + QLatin1Char('/') + logs.at(i);
        if (!logFileInUse(path)) QFile::remove(path);
    }
}

} // namespace

bool initLogging(const QString& logName) {
    // The program folder where it can be written, else the user's state folder.
    const QString folder = logFolder();
    bool debug = false;
    if (GetSetting(app(), QStringLiteral("Global"), QStringLiteral("Fehlersuche"), QStringLiteral("Nein")) ==
        QLatin1String("Ja")) {
        delete traceLog;
        traceLog = new comLogFile();
        traceLog->setAddDir(true);
        traceLog->startFresh(folder + QStringLiteral("/trace.log"));
        debugAtStart = true;
        debug = true;
    }
    SaveSetting(app(), QStringLiteral("Global"), QStringLiteral("Fehlersuche"), QStringLiteral("Nein"));

    const QString name = logName.trimmed().isEmpty() ? app() : logName;
    QString path;
    const bool logbook = comOptLogbuch(-1);
    const QString logbookFolder = folder + QStringLiteral("/Logbuch");
    if (logbook) {
        MakePath(logbookFolder);
        path = logbookFolder + QLatin1Char('/') + name +
               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")) +
               QStringLiteral(".log");
    } else {
        path = folder + QLatin1Char('/') + name + QStringLiteral(".log");
    }
    delete generalLog;
    generalLog = new comLogFile();
    generalLog->startFresh(path);
    if (logbook) pruneLogbook(logbookFolder, name);
    return debug;
}

bool creationFailed = false;
bool newDataFolder = false;

namespace {

bool folderIsEmpty(const QString& folder) {
    const QDir dir(folder);
    return !dir.exists() ||
           dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

bool Main_OpenDB() {
    writeTrace(QStringLiteral("Main_OpenDB - Start"));
    // Nothing of a folder others may change is read or settled before the user trusts them: the
    // folder of the name, the one the database really lies in once its links are followed, and
    // the database file itself.
    QString why;
    const bool trusted = comDataFileTrust(mainDBPath, &why);
    QString state = QStringLiteral("error");
    if (trusted) {
        // A restore cut short may have left the database half moved; it is settled before it opens,
        // and never opened while another program settles it.
        if (!comBackupFinishRestore(QFileInfo(mainDBPath).absolutePath())) {
            closeAllDatabases();
            return false;
        }
        // A compaction cut short by an older program may have left the data beside the database.
        if (const QString leftover = comDBMCompactLeftover(mainDBPath); !leftover.isEmpty()) {
            writeLog(leftover);
            showMessage(leftover, msgExclamation);
        }
        // A folder trusted earlier still leaves the words of its question here: what follows
        // says only what the opening found.
        why.clear();
        state = comDBMOpenDatabase(globalDatabase, mainDBPath, true, &why);
    } else {
        writeLog(why);
    }
    writeLog(QStringLiteral("Öffne die globale Datenbank '") + mainDBPath + QStringLiteral("'  (") + state +
             QStringLiteral(")"));
    tellUndoneChanges();

    QString failure;
    bool giveUp = false;
    bool creating = false;
    creationFailed = false;
    // Once the main window is up, a failed opening leaves the program running on the folder it
    // had: the start's "cannot be started" would be wrong there.
    const bool running = mainForm() != nullptr;
    if (state == QLatin1String("error") || state == QLatin1String("missing")) {
        const QString answer = comDBMShowNewDBDialog(mainDBPath, why, running,
                                                     newDataFolder && state == QLatin1String("missing"));
        if (answer == QLatin1String("NEW") && !trusted) {
            // A new database in the folder would be as much theirs as the old one.
            giveUp = true;
            failure = running ? why : why + QStringLiteral("\r\nDas Programm kann nicht gestartet werden!");
        } else if (answer == QLatin1String("NEW")) {
            creating = true;
            if (comDBMCreateWithProgress(QStringLiteral("Hauptdatenbank"), mainDBPath,
                                         QStringLiteral("kivinit.def")))
                state = comDBMOpenDatabase(globalDatabase, mainDBPath, false);
            if (state != QLatin1String("opened")) {
                giveUp = true;
                creationFailed = true;
                failure = running
                              ? msgText(QStringLiteral("Das Erstellen der Datenbank '$0' ist gescheitert!"),
                                        {mainDBPath})
                              : QStringLiteral("Das Erstellen der globalen Datenbank ist gescheitert!\r\nDas "
                                               "Programm kann nicht gestartet werden!");
            }
        } else if (answer == QLatin1String("CHANGE")) {
            const QString folder = getDataFolder(true, QString());
            if (folder.trimmed().isEmpty() || folder + QStringLiteral("kivra.mdb") == mainDBPath) {
                giveUp = true;
                failure = unusableMessage(mainDBPath, why, running);
            } else {
                mainDBPath = folder + QStringLiteral("kivra.mdb");
                dataFolder = folder;
                // A folder that holds nothing yet (made in the folder dialog a moment ago) is a new
                // one, welcomed as Datei › Neu… welcomes it; only a folder with other files in it
                // may be the one whose database was renamed or moved.
                const bool wasNew = std::exchange(newDataFolder, folderIsEmpty(folder));
                // The folder's own opening has told the user what went wrong there.
                if (!Main_OpenDB()) giveUp = true;
                newDataFolder = wasNew;
            }
        } else {
            giveUp = true;
        }
    } else if (state == QLatin1String("wrong version")) {
        if (comDBMConvertWithProgress(QStringLiteral("Hauptdatenbank"), mainDBPath,
                                      QStringLiteral("kivinit.def")))
            state = comDBMOpenDatabase(globalDatabase, mainDBPath, false);
        if (state != QLatin1String("opened")) {
            giveUp = true;
            failure = QStringLiteral(
                "Das Konvertieren der globalen Datenbank ist gescheitert!\r\nDas Programm kann "
                "nicht gestartet werden!");
        }
    } else if (state == QLatin1String("exclusiv")) {
        giveUp = true;
        failure = exclusiveMessage(why);
    } else if (state != QLatin1String("opened")) {
        giveUp = true;
    }

    if (giveUp) {
        if (!failure.isEmpty()) comProgressLoggerAdd(failure, true);
        comProgressLoggerStop(creating ? QStringLiteral("Erstellung abgebrochen...")
                                       : QStringLiteral("Konvertierung abgebrochen..."));
        comProgressLoggerWait();
        closeAllDatabases();
        return false;
    }

    mandantDatabase = globalDatabase;
    comProgressLoggerAdd(QStringLiteral("Fertig mit dem Erstellen der Datenbanken."), false);
    comProgressLoggerStop(QStringLiteral("Zum Starten von ") + productName +
                              QStringLiteral(" können Sie dieses Fenster \r\nnun schliessen..."),
                          LoggerNext::Close);
    comProgressLoggerWait();
    // A database that can only be read keeps the identity it has; giving it one would fail.
    if (!globalDatabase->isReadOnly()) getUniqueDatabaseID();
    writeTrace(QStringLiteral("Main_OpenDB - Ende"));
    return true;
}

bool reopenMainDB(const QString& previousFolder) {
    closeAllDatabases();
    if (Main_OpenDB()) return true;
    const bool failedCreation = creationFailed;
    // The persons entered next belong where the user was, not in the folder the program starts
    // with.
    const bool back =
        !IsEmptyOrNull(previousFolder) && FileExists(previousFolder + QStringLiteral("kivra.mdb"));
    const QString folder = back ? previousFolder : getDataFolder(false, baseFolder);
    mainDBPath = folder + QStringLiteral("kivra.mdb");
    dataFolder = folder;
    Main_OpenDB();
    creationFailed = failedCreation;
    return false;
}

void closeAllDatabases() {
    writeLog(QStringLiteral("Alle Datenbanken werden geschlossen."));
    dao::closeQuietly(globalDatabase);
    globalDatabase.reset();
    dao::closeQuietly(mandantDatabase);
    mandantDatabase.reset();
}

void closeAllForms(bool includeStartMenu) {
    // The list is taken afresh after every window: closing one may close or open others.
    QList<QPointer<QWidget>> visited;
    for (;;) {
        QWidget* next = nullptr;
        for (QWidget* form : loadedForms()) {
            if (visited.contains(form)) continue;
            next = form;
            break;
        }
        if (!next) break;
        visited.append(next);
        const QString name = next->objectName();
        const bool keep =
            name == QLatin1String("kivMain") || (name == QLatin1String("kivStartMenue") && !includeStartMenu);
        if (!keep) formWindow(next)->close();
        QCoreApplication::processEvents();
    }
}

void showStartWindow() {
    autoBerufActive = comOptAutoReferenz(1, -1);
    autoNotizActive = comOptAutoReferenz(2, -1);
    const qint32 value = comOptStartWindow(-1);
    switch (value) {
    case 0:
        comOptStartWindow(0);
        showNewStartMenue();
        break;
    case 1:
        showNewStartMenue();
        showFirstTreePage();
        break;
    case 2:
        showPersonList();
        break;
    default:
        break;
    }
}

void showPersonList() {
    kivMain* main = mainForm();
    const bool hadCursor = main != nullptr;
    if (hadCursor) QApplication::setOverrideCursor(Qt::BusyCursor);
    if (QWidget* list = FindForm(QStringLiteral("kivPersonenliste"))) {
        bringFormToFront(list);
    } else {
        showNewPersonenliste();
    }
    if (hadCursor) QApplication::restoreOverrideCursor();
}

void showWhatsNew(bool askWeb) {
    if (FileExists(QStringLiteral("neues.chm"))) {
        openDocument(QStringLiteral("neues.chm"));
    } else if (askWeb) {
        const QString host = makerWebHost();
        if (!host.isEmpty()) openUrl(host + QStringLiteral("kivra/update.htm"));
    }
}

QString getUniqueDatabaseID() {
    QString candidate = scrambleText(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
    candidate.remove(QLatin1Char('\''));
    candidate.remove(QLatin1Char('"'));
    candidate.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (comOptGetValue(QStringLiteral("UniqueDatabaseID"), QString()).trimmed().isEmpty())
        comOptSetValue(QStringLiteral("UniqueDatabaseID"), trimBlanks(candidate));
    return comOptGetValue(QStringLiteral("UniqueDatabaseID"), candidate);
}

} // namespace kivra

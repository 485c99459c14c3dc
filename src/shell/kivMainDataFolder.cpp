// The main window's commands on data folders and the database: open another data folder, check
// and repair the database, choose the start folder.

#include "shell/kivMainCommands.h"

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comFunctions.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "database/comDBMCreate.h"
#include "database/comDBMMaintenance.h"
#include "database/comKartei.h"
#include "database/comPrimaryKey.h"
#include "shell/kivMain.h"
#include "shell/prgGlobal.h"
#include "shell/prgMain.h"
#include "shell_ui/comProgressIndicator.h"

#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <optional>

namespace kivra {

namespace {

// Whether any window but the main window (and, without withStartMenu, the start menu) is still
// loaded. Windows that closed are destroyed first, so only those that refused to close count.
bool otherWindowsLoaded(bool withStartMenu = true) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* form : loadedForms()) {
        const QString name = formName(form);
        if (name == QLatin1String("kivMain")) continue;
        if (!withStartMenu && name == QLatin1String("kivStartMenue")) continue;
        return true;
    }
    return false;
}

} // namespace

void openDataFolder(const QString& folder, bool made) {
    if (IsEmptyOrNull(folder)) return;
    QString f;
    // A stored Windows path names no folder here.
    if (!localPath(folder, f)) return;
    if (!PathExists(f)) MakePath(f);
    if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    if (!PathExists(f)) {
        showMessage(msgText(QStringLiteral("Der Ordner '$0' kann nicht angelegt werden."), {f}), msgCritical);
        return;
    }

    closeAllForms(true);
    // A window that stays open keeps the open database and the folder it belongs to.
    if (otherWindowsLoaded()) return;
    const QString had = dataFolder;
    mainDBPath = f + QStringLiteral("kivra.mdb");
    dataFolder = f;

    // After a failed creation the user is back on the folder he had and may pick another one.
    newDataFolder = made;
    const bool reopened = reopenMainDB(had);
    newDataFolder = false;
    if (!reopened && creationFailed &&
        askYesNo(QStringLiteral("Möchten Sie einen anderen Ordner aus der Kartei öffnen?"), ansYes)) {
        const QString other = comKarteiSelect();
        if (!IsEmptyOrNull(other)) {
            openDataFolder(other);
            return;
        }
    }
    if (IsEmptyOrNull(mainDBPath) || !FileExists(mainDBPath) || !globalDatabase) return;

    const QString opened = GetFolder(mainDBPath);
    // The folder the user made and works in is the one the next start opens.
    if (made && reopened && mainDBPath == f + QStringLiteral("kivra.mdb"))
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("DBPath"), f);
    // A folder opened another way than from the card index (chosen when its database was
    // missing) is listed there too, so that Datei › Öffnen… finds it again.
    comKarteiKeepFolder(opened, false);
    kivMain* main = mainForm();
    if (main)
        main->setPanelText(QStringLiteral("Mandant"), QStringLiteral("  ") + opened + QStringLiteral("  "));
    // A database that can only be read was announced as such when it opened.
    if (!globalDatabase->isReadOnly())
        showMessage(msgText(QStringLiteral("Die Datenbanken im Ordner '$0' sind nun geöffnet."), {opened}),
                    msgInformation);
    if (main) main->fillPrintListMenu(QStringLiteral("Person"));
    showStartWindow();
}

void checkDatabase() {
    comProgressIndicatorLayout(QStringLiteral("0"), QString());
    comProgressIndicatorStart(QStringLiteral("Datenbankprüfung..."), 0, false, false, mainForm(), 100,
                              QString());
    ProgressIndicatorGuard stop;
    comProgressIndicatorSetText(0, msgText(QStringLiteral("Die Datenbankprüfung läuft...")) +
                                       QStringLiteral("   ") + msgText(QStringLiteral("Bitte warten...")));
    // The check's statements can run long on a large file: the window keeps painting meanwhile.
    dao::CancelScope statements(mandantDatabase, comProgressIndicatorCancelToken());
    comDBMCheckDatabase(mandantDatabase, true, QStringLiteral("USTSATZ|"));
}

void repairDatabases() {
    if (!askYesNo(QStringLiteral("Datenbanken jetzt reparieren?"), ansYes)) return;

    // Every step runs whatever the one before reported; the message at the end tells whether
    // all of them succeeded.
    bool complete = true;
    auto step = [&complete](const QString& what, const std::function<bool()>& run) {
        bool done = false;
        try {
            done = run();
        } catch (...) {
            writeLog(errorLogLine(QStringLiteral("Datenbanken reparieren: ") + what, currentFailure()));
        }
        if (!done) {
            writeLog(QStringLiteral("Datenbanken reparieren: '") + what +
                     QStringLiteral("' NICHT erfolgreich!"));
            complete = false;
        }
    };

    // The windows over the database close first, as for a switch of the data folder: a list left
    // open would show empty rows as if the data were gone. One that stays open (its changes not
    // let go) keeps the repair from running; the start menu reads the database only when used.
    closeAllForms(false);
    if (otherWindowsLoaded(false)) return;
    closeAllDatabases();
    // The compaction and the checks after it run on a thread of their own for a large file; the
    // window says what runs meanwhile.
    comProgressIndicatorLayout(QStringLiteral("0"), QString());
    comProgressIndicatorStart(QStringLiteral("Datenbanken reparieren..."), 0, false, false, mainForm(), 100,
                              QString());
    std::optional<ProgressIndicatorGuard> progress(std::in_place);
    comProgressIndicatorSetText(0, msgText(QStringLiteral("Die Datenbanken werden repariert...")) +
                                       QStringLiteral("   ") + msgText(QStringLiteral("Bitte warten...")));
    step(QStringLiteral("Komprimieren"),
         [] { return comDBMCompactDatabase(QStringLiteral("Hauptdatenbank"), mainDBPath); });
    step(QStringLiteral("Öffnen"), [] { return Main_OpenDB(); });
    // A data folder made before the definition's sort indexes gets them here.
    step(QStringLiteral("Indizes"),
         [] { return comDBMAddDefinitionIndexes(QStringLiteral("kivinit.def"), mandantDatabase); });

    // Keys that other rows refer to (persons, backup jobs and sets) keep their numbers: only
    // the counters follow. Delivered definitions are numbered below 1000, own ones above 999.
    const struct {
        const char* table;
        const char* key;
        bool global;
        qint32 mode;
    } reorganisations[] = {
        {"BACKUP", "BAKKEY", true, -1},       {"BACKUPJOBS", "JOBKEY", true, -1},
        {"DRUCKLISTEN", "LSTKEY", true, 999}, {"FILTER", "FIKEY", true, 999},
        {"REPORTS", "REPKEY", true, 999},     {"PERSONEN", "KEY", false, -1},
        {"DOKUMENTE", "DKEY", false, 0},
    };
    for (const auto& r : reorganisations) {
        const QString table = QString::fromLatin1(r.table);
        const QString key = QString::fromLatin1(r.key);
        step(table, [&] {
            const dao::DatabasePtr& db = r.global ? globalDatabase : mandantDatabase;
            // The renumbering's statements give the window its turns as the check's do.
            const dao::CancelScope statements(db, comProgressIndicatorCancelToken());
            return db && comPrimaryKeyReorg(table, key, key, db, r.mode, 0, 0);
        });
    }
    // The print-list menu holds the lists' keys, which may have changed.
    if (kivMain* main = mainForm()) {
        step(QStringLiteral("Drucklisten-Menü"), [main] {
            if (!globalDatabase) return false;
            main->fillPrintListMenu(QStringLiteral("Person"));
            return true;
        });
    }

    progress.reset();
    if (complete)
        showMessage(QStringLiteral("Reparatur erfolgreich abgeschlossen!"), msgInformation);
    else
        showMessage(QStringLiteral("Die Reparatur konnte nicht vollständig ausgeführt werden! Einzelheiten "
                                   "stehen in der Logdatei."),
                    msgCritical);
}

void chooseStartFolder() {
    const QString f = getDataFolder(true, QString());
    if (IsEmptyOrNull(f)) return;
    const QString database = f + QStringLiteral("kivra.mdb");
    bool openNow = false;
    if (FileExists(database)) {
        openNow = askYesNo(
            msgText(QStringLiteral(
                        "Sollen die Datenbanken aus dem gewählten Ordner '$0' sofort geöffnet werden?"),
                    {f}),
            ansYes);
    }
    comKarteiSetStandard(f);
    if (openNow) {
        if (database != mainDBPath) openDataFolder(f);
        return;
    }
    showMessage(msgText(QStringLiteral("Als neuer Start-Ordner ist '$0' festgelegt. Die Änderung wird beim "
                                       "nächsten Starten der Anwendung wirksam."),
                        {f}),
                msgInformation);
    endProgram();
}

} // namespace kivra

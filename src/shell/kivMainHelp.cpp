// The help menu's own commands: the help file or documentation, the maker's web pages, remote
// maintenance, the debug mode and the log files.

#include "shell/kivMainCommands.h"

#include "common/comAppFolder.h"
#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "shell/comAbout.h"
#include "shell/kivMain.h"

#include <QAction>

namespace kivra {

// A local help file takes precedence; without one, the request goes through openInternetPage,
// which also handles the case of no usable address.
void showHelp() {
    if (FileExists(QStringLiteral("kivra.chm")))
        openDocument(QStringLiteral("kivra.chm"));
    else
        openInternetPage(QStringLiteral("Webseite"), QStringLiteral("/kivra/doku/index.htm"));
}

// The address comes from a settings key plus a page path. An empty result ends in the "not
// possible" message, so openUrl is not reached with an empty address.
void openInternetPage(const QString& hostKey, const QString& page) {
    const QString address = internetAddress(hostKey, page);
    if (address.isEmpty()) {
        showNotPossible();
        return;
    }
    openUrl(address);
}

void openRemoteMaintenance() {
    const QString address = internetSetting(QStringLiteral("FernwartungSeite"));
    if (address.isEmpty()) {
        showNotPossible();
        return;
    }
    openUrl(address);
}

// Keeps three things in step: the debugMode flag, the lifetime of traceLog and the state of the
// repair item. Without a main window nothing changes, since the mode is read from its menu.
void switchDebugMode() {
    kivMain* main = mainForm();
    if (!main) return;
    // The item's click has inverted its mark already: the mark is the new mode.
    debugMode = main->menuItem(QStringLiteral("Hilfe_Fehlersuche"))->isChecked();
    QAction* repair = main->menuItem(QStringLiteral("Datei_Reparatur"));
    if (debugMode) {
        // Dropping an existing log first means that switching on twice leaves a single trace log;
        // deleting null does nothing.
        delete traceLog;
        traceLog = new comLogFile();
        traceLog->setAddDir(true);
        traceLog->startFresh(logFolder() + QStringLiteral("/trace.log"));
        showMessage(QStringLiteral("Der Fehlersuch-Modus wurde eingeschaltet..."), msgInformation);
        repair->setVisible(true);
        repair->setEnabled(true);
    } else {
        if (traceLog) traceLog->CloseLog();
        delete traceLog;
        // The pointer has to be null after the delete, because showLogFiles and the next switch
        // both test or delete it.
        traceLog = nullptr;
        showMessage(QStringLiteral("Der Fehlersuch-Modus wurde ausgeschaltet..."), msgInformation);
        repair->setEnabled(false);
    }
}

// The general log opens whatever the mode, the trace log only while debug mode is on and the log
// exists. Each gets its note before it is opened.
void showLogFiles() {
    if (generalLog) {
        writeLog(QStringLiteral("Logdatei anzeigen..."));
        generalLog->EditLog();
    }
    if (debugMode && traceLog) {
        writeTrace(QStringLiteral("Logdatei anzeigen..."));
        traceLog->EditLog();
    }
}

} // namespace kivra

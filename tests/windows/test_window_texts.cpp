// Every window shows its whole texts. ctest runs this executable three times: at 96 dpi; with Qt's
// own scaling off, at 120 dpi, where the fonts grow against the pixels (KIVRA_TEST_DPI names the
// setting of the run); and at the form size 150 % (KIVRA_TEST_FORMSIZE).

#include "WindowTexts.h"
#include "shell/MainWindowFixture.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include "backup/comBackup.h"
#include "backup/comBackupJobDetails.h"
#include "backup/comBackupJobs.h"
#include "backup/comBackupRestoreListe.h"
#include "backup/comBackupSatz.h"
#include "binding/comZusatzfelderEigenschaften.h"
#include "binding/comZusatzfelderListe.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "database/comDBMNewDB.h"
#include "database/comKartei.h"
#include "database/comKarteiDetails.h"
#include "database/comKarteiListe.h"
#include "database/comPrimaryKey.h"
#include "documents/comDokZuordnen.h"
#include "documents/comDokumentEigenschaften.h"
#include "documents/comMinitext.h"
#include "documents/comScannen.h"
#include "grids/comMarkieren.h"
#include "grids/comTDBGridLayout.h"
#include "grids/comTDBGridOptionen2Dialog.h"
#include "grids/comTDBGridOptionenDialog.h"
#include "grids/comTDBGridSpaltenDefDialog.h"
#include "persons/kivPersonSelect.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/kivPersonenliste.h"
#include "persons/kivReferenzPersonenliste.h"
#include "persons/prgPerson.h"
#include "platform/printer/Printers.h"
#include "platform/variant/comClock.h"
#include "printing/comDrucklistenDialog.h"
#include "printing/comDrucklistenEigenschaften.h"
#include "printing/comDruckvorschau.h"
#include "printing/comPrinterDefEigenschaften.h"
#include "printing/comPrinterDefListe.h"
#include "printing/comPrinterDialog.h"
#include "printing/comPrinterOptionenDialog.h"
#include "refdata/comReferenzdatenEigenschaften.h"
#include "refdata/comReferenzdatenListe.h"
#include "refdata/comReferenzdatenPLZEigenschaften.h"
#include "refdata/comReferenzdatenPLZListe.h"
#include "reports/comReportDialog.h"
#include "reports/comReportEigenschaften.h"
#include "selection/comExportFelderUndZiel.h"
#include "selection/comExportQuelle.h"
#include "selection/comFilterDialog.h"
#include "selection/comFilterEigenschaften.h"
#include "selection/comKomfortfilterDialog.h"
#include "selection/comUpdateDialog.h"
#include "shell/comAboutDialog.h"
#include "shell/comBrowser.h"
#include "shell/kivMain.h"
#include "shell/kivStartMenue.h"
#include "shell/prgHooks.h"
#include "shell_ui/comDialogForm.h"
#include "shell_ui/comOptionenDialog.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "shell_ui/comSelectDirectoryDialog.h"
#include "shell_ui/comSelectOptionDialog.h"
#include "shell_ui/comSelectValueDialog.h"
#include "shell_ui/comSystemInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <functional>

using namespace kivra;
using namespace kivra::test;

namespace {

// A desktop's screen for the runs at 96 dpi too (the run at 120 dpi has one of this size), so
// the main window can grow to what its windows need, as it does on the user's desktop.
const BeforeApplication desktopScreen([] {
    if (qEnvironmentVariableIntValue("KIVRA_TEST_DPI") > 0) return;
    static QTemporaryDir folder;
    const QString config = folder.path() + QStringLiteral("/screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, "
               "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
});

int expectedDpi() {
    const int dpi = qEnvironmentVariableIntValue("KIVRA_TEST_DPI");
    return dpi > 0 ? dpi : 96;
}

void useEntries(int count) {
    for (int i = 1; i <= count; ++i) {
        const QString folder = test::dataFolder() + QStringLiteral("/Kartei %1").arg(i);
        QDir().mkpath(folder);
        comKarteiSave(QStringLiteral("Familie Mustermann %1").arg(i), folder, QString(), QString(),
                      QStringLiteral("00"));
    }
}

// A window of the program as the user first sees it, or one state of it (a page of a tabbed
// dialog). A later window joins by a line here.
struct WindowCase {
    const char* name;
    std::function<QWidget*()> open;
    QStringList overlays = {};
};

template <typename T> QWidget* plain() {
    return new T;
}

QWidget* optionsPage(int page) {
    auto* d = new comOptionenDialog;
    d->tbs->setCurrentIndex(page);
    return d;
}

// A page of a list settings dialog, opened for an empty section without recordset.
template <typename T> QWidget* listSettingsPage(int page) {
    auto* d = new T;
    if constexpr (std::is_same_v<T, comTDBGridSpaltenDefDialog>)
        d->constructor(QStringLiteral("Personenliste"), dao::RecordsetPtr(), QString());
    else
        d->constructor(QStringLiteral("Personenliste"), dao::RecordsetPtr());
    if constexpr (!std::is_same_v<T, comTDBGridOptionen2Dialog>) {
        d->show();
        d->tbsOptions->setCurrentIndex(page);
    }
    return d;
}

// The sheet of a stored person whose father and document carry dates, at one of its tabs.
QWidget* storedPersonSheet(int tab) {
    // Each tab's case opens the sheet anew: the persons are stored once, since two persons holding
    // one key are refused by every command that opens one.
    mandantDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE [KEY] IN (1, 2)"));
    mandantDatabase->Execute(QStringLiteral("DELETE FROM DOKUMENTE WHERE DKEY = 1"));
    mandantDatabase->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, GEBURTSTAG) VALUES "
                                            "(2, 'Mustermann, Friedrich Wilhelm', ?)"),
                             {Variant::fromDate(dateSerial(1920, 5, 3))});
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, VKEY) VALUES (1, 'Mustermann, Erika', 2)"));
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO DOKUMENTE (DKEY, FILENAME, KATEGORIE, KEYTYPE, [KEY], "
                       "DATUM) VALUES (1, '[Dokumente]/Brief.odt', 'Brief', 'KEY', 1, ?)"),
        {Variant::fromDate(dateSerial(1988, 12, 28))});
    openPerson(1);
    kivPersonenEigenschaften* sheet = nullptr;
    for (QWidget* form : loadedForms())
        if (auto* found = qobject_cast<kivPersonenEigenschaften*>(form)) sheet = found;
    if (sheet) sheet->selectTab(tab);
    return sheet;
}

// A person born on this day, whose row the person list's rule draws bold.
void insertBornToday(const QString& plz) {
    const QDate today = currentDate();
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, LAND, PLZ, WOHNORT, "
                       "GEBURTSTAG) VALUES (1, 'Mustermann, Erika', 'Mustermann', "
                       "'DE', ?, 'Darmstadt', ?)"),
        {plz, Variant::fromDate(dateSerial(1950, today.month(), today.day()))});
}

// The person list shown with a person born on this day, once its rule has drawn the row bold.
kivPersonenliste* personListWithBoldRow(const QString& plz) {
    insertBornToday(plz);
    auto* list = new kivPersonenliste;
    list->show();
    QDeadlineTimer deadline(5000);
    while (!list->dbgListe->cellStyle(0, 0).bold.value_or(false) && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_TRUE(list->dbgListe->cellStyle(0, 0).bold.value_or(false)) << "no row is bold";
    return list;
}

const WindowCase windowCases[] = {
    {"kivMain", [] { return static_cast<QWidget*>(mainForm()); }},
    {"kivStartMenue", plain<kivStartMenue>},
    {"comKarteiListe",
     [] {
         useEntries(5);
         return static_cast<QWidget*>(new comKarteiListe);
     }},
    {"comKarteiDetails",
     [] {
         useEntries(1);
         auto* d = new comKarteiDetails;
         d->constructor(QStringLiteral("01"));
         return static_cast<QWidget*>(d);
     }},
    {"comOptionenDialog Allgemein", [] { return optionsPage(0); }},
    {"comOptionenDialog Vorgaben", [] { return optionsPage(1); }},
    {"comSelectDirectoryDialog",
     [] {
         auto* d = new comSelectDirectoryDialog;
         d->constructor(test::dataFolder(), QString());
         return static_cast<QWidget*>(d);
     }},
    {"comSelectOptionDialog",
     [] {
         auto* d = new comSelectOptionDialog;
         d->constructor(QStringLiteral("vorhandene Einträge überschreiben"),
                        QStringLiteral("vorhandene Einträge beibehalten"), QStringLiteral("abbrechen"),
                        QString(), QString(), QStringLiteral("Einträge übernehmen"));
         return static_cast<QWidget*>(d);
     }},
    {"comSelectValueDialog",
     [] {
         auto* d = new comSelectValueDialog;
         d->constructor(QStringLiteral("12"), QStringLiteral("Anzahl Generationen"), QStringLiteral("Wert"));
         return static_cast<QWidget*>(d);
     }},
    {"comAboutDialog",
     [] {
         auto* d = new comAboutDialog;
         d->constructor(QString(), QString(), false, true);
         return static_cast<QWidget*>(d);
     }},
    {"comAboutDialog at the start",
     [] {
         auto* d = new comAboutDialog;
         d->constructor(QString(), QString(), true, false);
         return static_cast<QWidget*>(d);
     }},
    {"comSysInfoDialog", plain<comSysInfoDialog>},
    {"comProgressIndicatorForm",
     [] {
         comProgressIndicatorLayout(QStringLiteral("0, 1, 5"), QStringLiteral("0, 5"));
         comProgressIndicatorStart(QStringLiteral("Tabelle 'PERSONEN' reorganisieren..."), 2, true, true,
                                   mainForm(), 0, QStringLiteral("Gelesen:"));
         comProgressIndicatorSetText(1, QStringLiteral("Die Datensätze werden neu nummeriert."));
         comProgressIndicatorSetText(5, QStringLiteral("Geschrieben:"));
         return static_cast<QWidget*>(comProgressIndicatorWindow());
     }},
    {"comProgressLoggerForm",
     [] {
         comProgressLoggerStart(QStringLiteral("Erstelle den Stammbaum:"), QStringLiteral("Stammbaum"));
         return static_cast<QWidget*>(comProgressLoggerWindow());
     }},
    // Creating a database: the closing words stay whole and in sight above the scroll bar.
    {"comProgressLoggerForm Datenbank-Operationen",
     [] {
         comProgressLoggerStart(QStringLiteral("Erzeuge Datenbank'/home/erika/Kivra/Daten/kivra.mdb':"),
                                QStringLiteral("Datenbank-Operationen"));
         for (const char* table : {"PERSONEN", "DOKUMENTE", "NUMMERN", "VORLAGEN", "ZUSATZLISTEN", "FILTER",
                                   "REPORTS", "DRUCKLISTEN", "RELATIONEN", "STDWERTE", "PRINTDEF"})
             comProgressLoggerAdd(QStringLiteral("Fülle Tabelle '%1' ...1").arg(QLatin1String(table)));
         comProgressLoggerAdd(QStringLiteral("Fertig mit dem Erstellen der Datenbanken."));
         comProgressLoggerStop(QStringLiteral("Zum Starten von Kivra 2.2.0 können Sie dieses Fenster \r\nnun "
                                              "schliessen..."));
         return static_cast<QWidget*>(comProgressLoggerWindow());
     }},
    {"comDBMNewDB", plain<comDBMNewDB>},
    {"comMarkieren", plain<comMarkieren>},
    {"comTDBGridOptionenDialog Allgemein", [] { return listSettingsPage<comTDBGridOptionenDialog>(0); }},
    {"comTDBGridOptionenDialog Zeilenmarkierungen",
     [] { return listSettingsPage<comTDBGridOptionenDialog>(1); }},
    {"comTDBGridOptionenDialog Farben", [] { return listSettingsPage<comTDBGridOptionenDialog>(2); }},
    {"comTDBGridOptionen2Dialog", [] { return listSettingsPage<comTDBGridOptionen2Dialog>(0); }},
    {"comTDBGridSpaltenDefDialog", [] { return listSettingsPage<comTDBGridSpaltenDefDialog>(0); }},
    {"comTDBGridSpaltenDefDialog weitere", [] { return listSettingsPage<comTDBGridSpaltenDefDialog>(1); }},
    {"comBrowser", plain<comBrowser>},
    {"comReferenzdatenListe",
     [] {
         auto* d = new comReferenzdatenListe;
         d->constructor(QStringLiteral("VORLAGEN"), QStringLiteral("VORLAGE"), QStringLiteral("Dokumenttyp"),
                        QStringLiteral("Dokument-Kategorie"), QStringLiteral("Ja"));
         return static_cast<QWidget*>(d);
     }},
    {"comReferenzdatenListe after Berufe",
     [] {
         // The professions stretch their only column over the grid and keep that width.
         comReferenzdatenListe berufe;
         berufe.constructor(QStringLiteral("VORLAGEN"), QStringLiteral("VORLAGE"), QStringLiteral("Beruf"),
                            QStringLiteral("Beruf"), QStringLiteral("Nein"));
         berufe.show();
         QApplication::processEvents();
         berufe.reject();
         auto* d = new comReferenzdatenListe;
         d->constructor(QStringLiteral("VORLAGEN"), QStringLiteral("VORLAGE"), QStringLiteral("Dokumenttyp"),
                        QStringLiteral("Dokument-Kategorie"), QStringLiteral("Ja"));
         return static_cast<QWidget*>(d);
     }},
    {"comReferenzdatenEigenschaften",
     [] {
         auto* d = new comReferenzdatenEigenschaften;
         d->constructor(QString(), QStringLiteral("ZUSATZLISTEN"), QStringLiteral("INHALT"),
                        QStringLiteral("Farben"), QStringLiteral("Farben"));
         d->MaxLen = 40;
         d->MaxLen2 = 40;
         return static_cast<QWidget*>(d);
     }},
    {"comDokZuordnen",
     [] {
         // Two kinds keep the window open; the product's one kind would act at once.
         hooks().assignTargets = [](QList<QStringList>& targets) {
             targets.append(
                 {QStringLiteral("KEY"), QStringLiteral("Dokument einer anderen Person zuordnen")});
             targets.append({QStringLiteral("SATZ"), QStringLiteral("Dokument einem Datensatz zuordnen")});
         };
         auto* d = new comDokZuordnen;
         installFrameHooks();
         return static_cast<QWidget*>(d);
     }},
    {"comDokumentEigenschaften", plain<comDokumentEigenschaften>},
    {"comDokumentEigenschaften to edit",
     [] {
         mandantDatabase->Execute(
             QStringLiteral("INSERT INTO DOKUMENTE (DKEY, FILENAME, KATEGORIE, KEYTYPE, [KEY]) "
                            "VALUES (1, '[Dokumente]/Brief an die Familie.odt', 'Brief', "
                            "'KEY', 1)"));
         auto* d = new comDokumentEigenschaften;
         d->constructor(1, 1, QStringLiteral("KEY"), {}, QString(), QString(), QString(), QString());
         return static_cast<QWidget*>(d);
     }},
    {"comMinitextDialog", plain<comMinitextDialog>},
    // SANE without any backend: the window as it stands without a device.
    {"comScannen",
     [] {
         qputenv("SANE_CONFIG_DIR", QFile::encodeName(QDir::tempPath() + QStringLiteral("/kivra-sane-none")));
         return static_cast<QWidget*>(new comScannen);
     }},
    {"kivPersonenliste", plain<kivPersonenliste>},
    {"kivPersonenliste with a bold row at the stored widths",
     [] {
         // The delivered widths: the Land-PLZ column is 1000 twips, yet the bold "DE-64283" and
         // the bold date must fit. Before the fitted widths, which the list keeps when it closes.
         return static_cast<QWidget*>(personListWithBoldRow(QStringLiteral("64283")));
     }},
    {"kivPersonenliste with a bold row",
     [] {
         // The widths fitted to the values.
         kivPersonenliste* list = personListWithBoldRow(QStringLiteral("64090"));
         list->layoutManager()->Optimize();
         return static_cast<QWidget*>(list);
     }},
    {"kivReferenzPersonenliste",
     [] {
         auto* d = new kivReferenzPersonenliste;
         d->constructor(0, QStringLiteral("Mutter"));
         return static_cast<QWidget*>(d);
     }},
    {"kivPersonenEigenschaften", plain<kivPersonenEigenschaften>},
    {"kivPersonenEigenschaften Familie", [] { return storedPersonSheet(4); }},
    {"kivPersonenEigenschaften Dokumente", [] { return storedPersonSheet(5); }},
    {"kivPersonenEigenschaften after storing a new person",
     [] {
         newPerson(0, 0, QString());
         kivPersonenEigenschaften* sheet = nullptr;
         for (QWidget* form : loadedForms())
             if (auto* found = qobject_cast<kivPersonenEigenschaften*>(form)) sheet = found;
         if (!sheet) return static_cast<QWidget*>(nullptr);
         sheet->show();
         sheet->fldNAME->setText(QStringLiteral("Mustermann"));
         sheet->fldVORNAME->setText(QStringLiteral("Erika"));
         sheet->fldSUCHCODE->setText(QStringLiteral("Mustermann, Erika"));
         sheet->cmdApply->setEnabled(true);
         sheet->cmdApply->click();
         return static_cast<QWidget*>(sheet);
     }},
    {"kivPersonSelect", plain<kivPersonSelect>},
    {"comZusatzfelderEigenschaften",
     [] {
         auto* d = new comZusatzfelderEigenschaften;
         d->constructor(QStringLiteral("Person"), QStringLiteral("Personendatensätze"), 16, true);
         return static_cast<QWidget*>(d);
     }},
    {"comZusatzfelderListe", plain<comZusatzfelderListe>},
    {"comPrinterOptionenDialog", plain<comPrinterOptionenDialog>},
    {"comDruckvorschau", plain<comDruckvorschau>},
    {"comPrinterDialog",
     [] {
         printer::installTestPrinters(
             {{QStringLiteral("Laserdrucker im Büro (Farbe)"), test::dataFolder() + "/a.pdf"}});
         return plain<comPrinterDialog>();
     }},
    {"comPrinterDefListe",
     [] {
         auto* d = new comPrinterDefListe;
         d->constructor(0, false);
         return static_cast<QWidget*>(d);
     }},
    {"comPrinterDefListe select mode",
     [] {
         auto* d = new comPrinterDefListe;
         d->constructor(0, true);
         return static_cast<QWidget*>(d);
     }},
    {"comPrinterDefEigenschaften",
     [] {
         auto* d = new comPrinterDefEigenschaften;
         d->constructor(0);
         return static_cast<QWidget*>(d);
     }},
    {"comReportDialog",
     [] {
         auto* d = new comReportDialog;
         d->constructor(QStringLiteral("Person"));
         return static_cast<QWidget*>(d);
     }},
    {"comReportEigenschaften",
     [] {
         auto* d = new comReportEigenschaften;
         d->constructor(1, QStringLiteral("Person"));
         return static_cast<QWidget*>(d);
     }},
    {"comReportEigenschaften Einstellungen",
     [] {
         auto* d = new comReportEigenschaften;
         d->constructor(1, QStringLiteral("Person"));
         d->show();
         d->tbsOptions->setCurrentIndex(1);
         return static_cast<QWidget*>(d);
     }},
    {"comDrucklistenDialog",
     [] {
         auto* d = new comDrucklistenDialog;
         d->constructor(QStringLiteral("Person"));
         return static_cast<QWidget*>(d);
     }},
    {"comDrucklistenEigenschaften",
     [] {
         auto* d = new comDrucklistenEigenschaften;
         d->constructor(0, QStringLiteral("Person"));
         return static_cast<QWidget*>(d);
     }},
    {"comReferenzdatenPLZListe",
     [] {
         auto* d = new comReferenzdatenPLZListe;
         d->constructor(QStringLiteral("DE"), QStringLiteral("80331"), true, QString());
         return static_cast<QWidget*>(d);
     }},
    {"comReferenzdatenPLZListe Ortsverzeichnis",
     [] {
         auto* d = new comReferenzdatenPLZListe;
         d->constructor(QString(), QString(), false, QString());
         return static_cast<QWidget*>(d);
     }},
    {"comReferenzdatenPLZEigenschaften",
     [] {
         auto* d = new comReferenzdatenPLZEigenschaften;
         d->constructor(QString(), QString(), QString());
         return static_cast<QWidget*>(d);
     }},
    {"comUpdateDialog",
     [] {
         const dao::RecordsetPtr rs =
             mandantDatabase->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenDynaset);
         return static_cast<QWidget*>(new comUpdateDialog(rs, QStringLiteral("KEY")));
     }},
    {"comFilterDialog",
     [] {
         auto* d = new comFilterDialog;
         d->constructor(QStringLiteral("PERSONEN"));
         return static_cast<QWidget*>(d);
     }},
    {"comFilterEigenschaften",
     [] {
         auto* d = new comFilterEigenschaften;
         d->constructor(1, QStringLiteral("PERSONEN"));
         return static_cast<QWidget*>(d);
     }},
    {"comKomfortfilterDialog",
     [] {
         auto* d = new comKomfortfilterDialog;
         d->constructor(
             QStringLiteral("[?Geboren ab|CDATE|AND GEBURTSTAG >= ?[]?|?] [?Name|CTEXT?] "
                            "[?Verstorben|CHECKBOX?] [?Person|CKEY?] [?Jahr|INT;$JAHR$?] [?Zeit|CTIME?]"));
         return static_cast<QWidget*>(d);
     }},
    {"comExportFelderUndZiel",
     [] {
         auto* d = new comExportFelderUndZiel;
         d->constructor(
             mandantDatabase->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"), dao::dbOpenDynaset),
             QStringLiteral("Kategorie: Person (Liste)"));
         return static_cast<QWidget*>(d);
     }},
    {"comExportQuelle", [] { return static_cast<QWidget*>(new comExportQuelle); }},
    {"comBackupJobs", plain<comBackupJobs>},
    {"comBackupJobs pick mode",
     [] {
         auto* d = new comBackupJobs;
         d->initjob = 1;
         return static_cast<QWidget*>(d);
     }},
    {"comBackupJobDetails", plain<comBackupJobDetails>},
    {"comBackupSatz", plain<comBackupSatz>},
    {"comBackupRestoreListe",
     [] {
         // One restore set, so the list is not empty and asks nothing.
         const QString folder = expandPlaceholders(QStringLiteral("[Kartei]/Backup"));
         QDir().mkpath(folder);
         QFile file(folder + QStringLiteral("/Backup20261213_110751.bak"));
         file.open(QIODevice::WriteOnly);
         file.write("[BackupDate]13.12.2026\r\n[BackupJob]Wochensicherung\r\n");
         file.close();
         return static_cast<QWidget*>(new comBackupRestoreListe);
     }},
    {"kivPersonenliste in the window area",
     [] {
         // Filling the area, as "Listen immer maximiert anzeigen" (the default) asks.
         showNewPersonenliste();
         return formWindow(FindForm(QStringLiteral("kivPersonenliste")));
     }},
    {"kivPersonenEigenschaften in the window area",
     [] {
         newPerson(0, 0, QString());
         kivPersonenEigenschaften* sheet = nullptr;
         for (QWidget* form : loadedForms())
             if (auto* found = qobject_cast<kivPersonenEigenschaften*>(form)) sheet = found;
         return sheet ? formWindow(sheet) : nullptr;
     }},
    {"kivPersonenliste not maximised",
     [] {
         // Inside the main window at its own size, every button of the grid's bar shown. Last in the
         // table: a list opened in the window area changes how the person sheets after it open there.
         listsMaximized = false;
         showNewPersonenliste();
         listsMaximized = true;
         auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
         list->picTDBGToolbar->show();
         return formWindow(list);
     }},
};

QStringList faultsOf(QWidget* window, const QStringList& overlays = {}) {
    window->show();
    QApplication::processEvents();
    return windowTextFaults(window, overlays);
}

class WindowTexts : public MainWindowFixture {
protected:
    // The lists show the delivered column layouts, as the program does after its installation.
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Listen.def"),
                                getStartFolder() + QStringLiteral("/Listen.def")));
    }
    void TearDown() override {
        printer::removeTestPrinters();
        // The placement options are program-wide flags: the next test starts from the defaults.
        placementFlags = 12;
        centreWindows = true;
        listsMaximized = true;
        MainWindowFixture::TearDown();
    }
};

} // namespace

TEST_F(WindowTexts, TheRunsDpiReallyChangesTheTextsAndTheTwips) {
    const int dpi = expectedDpi();
    QLabel label(QStringLiteral("Hintergrundfarbe"));
    EXPECT_EQ(label.logicalDpiY(), dpi);
    const QFont font = label.font();
    EXPECT_NEAR(QFontInfo(font).pixelSize(), font.pointSizeF() * dpi / 72.0, 1.0);
    // Designed places grow with the fonts, as they did on the platform they were drawn for.
    EXPECT_EQ(pixelsFromTwips(1440), dpi);
}

// Closes a case's window (the main window stays) and ends what it started.
void closeCase(const QPointer<QWidget>& window, kivMain* main) {
    if (window && window != main) {
        window->hide();
        delete window.data();
    }
    comProgressIndicatorStop();
    if (comProgressLoggerForm* log = comProgressLoggerWindow()) {
        log->doStop();
        log->close();
    }
    QApplication::processEvents();
}

// The main window at the size of the program's first start.
void firstStartSize(kivMain* main) {
    main->showNormal();
    setFormWidth(main, 13200);
    setFormHeight(main, 9900);
    QApplication::processEvents();
}

// Every window as the user sees it: opened from the main window at its first-start size, its
// texts whole, its tab and button captions readable, its buttons in sight.
void expectWholeTexts(kivMain* main, const char* setting) {
    for (const WindowCase& c : windowCases) {
        SCOPED_TRACE(c.name);
        firstStartSize(main);
        QPointer<QWidget> window = c.open();
        ASSERT_TRUE(window);
        QStringList faults = faultsOf(window, c.overlays);
        faults << unreadableCaptions(window) << buttonsOutOfSight(window);
        EXPECT_TRUE(faults.isEmpty()) << c.name << " at " << expectedDpi() << " dpi, " << setting << ":\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
        closeCase(window, main);
    }
}

TEST_F(WindowTexts, EveryWindowShowsItsWholeTexts) {
    expectWholeTexts(main, "the run's form size");
}

// The user's form size grows the fonts and the designed places together.
TEST_F(WindowTexts, EveryWindowShowsItsWholeTextsAtALargerFormSize) {
    comOptScaleFactor(1.5);
    expectWholeTexts(main, "form size 150%");
}

TEST_F(WindowTexts, EveryWindowShowsItsWholeTextsAtTheMiddleFormSize) {
    comOptScaleFactor(1.25);
    expectWholeTexts(main, "form size 125%");
}

// The stored measures of a window and its lists' column widths, "" where none is stored.
QStringList storedMeasures(const QString& section, const QStringList& listPrefixes) {
    QStringList values;
    for (const char* key : {"left", "top", "width", "height"})
        values << GetSetting(QStringLiteral("Kivra"), section, QLatin1String(key));
    for (const QString& prefix : listPrefixes)
        for (int n = 1; n <= 20; ++n)
            values << GetSetting(QStringLiteral("Kivra"), section,
                                 prefix + QStringLiteral("Column%1").arg(n, 2, 10, QLatin1Char('0')));
    return values;
}

// A list or sheet the main window opens, and the settings it keeps its measures in.
struct StoredCase {
    const char* name;
    std::function<QWidget*()> open; // the form
    const char* section;
    QStringList listPrefixes;
};

const StoredCase storedCases[] = {
    {"kivPersonenliste",
     [] {
         showNewPersonenliste();
         return FindForm(QStringLiteral("kivPersonenliste"));
     },
     "Personenliste",
     {QString()}},
    {"kivPersonenliste not maximised",
     [] {
         listsMaximized = false;
         showNewPersonenliste();
         listsMaximized = true;
         return FindForm(QStringLiteral("kivPersonenliste"));
     },
     "Personenliste",
     {QString()}},
    {"kivPersonenEigenschaften",
     [] {
         openPerson(1);
         return FindForm(QStringLiteral("kivPersonenEigenschaften"));
     },
     "PersonenEigenschaften",
     {QStringLiteral("Familie"), QStringLiteral("Dokumente")}},
};

// Opening and closing a window without a change by the user stores what it read, at every form
// size: its size, and its columns' widths.
TEST_F(WindowTexts, OpeningAndClosingAWindowKeepsItsStoredMeasures) {
    mandantDatabase->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, VKEY) VALUES "
                                            "(1, 'Mustermann, Erika', 'Mustermann', 2)"));
    mandantDatabase->Execute(QStringLiteral(
        "INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME) VALUES (2, 'Mustermann, Max', 'Mustermann')"));
    const auto openAndClose = [&](const StoredCase& c) {
        QWidget* form = c.open();
        if (!form) return false;
        QApplication::processEvents();
        QApplication::processEvents();
        formWindow(form)->close();
        QApplication::processEvents();
        return true;
    };
    for (const StoredCase& c : storedCases) {
        SCOPED_TRACE(c.name);
        firstStartSize(main);
        comOptScaleFactor(1.0);
        ASSERT_TRUE(openAndClose(c));
        for (const double factor : {1.0, 1.25, 1.5}) {
            SCOPED_TRACE(factor);
            firstStartSize(main);
            comOptScaleFactor(factor);
            const QStringList read = storedMeasures(QLatin1String(c.section), c.listPrefixes);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(openAndClose(c));
            const QStringList stored = storedMeasures(QLatin1String(c.section), c.listPrefixes);
            for (int k = 0; k < read.size(); ++k)
                if (!read[k].isEmpty()) EXPECT_EQ(stored[k], read[k]) << c.section << " value " << k;
        }
    }
}

TEST_F(WindowTexts, ACutLabelAndOverlappingButtonsAreReported) {
    QWidget planted;
    planted.resize(300, 100);
    auto* cut = new QLabel(QStringLiteral("Hintergrundfarbe"), &planted);
    cut->setObjectName(QStringLiteral("cut"));
    cut->setGeometry(10, 10, 40, 30);
    auto* whole = new QLabel(QStringLiteral("DB-Ordner"), &planted);
    whole->setObjectName(QStringLiteral("whole"));
    whole->setGeometry(100, 10, 190, 30);
    auto* check = new QCheckBox(QStringLiteral("Listen immer maximiert anzeigen"), &planted);
    check->setObjectName(QStringLiteral("check"));
    check->setGeometry(10, 45, 60, 25);
    auto* ok = new QPushButton(QStringLiteral("OK"), &planted);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(150, 60, 80, 30);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), &planted);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(220, 60, 100, 30);

    const QStringList faults = faultsOf(&planted);
    const QString all = faults.join(QLatin1Char('\n'));
    EXPECT_EQ(faults.size(), 4) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("QLabel cut: 40x30 cuts its text"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("QCheckBox check: 60x25 cuts its text"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("QPushButton cancel reaches beyond"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("QPushButton ok overlaps QPushButton cancel")))
        << all.toStdString();
}

// While a backup runs, the bar takes the place of the job list's buttons: the dialog keeps its size
// and its whole texts, and the list its rows, without a scroll bar.
TEST_F(WindowTexts, ABackupUnderWayKeepsItsDialogAndItsRows) {
    const QString source = expandPlaceholders(QStringLiteral("[Kartei]")) + QStringLiteral("/Briefe");
    QDir().mkpath(source);
    QFile letter(source + QStringLiteral("/brief.doc"));
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    letter.write("Brief");
    letter.close();
    const QString target = QFileInfo(test::dataFolder()).absolutePath() + QStringLiteral("/Sicherung");
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO BACKUPJOBS (JOBKEY, NAME) VALUES (1, 'Wochensicherung')"));
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO BACKUP (BAKKEY, JOBKEY, NAME, QUELLE, DATEIEN, ZIEL, ZIP, "
                       "ALLES, ORDNER) VALUES (10, 1, 'Briefe', '[Kartei]/Briefe', '*.*', ?, "
                       "-1, -1, 0)"),
        {target});
    comBackupJobs* jobs = nullptr;
    QSize before;
    test::ScriptedAnswerer answers;
    answers
        .then([&](QDialog* d) {
            jobs = static_cast<comBackupJobs*>(d);
            before = d->size();
            jobs->cmdOK->click();
            EXPECT_EQ(d->size(), before) << "after the run";
            jobs->cmdCancel->click();
            return d->result();
        })
        .answer(6)
        .then([&](QDialog* box) {
            // The run is under way until its closing message is gone.
            EXPECT_TRUE(jobs->pbBackup->isVisible());
            EXPECT_EQ(jobs->size(), before);
            const QStringList faults = windowTextFaults(jobs);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
            EXPECT_FALSE(jobs->dbgListe->horizontalScrollBar()->isVisible());
            EXPECT_EQ(jobs->dbgListe->cellText(0, 0), QStringLiteral("Wochensicherung"));
            EXPECT_GT(jobs->pbBackup->width(), jobs->cmdOK->width());
            static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
            return static_cast<int>(QMessageBox::Ok);
        });
    comBackupSelectJob(0);
    EXPECT_EQ(answers.pending(), 0);
}

// The card index holds at most ten entries: the list shows them all, without a scroll bar.
TEST_F(WindowTexts, TheCardIndexListShowsEveryEntryWithoutScrollBars) {
    for (const int entries : {5, karteiMaxEntries}) {
        SCOPED_TRACE(entries);
        useEntries(entries);
        comKarteiListe list;
        list.show();
        QApplication::processEvents();
        QTableView* grid = list.dbgKarteiliste;
        EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        const int last = list.rowCount() - 1;
        EXPECT_EQ(list.rowCount(), entries);
        EXPECT_LE(grid->rowViewportPosition(last) + grid->rowHeight(last), grid->viewport()->height());
    }
}

// The folder field takes typing, and the picker opens at the folder the field shows, in sight
// once the folders above it have been read.
TEST_F(WindowTexts, TheFolderPickerOpensAtTheTypedFolder) {
    useEntries(1);
    const QString typed = test::dataFolder() + QStringLiteral("/Kartei 1/getippt");
    QDir().mkpath(typed);
    comKarteiDetails details;
    details.constructor(QStringLiteral("01"));
    details.show();
    details.fldORDNER->clear();
    QTest::keyClicks(details.fldORDNER, typed);
    EXPECT_EQ(details.fldORDNER->text(), typed);

    ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        auto* picker = qobject_cast<comSelectDirectoryDialog*>(dialog);
        EXPECT_NE(picker, nullptr);
        if (!picker) return 0;
        QTreeView* tree = picker->selectDir;
        auto inSight = [&] {
            const QRect row = tree->visualRect(tree->currentIndex());
            return row.isValid() && tree->viewport()->rect().contains(row);
        };
        QDeadlineTimer deadline(10000);
        while (!inSight() && !deadline.hasExpired())
            QTest::qWait(20);
        EXPECT_EQ(picker->openedFolder(), typed);
        EXPECT_TRUE(inSight());
        picker->cmdCancel->click();
        return picker->result();
    });
    details.cmdSelectOrdner->click();
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(details.fldORDNER->text(), typed);
}

TEST_F(WindowTexts, TheOptionsListsStandInOneColumn) {
    comOptionenDialog options;
    options.show();
    QApplication::processEvents();
    EXPECT_EQ(options.cbSkalierung->x(), options.cbStartfenster->x());
    EXPECT_EQ(options.cbSkalierung->width(), options.cbStartfenster->width());
}

// Escape's own rules, where a dialog's Cancel asks first or cannot be pressed: a running
// operation asks before it stops, the log of a running pass stays, the preview and an edited text
// ask before they close. answer: the question's answer (0: none is asked).
struct EscapeRule {
    const char* window;
    int answer;
    bool leaves;
};
const EscapeRule escapeRules[] = {
    {"comProgressIndicatorForm", 7, false},
    {"comProgressLoggerForm", 0, false},
    {"comDruckvorschau", 6, true},
    {"comMinitextDialog", 6, true},
};

// Every dialog lives the form kit's life: loaded into the forms, scaled and loaded once at its
// first show, every button under the Enter rule, Escape leaving it (or keeping its own rule
// above). The windows that are no dialog of the kit say why in their headers.
TEST_F(WindowTexts, EveryDialogLivesTheFormKitsLife) {
    const QStringList noDialogs = {QStringLiteral("kivMain"), QStringLiteral("kivStartMenue"),
                                   QStringLiteral("kivPersonenEigenschaften")};
    ScriptedAnswerer noQuestions;
    for (const WindowCase& c : windowCases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> window = c.open();
        ASSERT_TRUE(window);
        // A list opened in the main window comes in its frame there.
        auto* sub = qobject_cast<QMdiSubWindow*>(window.data());
        auto* form = qobject_cast<comDialogForm*>(sub ? sub->widget() : window.data());
        if (!form) {
            EXPECT_TRUE(noDialogs.contains(formName(sub ? sub->widget() : window.data())))
                << c.name << " is not on the form kit";
        } else {
            EXPECT_TRUE(loadedForms().contains(form)) << c.name;
            form->show();
            QApplication::processEvents();
            EXPECT_TRUE(form->isLoaded()) << c.name;
            comFormResizeController* const resizer = form->resizer();
            EXPECT_TRUE(resizer) << c.name << " was not scaled";
            form->hide();
            form->show();
            EXPECT_EQ(form->resizer(), resizer) << c.name << " was loaded twice";
            for (QPushButton* b : form->findChildren<QPushButton*>())
                EXPECT_TRUE(b->autoDefault())
                    << c.name << ": " << b->objectName().toStdString() << " is not under the Enter rule";
            EscapeRule rule{c.name, 0, true};
            for (const EscapeRule& own : escapeRules)
                if (QLatin1String(own.window) == c.name) rule = own;
            {
                ScriptedAnswerer question;
                if (rule.answer) question.answer(rule.answer);
                QTest::keyClick(form, Qt::Key_Escape);
                QApplication::processEvents();
                EXPECT_EQ(question.pending(), 0) << c.name << " asked nothing on Escape";
            }
            EXPECT_EQ(window && window->isVisible(), !rule.leaves)
                << c.name << (rule.leaves ? " stays after Escape" : " was left by Escape");
        }
        closeCase(window, main);
    }
    EXPECT_TRUE(noQuestions.seen().isEmpty()) << noQuestions.texts().join(QLatin1Char('\n')).toStdString();
}

// The first show at a larger form size: the window grows by the factor from its size at 100 %
// (as far as the screen allows), stands where it stood then (centred), and on screen.
struct FirstShow {
    const char* name;
    std::function<QWidget*()> open;
};

QWidget* progressWindow() {
    comProgressIndicatorStart(QStringLiteral("Datenbankprüfung..."), 1, true, true, mainForm(), 0, QString());
    return comProgressIndicatorWindow();
}

const FirstShow firstShows[] = {
    {"comProgressIndicatorForm", progressWindow},
    {"comScannen",
     [] {
         qputenv("SANE_CONFIG_DIR", QFile::encodeName(QDir::tempPath() + QStringLiteral("/kivra-sane-none")));
         return static_cast<QWidget*>(new comScannen(mainForm()));
     }},
    {"comMinitextDialog", [] { return static_cast<QWidget*>(new comMinitextDialog(mainForm())); }},
    {"comSysInfoDialog", [] { return static_cast<QWidget*>(new comSysInfoDialog(mainForm())); }},
};

TEST_F(WindowTexts, AtALargerFormSizeAWindowGrowsByTheFactorWhereItStood) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const FirstShow& c : firstShows) {
        SCOPED_TRACE(c.name);
        QRect shown[2];
        for (int i = 0; i < 2; ++i) {
            comOptScaleFactor(i == 0 ? 1.0 : 1.5);
            QPointer<QWidget> window = c.open();
            ASSERT_TRUE(window);
            window->show();
            QApplication::processEvents();
            shown[i] = window->frameGeometry();
            closeCase(window, main);
        }
        const QSize wanted = (QSizeF(shown[0].size()) * 1.5).toSize().boundedTo(screen.size());
        EXPECT_NEAR(shown[1].width(), wanted.width(), wanted.width() * 0.06) << c.name;
        EXPECT_NEAR(shown[1].height(), wanted.height(), wanted.height() * 0.06) << c.name;
        EXPECT_TRUE(screen.contains(shown[1])) << c.name << " leaves the screen";
        // Centred where it was centred, unless the screen's edge stops it.
        if (wanted == (QSizeF(shown[0].size()) * 1.5).toSize() && screen.contains(shown[0])) {
            EXPECT_NEAR(shown[1].center().x(), shown[0].center().x(), 2) << c.name;
            EXPECT_NEAR(shown[1].center().y(), shown[0].center().y(), 2) << c.name;
        }
    }
}

kivPersonenEigenschaften* lastSheet() {
    kivPersonenEigenschaften* sheet = nullptr;
    for (QWidget* form : loadedForms())
        if (auto* found = qobject_cast<kivPersonenEigenschaften*>(form)) sheet = found;
    return sheet;
}

// A sheet opened from another sheet ("Sohn...") and widened by its first store stays inside the
// window area; it is centred over the main window when windows are centred, and opens where it
// was left when they keep their place (a place beyond the area's edge brought back inside).
TEST_F(WindowTexts, ASheetOpenedFromASheetTakesThePlacementOptionInsideTheArea) {
    main->resize(1400, 1100);
    mandantDatabase->Execute(QStringLiteral(
        "INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME) VALUES (1, 'Mustermann, Erich', 'Mustermann')"));
    // Stored past the counter: the sons stored below get keys of their own.
    comPrimaryKeySetNewValue(QStringLiteral("KEY"), mandantDatabase, 1);
    for (const int option : {1, 2}) {
        SCOPED_TRACE(option);
        comOptFensterposition(option);
        save(QStringLiteral("PersonenEigenschaften"), QStringLiteral("left"), QStringLiteral("60000"));
        save(QStringLiteral("PersonenEigenschaften"), QStringLiteral("top"), QStringLiteral("300"));
        openPerson(1);
        newPerson(1, 0, QStringLiteral("männlich"));
        kivPersonenEigenschaften* sheet = lastSheet();
        ASSERT_TRUE(sheet);
        QApplication::processEvents();
        QWidget* frame = formWindow(sheet);
        const QRect area = formArea(sheet);
        ASSERT_NE(frame, sheet) << "the sheet stands in a sub-window";
        EXPECT_TRUE(area.contains(frame->geometry())) << "opened";
        if (option == 1) {
            EXPECT_NEAR(frame->geometry().center().x(), area.center().x(), 2);
        } else {
            EXPECT_EQ(frame->geometry().right(), area.right());
            EXPECT_EQ(frame->y(), pixelsFromTwips(300));
        }
        sheet->fldNAME->setText(QStringLiteral("Mustermann"));
        const QString first = option == 1 ? QStringLiteral("Max") : QStringLiteral("Moritz");
        sheet->fldVORNAME->setText(first);
        sheet->fldSUCHCODE->setText(QStringLiteral("Mustermann, ") + first);
        sheet->cmdApply->setEnabled(true);
        sheet->cmdApply->click();
        QApplication::processEvents();
        EXPECT_GT(sheet->tbsProperties->count(), 3) << "the store adds the tabs";
        EXPECT_TRUE(area.contains(frame->geometry())) << "after the store widened it";
        for (QWidget* form : loadedForms())
            if (qobject_cast<kivPersonenEigenschaften*>(form)) formWindow(form)->close();
        QApplication::processEvents();
    }
}

// The sheet grows with the form size as the dialogs do: its fonts, and its size from its design.
TEST_F(WindowTexts, TheSheetFollowsTheFormSize) {
    firstStartSize(main);
    int font[2] = {};
    for (int i = 0; i < 2; ++i) {
        const double factor = i == 0 ? 1.0 : 1.5;
        comOptScaleFactor(factor);
        newPerson(0, 0, QString());
        kivPersonenEigenschaften* sheet = lastSheet();
        ASSERT_TRUE(sheet);
        QApplication::processEvents();
        EXPECT_GE(sheet->width(), qRound(pixelsFromTwips(6000) * factor)) << factor;
        EXPECT_GE(sheet->height(), qRound(pixelsFromTwips(6240) * factor)) << factor;
        font[i] = QFontInfo(sheet->fldNAME->font()).pixelSize();
        delete formWindow(sheet);
        QApplication::processEvents();
    }
    EXPECT_NEAR(font[1], font[0] * 1.5, 1.5);
}

// The ways the user closes a sheet: what he changed first (nothing, or a name of a new person)
// and how he leaves it, with the question it asks answered (0: none is asked).
struct SheetClosing {
    const char* name;
    bool newPerson;
    std::function<void(kivPersonenEigenschaften*)> close;
    int answer;
};

const SheetClosing sheetClosings[] = {
    {"Abbrechen", false, [](kivPersonenEigenschaften* sheet) { sheet->cmdCancel->click(); }, 0},
    {"close box", false, [](kivPersonenEigenschaften* sheet) { formWindow(sheet)->close(); }, 0},
    {"OK after a change", false,
     [](kivPersonenEigenschaften* sheet) {
         sheet->fldVORNAME->setText(QStringLiteral("Erika Maria"));
         sheet->cmdOK->click();
     },
     0},
    {"Escape on a new person, discarded", true,
     [](kivPersonenEigenschaften* sheet) {
         sheet->fldNAME->setText(QStringLiteral("Mustermann"));
         QTest::keyClick(sheet->fldNAME, Qt::Key_Escape);
     },
     6},
    {"close box on a new person, discarded", true,
     [](kivPersonenEigenschaften* sheet) {
         sheet->fldNAME->setText(QStringLiteral("Mustermann"));
         formWindow(sheet)->close();
     },
     6},
};

// Closing a sheet activates the window the user came from, and that window stands on top: the
// start menu opened first does not stay above the person list, also after the sheet asked
// whether to discard what was typed.
TEST_F(WindowTexts, TheWindowMadeActiveIsTheOneOnTop) {
    mandantDatabase->Execute(
        QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE) VALUES (1, 'Mustermann, Erika')"));
    showNewStartMenue();
    showNewPersonenliste();
    auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
    ASSERT_TRUE(list);
    QApplication::processEvents();
    auto* area = qobject_cast<QMdiArea*>(main->centralWidget());
    ASSERT_TRUE(area);
    for (const SheetClosing& c : sheetClosings) {
        SCOPED_TRACE(c.name);
        area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(formWindow(list)));
        QApplication::processEvents();
        if (c.newPerson)
            newPerson(0, 0, QString());
        else
            openPerson(1);
        kivPersonenEigenschaften* sheet = lastSheet();
        ASSERT_TRUE(sheet);
        const QPointer<QWidget> frame = formWindow(sheet);
        QApplication::processEvents();
        {
            ScriptedAnswerer question;
            if (c.answer) question.answer(c.answer);
            c.close(sheet);
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_EQ(question.pending(), 0);
        }
        ASSERT_TRUE(!frame || frame->isHidden()) << "the sheet is still open";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(area->activeSubWindow(), formWindow(list));
        const QList<QMdiSubWindow*> stacked = area->subWindowList(QMdiArea::StackingOrder);
        ASSERT_FALSE(stacked.isEmpty());
        EXPECT_EQ(stacked.last(), formWindow(list))
            << "on top: " << formName(stacked.last()->widget()).toStdString();
    }
}

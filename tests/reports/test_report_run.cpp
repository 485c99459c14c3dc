#include "ReportRunFixture.h"

#include "common/comBesideRun.h"
#include "common/comBusyCancelScope.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "documents/comDokument.h"
#include "documents/comOfficeTemplate.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "platform/office/Office.h"
#include "reports/comReport.h"
#include "reports/comReportDialog.h"
#include "selection/KomfortfilterFieldEntity.h"
#include "selection/comFilterDialog.h"
#include "selection/comKomfortfilterDialog.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace kivra::test {

namespace {

using ReportRun = ReportRunFixture;

QString golden(const QString& name) {
    return QStringLiteral(KIVRA_SOURCE_DIR "/tests/reports/golden/") + name;
}

QString value(const QList<TemplateVariable>& variables, const QString& name) {
    for (const TemplateVariable& v : variables)
        if (v.name == name) return v.value;
    return QStringLiteral("<missing>");
}

// A template that shows what a run hands it about its filter.
const QByteArray kFilterTemplate =
    "[<variable>filterClause</variable>|<variable>whereIfFilter</variable>|<variable>andIfFilter</variable>|"
    "<variable>orIfFilter</variable>]";

} // namespace

// Every delivered report over the three persons, as a new user produces it from the menus.
TEST_F(ReportRun, DeliveredReportsMatchTheirGoldenFiles) {
    struct Case {
        qint32 key;
        const char* category;
        const char* output;
        const char* golden;
        QList<TemplateVariable> variables;
    };
    const Case cases[] = {
        {1, "Person", "Berichte/Personenliste.html", "Personenliste.html", {}},
        {2, "Person", "Berichte/Personenliste.csv", "Personenliste.csv", {}},
        {3, "Person", "Dokumente/Personenliste_20260314_091530.html", "Personenliste_Dokument.html", {}},
        {4, "Person (Liste)", "Berichte/Personenblatt.html", "Personenblatt.html", {{"KEY", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        openedUrls().clear();
        const QString result = run(QString::fromUtf8(c.category), c.key, QString(), c.variables);
        const QString output = test::dataFolder() + QLatin1Char('/') + QString::fromLatin1(c.output);
        EXPECT_EQ(opened(), QStringList{output});
        const QByteArray expected = readFileBytes(golden(QString::fromLatin1(c.golden)));
        const QByteArray actual = readFileBytes(output);
        EXPECT_EQ(result,
                  c.key == 3 ? QStringLiteral("[Dokumente]/Personenliste_20260314_091530.html") : QString());
        if (actual != expected) {
            writeFileBytes(QStringLiteral("/tmp/kivra-golden-") + QString::fromLatin1(c.golden), actual);
            ADD_FAILURE() << "differs from " << c.golden << "; actual in /tmp/kivra-golden-" << c.golden;
        }
    }
}

// A person's own text is never read as a marker of the template: a first name ending in the
// value marker, a place that is one whole, and one that closes a marker and names a variable go
// into the CSV list as stored, each in its own field.
TEST_F(ReportRun, APersonsTextThatLooksLikeAMarkerGoesIntoTheListAsStored) {
    const struct {
        int key;
        const char* field;
        const char* text;
    } values[] = {
        {1, "VORNAME", "Anna<value>"},
        {2, "WOHNORT", "<value>NAME</value>"},
        {3, "WOHNORT", "</value><variable>LfdNr</variable>"},
    };
    for (const auto& v : values)
        mandantDatabase->Execute(
            QStringLiteral("UPDATE PERSONEN SET %1 = ? WHERE KEY = ?").arg(QLatin1String(v.field)),
            {Variant(QString::fromUtf8(v.text)), Variant(v.key)}, dao::dbFailOnError);
    openedUrls().clear();
    EXPECT_EQ(run(QStringLiteral("Person"), 2), QString());
    const QString output = test::dataFolder() + QStringLiteral("/Berichte/Personenliste.csv");
    EXPECT_EQ(opened(), QStringList{output});
    EXPECT_EQ(readFileBytes(output),
              QStringLiteral("\uFEFFNummer;Name;Vorname;Geschlecht;Geboren;Gestorben;Wohnort\r\n"
                             "1;Abel;Anna<value>;W;02.05.1950;;Berlin\r\n"
                             "3;Abel;Clara;W;08.01.1975;;</value><variable>LfdNr</variable>\r\n"
                             "2;Berg;Bernd;M;17.11.1948;;<value>NAME</value>\r\n\r\n")
                  .toUtf8());
}

// The report rows come behind the caller's rows, in their fixed order, then the standard ones.
TEST_F(ReportRun, AppendsTheReportVariablesBehindTheCallersRows) {
    run(QStringLiteral("Person (Liste)"), 4, QString(), {{QStringLiteral("KEY"), QStringLiteral("1")}});
    QStringList names;
    for (const TemplateVariable& v : variablesAfterRun)
        names << v.name;
    ASSERT_GE(names.size(), 59);
    EXPECT_EQ(names.mid(0, 14), (QStringList{"KEY", "PrgName", "PrgNameShort", "ReportName", "Titel",
                                             "Description", "filterClause", "whereIfFilter", "andIfFilter",
                                             "orIfFilter", "Keywords", "Author", "Robots", "Font"}));
    EXPECT_EQ(names.mid(14, 5),
              (QStringList{"Fontsize1", "Fontweight1", "Textalign1", "Fontcolor1", "BGColor1"}));
    EXPECT_EQ(names.mid(34, 6),
              (QStringList{"Fontsize5", "Fontweight5", "Textalign5", "Fontcolor5", "BGColor5", "CURR"}));
    EXPECT_EQ(names.at(40), QStringLiteral("datum_D"));
    EXPECT_EQ(value(variablesAfterRun, "Description"),
              QStringLiteral(
                  "Bericht 'Personenblatt' - erstellt vom Programm 'Kivra 2.2.0  -  Stammbaum-Erstellung'"));
    EXPECT_EQ(value(variablesAfterRun, "Author"), QStringLiteral("Kivra 2.2.0 (Quandor e.K.)"));
    EXPECT_EQ(value(variablesAfterRun, "Textalign5"), QStringLiteral("right"));
}

// The save mode comes from FILTER only for a report without table; the clock stamps documents.
TEST_F(ReportRun, SaveModesPathsAndResults) {
    writeTemplate(QStringLiteral("modus.htt"), kFilterTemplate);
    const QString ask = QStringLiteral("Beim Erstellen fragen, ob speichern oder nicht.");
    addReport(1001, QStringLiteral("Fragen"), QStringLiteral("Person"), QString(), ask,
              QStringLiteral("modus.htt"), QStringLiteral("modus.html"));
    addReport(1002, QStringLiteral("Immer"), QStringLiteral("Person"), QString(),
              QStringLiteral("Den erstellten Bericht immer als Dokument speichern."),
              QStringLiteral("modus.htt"), QStringLiteral("modus"));
    addReport(1003, QStringLiteral("Mit Tabelle"), QStringLiteral("Person"), QStringLiteral("PERSONEN"), ask,
              QStringLiteral("modus.htt"), QStringLiteral("tabelle.html"));
    const QString full = test::dataFolder() + QStringLiteral("/anderswo/fest.html");
    addReport(1004, QStringLiteral("Fest"), QStringLiteral("Person"), QString(),
              QStringLiteral("Den erstellten Bericht immer als Dokument speichern."),
              QStringLiteral("modus.htt"), full);
    const QString documents = test::dataFolder() + QStringLiteral("/Dokumente/");
    LogCapture log;
    {
        ScriptedAnswerer answers;
        answers.answer(ansYes).answer(ansNo);
        EXPECT_EQ(run(QStringLiteral("Person"), 1001),
                  QStringLiteral("[Dokumente]/modus_20260314_091530.html"));
        EXPECT_EQ(run(QStringLiteral("Person"), 1001), QString());
        ASSERT_EQ(answers.seen().size(), 2);
        EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Den erstellten Bericht als Dokument speichern?"));
        EXPECT_EQ(answers.seen()[0].defaultAnswer, ansNo);
    }
    EXPECT_EQ(opened(), (QStringList{documents + QStringLiteral("modus_20260314_091530.html"),
                                     reportFolder() + QStringLiteral("/modus.html")}));
    // A recognised save-mode text never becomes a filter; the stored text reaches the caller only
    // where it is a filter.
    EXPECT_EQ(filterAfterRun, QString());
    EXPECT_EQ(readFileBytes(reportFolder() + QStringLiteral("/modus.html")), QByteArray("[|||]"));

    clock->advanceSeconds(61);
    EXPECT_EQ(run(QStringLiteral("Person"), 1002), QStringLiteral("[Dokumente]/modus_20260314_091631.html"));
    EXPECT_TRUE(FileExists(documents + QStringLiteral("modus_20260314_091631.html")));

    // With a table the same text is a condition of the user's own; the template shows it.
    EXPECT_EQ(run(QStringLiteral("Person"), 1003), QString());
    EXPECT_EQ(filterAfterRun, ask);
    EXPECT_EQ(readFileBytes(reportFolder() + QStringLiteral("/tabelle.html")),
              (QStringLiteral("[") + ask + QStringLiteral("|WHERE|AND|OR]")).toLatin1());

    // A full output path is used as it stands, without time stamp, in every mode.
    EXPECT_EQ(run(QStringLiteral("Person"), 1004), QString());
    EXPECT_TRUE(FileExists(full));
    // The reports' own temporaries go without a word in the log.
    EXPECT_TRUE(log.generalContaining(QStringLiteral("wurde gelöscht")).isEmpty())
        << log.general().join(QLatin1Char('\n')).toStdString();
}

// A report written to a file is synced and put in place beside the window: a run of its own begins
// with the report written whole beside its target and the target not yet there, and the report is
// in place once the run returns.
TEST_F(ReportRun, AReportFileIsSyncedAndPutInPlaceBesideTheWindow) {
    writeTemplate(QStringLiteral("modus.htt"), kFilterTemplate);
    const QString full = test::dataFolder() + QStringLiteral("/beiseite/bericht.html");
    QDir().mkpath(QFileInfo(full).absolutePath());
    addReport(1005, QStringLiteral("Beiseite"), QStringLiteral("Person"), QString(),
              QStringLiteral("Den erstellten Bericht immer als Dokument speichern."),
              QStringLiteral("modus.htt"), full);
    const std::thread::id window = std::this_thread::get_id();
    std::atomic<bool> besideWindow{false};
    setWorkerStartWatch([&](const WorkerStop&) {
        const QStringList written =
            QDir(QFileInfo(full).absolutePath())
                .entryList({QStringLiteral(".bericht.html*")}, QDir::Files | QDir::Hidden);
        if (!written.isEmpty() && !QFileInfo::exists(full) && std::this_thread::get_id() != window)
            besideWindow = true;
    });
    EXPECT_EQ(run(QStringLiteral("Person"), 1005), QString());
    setWorkerStartWatch({});
    EXPECT_TRUE(besideWindow);
    EXPECT_EQ(readFileBytes(full), QByteArray("[|||]"));
}

// Stored folder settings carry placeholders; they name the data folder's folders.
TEST_F(ReportRun, StoredFolderSettingsAreExpanded) {
    save(QStringLiteral("Global"), QStringLiteral("BerichtOrdner"), QStringLiteral("[Kartei]\\Ausgaben"));
    writeTemplate(QStringLiteral("modus.htt"), kFilterTemplate);
    addReport(1001, QStringLiteral("Ordner"), QStringLiteral("Person"), QStringLiteral("PERSONEN"), QString(),
              QStringLiteral("modus.htt"), QStringLiteral("x.html"));
    run(QStringLiteral("Person"), 1001);
    EXPECT_EQ(opened(), QStringList{test::dataFolder() + QStringLiteral("/Ausgaben/x.html")});
    EXPECT_TRUE(FileExists(test::dataFolder() + QStringLiteral("/Ausgaben/x.html")));
}

// The filter of a run: a stored filter by name, a missing one, and the chooser cancelled.
TEST_F(ReportRun, FilterSpecsResolveToConditions) {
    writeTemplate(QStringLiteral("modus.htt"), kFilterTemplate);
    addReport(1001, QStringLiteral("Filter"), QStringLiteral("Person"), QStringLiteral("personen"), QString(),
              QStringLiteral("modus.htt"), QStringLiteral("f.html"));
    globalDatabase->Execute(QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES "
                                           "(1000, 'PERSONEN', 'O''Neil', 'NAME = ''Abel''')"),
                            dao::dbFailOnError);
    const QString output = reportFolder() + QStringLiteral("/f.html");
    run(QStringLiteral("Person"), 1001, QStringLiteral("Filter: O'Neil"));
    EXPECT_EQ(readFileBytes(output), QByteArray("[NAME = 'Abel'|WHERE|AND|OR]"));
    run(QStringLiteral("Person"), 1001, QStringLiteral("Filter: Niemand"));
    EXPECT_EQ(readFileBytes(output), QByteArray("[|||]"));
    run(QStringLiteral("Person"), 1001, QStringLiteral("GEBURTSTAG > 0"));
    EXPECT_EQ(readFileBytes(output), QByteArray("[GEBURTSTAG > 0|WHERE|AND|OR]"));

    // Cancelling the filter list ends the run before any folder is made.
    QDir(reportFolder()).removeRecursively();
    openedUrls().clear();
    {
        ScriptedAnswerer answers;
        answers.then([](QDialog* dialog) {
            dialog->close();
            return 0;
        });
        EXPECT_EQ(run(QStringLiteral("Person"), 1001, QStringLiteral("[Filterliste]")), QString());
    }
    EXPECT_FALSE(QFileInfo::exists(reportFolder()));
    EXPECT_TRUE(opened().isEmpty());
}

// The delivered list with the filter list: the chosen filter's criteria narrow the persons; a
// cancelled criteria dialog of a stored filter ends the run before any folder is made.
TEST_F(ReportRun, StoredFiltersChooseThePersons) {
    auto askDate = [](QDialog* dialog) {
        auto* criteria = qobject_cast<comKomfortfilterDialog*>(dialog);
        EXPECT_NE(criteria, nullptr);
        if (!criteria) return 0;
        static_cast<DatePicker*>(criteria->criteria().at(0)->ctrlDTPicker)->setDate(QDate(1950, 1, 1));
        criteria->cmdOK->click();
        return 1;
    };
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* list = qobject_cast<comFilterDialog*>(dialog);
        EXPECT_NE(list, nullptr);
        if (!list) return 0;
        for (int row = 0; row < list->dbgListe->model()->rowCount(); ++row)
            if (list->dbgListe->model()->index(row, 0).data().toString() == QLatin1String("Geboren ab"))
                list->dbgListe->setCurrentIndex(list->dbgListe->model()->index(row, 0));
        list->cmdOK->click();
        return 1;
    });
    answers.then(askDate);
    run(QStringLiteral("Person"), 5);
    const QByteArray output = readFileBytes(reportFolder() + QStringLiteral("/Personenauswahl.html"));
    EXPECT_TRUE(output.contains("<td>Anna</td>"));
    EXPECT_TRUE(output.contains("<td>Clara</td>"));
    EXPECT_FALSE(output.contains("<td>Bernd</td>"));
    EXPECT_TRUE(output.contains("<p>Filter: PERSONEN.NAME > '' AND PERSONEN.GEBURTSTAG >= 18264</p>"));
    EXPECT_EQ(filterAfterRun, QStringLiteral("[Filterliste]"));

    QDir(reportFolder()).removeRecursively();
    openedUrls().clear();
    answers.reject();
    EXPECT_EQ(run(QStringLiteral("Person"), 1, QStringLiteral("Filter: Geboren ab")), QString());
    EXPECT_FALSE(QFileInfo::exists(reportFolder()));
    EXPECT_TRUE(opened().isEmpty());
}

// A delivered office list stopped while it fills, whichever way the stop comes (Escape in its
// progress window and "Ja", "Abbrechen" and "Ja", a termination request): nothing of the
// filling is stored or opened, and the run says so, as when Escape reaches the command.
TEST_F(ReportRun, AStoppedOfficeListIsNeitherStoredNorOpened) {
    {
        dao::WriteLock rows(mandantDatabase);
        for (int key = 10; key < 2000; ++key)
            mandantDatabase->Execute(
                QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, VORNAME) VALUES (?, ?, ?)"),
                {Variant(key), Variant(QStringLiteral("Name%1").arg(key)),
                 Variant(QStringLiteral("Vorname%1").arg(key))},
                dao::dbFailOnError);
        rows.commit();
    }
    // The Word list is filled by the Word filler, not the Writer one.
    setPropertyBool(QStringLiteral("BenutzeWord"), true);
    resetOfficeDetection();
    enum class Stop { Escape, Abbrechen, Term };
    const struct {
        const char* what;
        qint32 key;
        const char* file;
        Stop stop;
    } cases[] = {
        {"Excel, Esc", 911, "Personenliste.xls", Stop::Escape},
        {"Excel, Abbrechen", 911, "Personenliste.xls", Stop::Abbrechen},
        {"Excel, Beenden", 911, "Personenliste.xls", Stop::Term},
        {"Word, Esc", 910, "Personenliste.doc", Stop::Escape},
        {"Word, Abbrechen", 910, "Personenliste.doc", Stop::Abbrechen},
        {"Word, Beenden", 910, "Personenliste.doc", Stop::Term},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openedUrls().clear();
        const QString out = reportFolder() + QLatin1Char('/') + QLatin1String(c.file);
        QFile::remove(out);
        ScriptedAnswerer answers;
        if (c.stop != Stop::Term) answers.answer(ansYes); // "Die Bearbeitung wirklich abbrechen?"
        answers.answer(ansOK);
        // The stop comes once the rows are under way: at the filling's first turn between its rows
        // after the window showed, placed there by the filling's own turn, not by a clock.
        bool stopped = false;
        fillTurnWatch() = [&] {
            comProgressIndicatorForm* window = comProgressIndicatorWindow();
            if (!window || stopped) return;
            stopped = true;
            if (c.stop == Stop::Escape)
                QTest::keyClick(window, Qt::Key_Escape);
            else if (c.stop == Stop::Abbrechen)
                window->cmdCancel->click();
            else
                comBusyCancelScope::endAll();
        };
        LogCapture log(LogCapture::GeneralOnly);
        log.clear();
        EXPECT_EQ(run(QStringLiteral("Person"), c.key), QString());
        fillTurnWatch() = {};
        comBusyCancelScope::resumeAll();
        ASSERT_TRUE(stopped) << "the list ended before it could be stopped";
        const QString said =
            QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '%1' wurde nicht angelegt.").arg(out);
        EXPECT_EQ(answers.texts().value(answers.texts().size() - 1), said)
            << answers.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_TRUE(opened().isEmpty());
        EXPECT_EQ(log.generalContaining(said).size(), 1)
            << log.general().join(QLatin1Char('\n')).toStdString();
    }
}

// A list stopped once its stored file is being put in place (the progress window's "Abbrechen",
// a termination request): the copy runs to its end, the new list is in its place whole, nothing
// is opened, and the words say that the stop came too late for it.
TEST_F(ReportRun, AnOfficeListStoppedWhileItsDocumentIsPutInPlaceIsThereAndSaidSo) {
    setPropertyBool(QStringLiteral("BenutzeWord"), true);
    resetOfficeDetection();
    enum class Stop { Abbrechen, Term };
    // The list's report, its file and how the whole file begins, and the stop.
    const struct {
        qint32 key;
        const char* file;
        const char* head;
        Stop stop;
    } cases[] = {
        {910, "Personenliste.doc", "\xD0\xCF\x11\xE0", Stop::Abbrechen},
        {911, "Personenliste.xls", "\xD0\xCF\x11\xE0", Stop::Term},
        {2, "Personenliste.csv", "\xEF\xBB\xBFNummer;", Stop::Term},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        openedUrls().clear();
        const QString out = reportFolder() + QLatin1Char('/') + QLatin1String(c.file);
        QFile::remove(out);
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        bool stopped = false;
        commitTurnWatch() = [&] {
            if (stopped) return;
            stopped = true;
            comProgressIndicatorForm* window = comProgressIndicatorWindow();
            if (c.stop == Stop::Abbrechen && window)
                window->cmdCancel->click();
            else
                comBusyCancelScope::endAll();
        };
        LogCapture log(LogCapture::GeneralOnly);
        log.clear();
        const QString result = run(QStringLiteral("Person"), c.key);
        commitTurnWatch() = {};
        comBusyCancelScope::resumeAll();
        ASSERT_TRUE(stopped);
        EXPECT_EQ(result, QString());
        const QString said =
            QStringLiteral("Der Abbruch kam zu spät: '%1' wurde bereits geschrieben.").arg(out);
        EXPECT_EQ(answers.texts(), QStringList{said});
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(log.generalContaining(said).size(), 1)
            << log.general().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(readFileBytes(out).startsWith(c.head));
        EXPECT_TRUE(opened().isEmpty());
    }
}

// The children of this program that still run: the office and its helper while they are there.
QStringList runningChildren() {
    QStringList children;
    const QByteArray parent = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = file.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1] == parent)
            children.append(QString::fromLocal8Bit(stat.left(close + 1)));
    }
    return children;
}

// An office list run while the office starts (its first start takes seconds): the window keeps
// its turns all along, and a stop meanwhile (the command's stop, as from its progress window, or a
// termination request) ends the start at once and the report with the words of every stop; no
// file is made, and neither the office nor its helper is left running.
TEST_F(ReportRun, AnOfficeListStoppedWhileTheOfficeStartsLeavesNoFileAndNoOffice) {
    setPropertyBool(QStringLiteral("BenutzeWord"), true);
    resetOfficeDetection();
    office::Office& office = office::Office::instance();
    enum class Stop { Command, Term };
    const struct {
        const char* what;
        qint32 key;
        const char* file;
        Stop stop;
    } cases[] = {
        {"Excel, Abbrechen", 911, "Personenliste.xls", Stop::Command},
        {"Excel, Beenden", 911, "Personenliste.xls", Stop::Term},
        {"Word, Abbrechen", 910, "Personenliste.doc", Stop::Command},
        {"Word, Beenden", 910, "Personenliste.doc", Stop::Term},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        office.stop();
        ASSERT_EQ(runningChildren(), QStringList());
        openedUrls().clear();
        const QString out = reportFolder() + QLatin1Char('/') + QLatin1String(c.file);
        QFile::remove(out);
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        // The window's turns while the office starts; the stop comes after a few of them.
        int turns = 0;
        QStringList startedChildren;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!office.isStarting() || ++turns != 3) return;
            startedChildren = runningChildren();
            if (c.stop == Stop::Command)
                comBusyCancelScope::stopRunningCommand();
            else
                comBusyCancelScope::endAll();
        });
        watch.start(0);
        LogCapture log(LogCapture::GeneralOnly);
        log.clear();
        EXPECT_EQ(run(QStringLiteral("Person"), c.key), QString());
        watch.stop();
        comBusyCancelScope::resumeAll();
        ASSERT_GE(turns, 3) << "the window had no turns while the office started";
        EXPECT_FALSE(startedChildren.isEmpty());
        const QString said =
            QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '%1' wurde nicht angelegt.").arg(out);
        EXPECT_EQ(answers.texts(), QStringList{said});
        EXPECT_EQ(log.generalContaining(said).size(), 1)
            << log.general().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_TRUE(opened().isEmpty());
        EXPECT_EQ(runningChildren(), QStringList()) << startedChildren.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(office.officeProcessId(), 0);
    }
}

// A missing template, a failing statement, a failing office filler and a failure inside the run.
TEST_F(ReportRun, FailuresAreShownAndTheProgramGoesOn) {
    addReport(1001, QStringLiteral("Fehlt"), QStringLiteral("Person"), QStringLiteral("PERSONEN"), QString(),
              QStringLiteral("fehlt.htt"), QStringLiteral("fehlt.html"));
    writeTemplate(QStringLiteral("kaputt.htt"), "vorher<source>SELECT * FROM GIBTESNICHT</source>nachher");
    addReport(1002, QStringLiteral("Kaputt"), QStringLiteral("Person"), QStringLiteral("PERSONEN"), QString(),
              QStringLiteral("kaputt.htt"), QStringLiteral("kaputt.html"));
    writeTemplate(QStringLiteral("brief.dot"), "alt");
    addReport(1003, QStringLiteral("Word"), QStringLiteral("Person"), QStringLiteral("PERSONEN"), QString(),
              QStringLiteral("brief.dot"), QStringLiteral("brief.doc"));
    writeFileBytes(reportFolder() + QStringLiteral("/brief.doc"), "ein alter Bericht");

    ScriptedAnswerer answers;
    answers.answer(ansOK).answer(ansOK).answer(ansOK).answer(ansOK);
    EXPECT_EQ(run(QStringLiteral("Person"), 1001), QString());
    EXPECT_EQ(answers.seen().at(0).text,
              QStringLiteral("Datei '") + templateFolder() + QStringLiteral("/fehlt.htt' nicht gefunden!"));
    EXPECT_EQ(answers.seen().at(0).icon, QMessageBox::Information);
    EXPECT_TRUE(QFileInfo(reportFolder()).isDir());
    EXPECT_TRUE(opened().isEmpty());

    // The engine's error is shown; the report of an earlier run stays in place, nothing is
    // opened, and the part written goes.
    writeFileBytes(reportFolder() + QStringLiteral("/kaputt.html"), "ein alter Bericht");
    run(QStringLiteral("Person"), 1002);
    EXPECT_TRUE(answers.seen().at(1).text.startsWith(
        QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\nDer SQL Befehl")));
    EXPECT_EQ(answers.seen().at(1).icon, QMessageBox::Critical);
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_EQ(readFileBytes(reportFolder() + QStringLiteral("/kaputt.html")),
              QByteArray("ein alter Bericht"));
    EXPECT_EQ(QDir(reportFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("brief.doc"), QStringLiteral("kaputt.html")}));

    // A filler that made nothing opens nothing: the old file is no report of this run.
    openedUrls().clear();
    // No office is taken as found, so the filler answers false without starting one.
    setPropertyBool(QStringLiteral("OfficeNoCheck"), true);
    resetOfficeDetection();
    run(QStringLiteral("Person"), 1003);
    EXPECT_TRUE(answers.seen().at(2).text.contains(QStringLiteral("weder OpenOffice")));
    EXPECT_TRUE(opened().isEmpty());

    // A failure the run does not expect ends the run with its box, not the program.
    LogCapture log;
    const dao::DatabasePtr db = globalDatabase;
    globalDatabase.reset();
    EXPECT_EQ(run(QStringLiteral("Person"), 1002), QString());
    globalDatabase = db;
    EXPECT_TRUE(answers.seen().at(3).text.startsWith(
        QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\nFehler 91")));
    EXPECT_FALSE(log.generalContaining(QStringLiteral("comReportCreate() Fehler 91")).isEmpty());
}

// A template every account may change is asked about on the window's thread before the report
// starts, for every kind of template; without the user's trust nothing is written or opened, with
// it the report is made and nothing is asked again.
TEST_F(ReportRun, ATemplateOthersMayChangeIsAskedAboutBeforeTheReportStarts) {
    const struct {
        const char* templ;
        const char* output;
        bool trusted;
    } cases[] = {{"offen.htt", "offen.html", false},
                 {"offen.lst", "offen.csv", false},
                 {"offen.rtf", "offen-brief.rtf", false},
                 {"vertraut.htt", "vertraut.html", true}};
    qint32 key = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        const QString templ = writeTemplate(QString::fromLatin1(c.templ), "Bericht");
        ASSERT_EQ(::chmod(QFile::encodeName(templ).constData(), 0666), 0);
        addReport(++key, QStringLiteral("Offen"), QStringLiteral("Person"), QString(), QString(),
                  QString::fromLatin1(c.templ), QString::fromLatin1(c.output));
        const QString output = reportFolder() + QLatin1Char('/') + QString::fromLatin1(c.output);
        const QString refusal = QStringLiteral("Die Datei '") + templ +
                                QStringLiteral("' wird nicht benutzt: Außer Ihnen darf sie auch ändern: alle "
                                               "Konten. Ihnen haben Sie bei dieser Datei nicht vertraut. Das "
                                               "Programm fragt beim nächsten Start wieder.");
        ScriptedAnswerer answers;
        if (c.trusted)
            answers.answer(ansYes);
        else
            answers.answer(ansNo).answer(ansOK).answer(ansOK);
        // Run twice: the answer holds, a yes kept in the settings, a no for this run.
        run(QStringLiteral("Person"), key);
        run(QStringLiteral("Person"), key);
        ASSERT_EQ(answers.pending(), 0);
        EXPECT_TRUE(answers.texts().value(0).startsWith(
            QStringLiteral("Die Datei '") + templ +
            QStringLiteral("' darf außer Ihnen auch ändern: alle Konten.")))
            << answers.texts().value(0).toStdString();
        EXPECT_EQ(answers.texts().mid(1), c.trusted ? QStringList() : (QStringList{refusal, refusal}));
        EXPECT_EQ(QFileInfo::exists(output), c.trusted);
        EXPECT_EQ(opened().size(), c.trusted ? 2 : 0);
        openedUrls().clear();
    }
}

// Cancelling the chooser ends the run quietly; a chosen report is run and its key written back.
TEST_F(ReportRun, TheChooserGivesTheKey) {
    {
        ScriptedAnswerer answers;
        answers.then([](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), QStringLiteral("comReportDialog"));
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Bericht wählen..."));
            clickButton(dialog, "cmdCancel");
            return 0;
        });
        EXPECT_EQ(run(QStringLiteral("Person"), 0), QString());
        EXPECT_EQ(keyAfterRun, 0);
        EXPECT_FALSE(QFileInfo::exists(reportFolder()));
    }
    ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        auto* chooser = qobject_cast<comReportDialog*>(dialog);
        // Sorted by name: the CSV list comes second.
        chooser->dbgListe->setCurrentIndex(chooser->dbgListe->model()->index(1, 0));
        clickButton(dialog, "cmdOK");
        return 1;
    });
    run(QStringLiteral("Person"), 0);
    EXPECT_EQ(keyAfterRun, 2);
    EXPECT_EQ(opened(), QStringList{reportFolder() + QStringLiteral("/Personenliste.csv")});
}

// Both menu commands reach the run: the main menu's for "Person", the edit menu's for the
// active window's category with its key row.
TEST_F(ReportRun, BothReportCommandsOpenTheChooser) {
    ScriptedAnswerer answers;
    QStringList listed;
    answers.then([&listed](QDialog* dialog) {
        auto* chooser = qobject_cast<comReportDialog*>(dialog);
        for (int row = 0; row < chooser->dbgListe->model()->rowCount(); ++row)
            listed << chooser->dbgListe->model()->index(row, 0).data().toString();
        clickButton(dialog, "cmdCancel");
        return 0;
    });
    click(QStringLiteral("Person_Berichte"));
    EXPECT_EQ(listed, (QStringList{"Personenliste", "Personenliste (CSV-Datei)", "Personenliste als Dokument",
                                   "Personenliste mit Filter"}));
}

} // namespace kivra::test

// The person list over 100,000 persons in the running program, offscreen: from the menu's
// showPersonList until the list shows its first rows and their count (target 200 ms), then the
// first screen painted; the same opening sorted by the computed column _LANDPLZ descending;
// a filter-bar term applied by a heading click; and the refresh updateKEY that follows a stored
// person. Each figure is the middle of five runs.

#include "common/comAppFolder.h"
#include "common/comApplication.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comLocale.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "database/comDBMCreate.h"
#include "database/comDBManagement.h"
#include "persons/kivPersonenliste.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "shell/comBrowser.h"
#include "shell/kivMain.h"
#include "shell/prgHooks.h"
#include "shell/prgMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace kivra;

namespace {

constexpr int kPersons = 100000;
constexpr double kTargetMs = 200;
constexpr int kRuns = 5;

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

double middle(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void fillPersons() {
    const char* names[] = {"Müller", "Meier", "Schäfer", "Böhm", "Krüger", "Hoffmann", "Weber", "Öztürk"};
    const char* countries[] = {"DE", "AT", "CH", ""};
    std::mt19937 rng(4711);
    dao::WriteLock lock(mandantDatabase);
    for (int k = 1; k <= kPersons; ++k) {
        const QString name = QString::fromUtf8(names[rng() % std::size(names)]);
        const QString vorname = QStringLiteral("Vorname %1").arg(rng() % 97);
        const QString country = QString::fromLatin1(countries[rng() % std::size(countries)]);
        mandantDatabase->Execute(
            QStringLiteral(
                "INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, VORNAME, LAND, PLZ, WOHNORT, WEBNAME, "
                "GEBURTSTAG, KIVRAUM) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {Variant::fromLong(k), Variant(name + QStringLiteral(", ") + vorname), Variant(name),
             Variant(vorname), country.isEmpty() ? Variant::null() : Variant(country),
             Variant(QString::number(10000 + rng() % 89999)),
             Variant(QStringLiteral("Ort %1").arg(rng() % 500)), Variant(vorname),
             Variant::fromDate(2 + rng() % 45000), Variant(rng() % 10 == 0)},
            dao::dbFailOnError);
    }
    // The person key counter, as the program leaves it after handing out the last key.
    mandantDatabase->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('KEY', ") +
                             QString::number(kPersons) + QLatin1Char(')'));
    lock.commit();
}

kivPersonenliste* openList(double& openMs, double& paintMs) {
    QElapsedTimer t;
    t.start();
    showPersonList();
    auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
    openMs = ms(t);
    list->dbgListe->viewport()->repaint();
    paintMs = ms(t);
    return list;
}

void closeList(kivPersonenliste* list) {
    formWindow(list)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

QString countText(const kivPersonenliste* list) {
    auto* label = list->statusbar->findChild<QLabel*>(QStringLiteral("recordcount"));
    return label ? label->text().trimmed() : QString();
}

void timeOpening(const char* what, int sortColumn, bool ascending) {
    std::vector<double> opens, paints;
    QString count;
    QString first;
    for (int run = 0; run < kRuns; ++run) {
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Personenliste"), QStringLiteral("ListeSortCol"),
                    QString::number(sortColumn));
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Personenliste"), QStringLiteral("ListeSortAsc"),
                    ascending ? QStringLiteral("True") : QStringLiteral("False"));
        double open = 0, paint = 0;
        kivPersonenliste* list = openList(open, paint);
        opens.push_back(open);
        paints.push_back(paint);
        count = countText(list);
        first = list->dbgListe->cellText(0, sortColumn);
        closeList(list);
    }
    std::printf("%-44s %8.1f ms to rows and count, %8.1f ms painted  (%s; first \"%s\")\n", what,
                middle(opens), middle(paints), qPrintable(count), qPrintable(first));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toLocal8Bit());
    prepareWebEngineProcess();
    installFrameHooks();
    comApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    installGermanEnvironment();
    setModalAnswerer([](QDialog*) { return 0; });

    const QString program = root.path() + QStringLiteral("/program");
    QDir().mkpath(program);
    QDir().mkpath(root.path() + QStringLiteral("/data"));
    setProgramFolder(program);
    QDir::setCurrent(program);
    QFile::copy(QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Listen.def"),
                program + QStringLiteral("/Listen.def"));
    baseFolder = program;
    dataFolder = root.path() + QStringLiteral("/data/");
    mainDBPath = dataFolder + QStringLiteral("kivra.mdb");
    if (!comDBMInternalCreateDatabase(QStringLiteral(KIVRA_PROGRAM_DIR "/kivinit.def"), mainDBPath) ||
        comDBMOpenDatabase(globalDatabase, mainDBPath, false) != QLatin1String("opened")) {
        std::fprintf(stderr, "bench_persons: no database\n");
        return 1;
    }
    mandantDatabase = globalDatabase;
    fillPersons();
    auto* main = new kivMain();
    main->resize(1000, 700);
    main->show();
    QApplication::processEvents();

    std::printf(
        "person list, %d persons, offscreen 1000x700, middle of %d runs (target %.0f ms to rows and count)\n",
        kPersons, kRuns, kTargetMs);
    timeOpening("open, by the search term", 0, true);
    timeOpening("open, by _LANDPLZ descending", 6, false);

    // A filter-bar term and the refresh, on one open list.
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Personenliste"), QStringLiteral("ListeSortCol"),
                QStringLiteral("0"));
    double open = 0, paint = 0;
    kivPersonenliste* list = openList(open, paint);
    list->toolbarButton(2);
    std::vector<double> filters, refreshes;
    for (int run = 0; run < kRuns; ++run) {
        list->dbgListe->setFilterText(0, run % 2 ? QStringLiteral("Mü") : QStringLiteral("Kr"));
        QElapsedTimer t;
        t.start();
        list->headClick(0);
        list->dbgListe->viewport()->repaint();
        filters.push_back(ms(t));
    }
    std::printf("%-44s %8.1f ms  (%s, %s)\n", "filter-bar term by a heading click", middle(filters),
                qPrintable(list->condition()), qPrintable(countText(list)));
    list->toolbarButton(3);
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        list->updateKEY(kPersons);
        list->dbgListe->viewport()->repaint();
        refreshes.push_back(ms(t));
    }
    std::printf("%-44s %8.1f ms  (current key %d)\n", "refresh updateKEY of the newest person",
                middle(refreshes), list->getReportkey());
    closeList(list);
    main->closeWithoutQuestion();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeAllDatabases();
    dao::jetWorkspace.Close();
    return 0;
}

// The person list in the running program, offscreen, on a database made from the program's
// definition with KIVRA_BENCH_PERSONS persons (100,000 unless set): from the menu's showPersonList
// until the list shows its first rows and their count, then the first screen painted; the same
// opening sorted by the computed column _LANDPLZ descending; a filter-bar term applied by a heading
// click (a name, a postal code alone in the country and postal code column, a word in the yes/no
// column, a year in the date column); and the refresh updateKEY that follows a stored person.
// Last, the _LANDPLZ opening again without the definition's index of country and postal code, as
// a data folder made before it. Each figure is the middle of five runs, printed beside sqlite3
// alone counting the same rows and reading the first screen's rows.

#include "BenchPersons.h"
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

int kPersons = 100000;
constexpr double kTargetMs = 50;
constexpr int kRuns = 5;

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

double middle(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

sqlite3* raw = nullptr;
int screenRows = 30;

void printPeer(const QByteArray& where, const QByteArray& order) {
    long long count = 0;
    const double peer = bench::rawCountAndScreen(raw, where, order, screenRows, count);
    std::printf("    peer: sqlite3 counts %lld rows%s and reads the first %d in the order %s: %8.1f ms\n",
                count,
                where.isEmpty() ? "" : qPrintable(QStringLiteral(" where ") + QString::fromUtf8(where)),
                screenRows, order.constData(), peer);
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
        screenRows = std::max(1, list->dbgListe->rowAt(list->dbgListe->viewport()->height() - 1) + 1);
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
    kPersons = bench::personsFromEnvironment();
    bench::fillPersons(mandantDatabase, kPersons);
    raw = bench::openRawPeer(mainDBPath);
    auto* main = new kivMain();
    main->resize(1000, 700);
    main->show();
    QApplication::processEvents();

    std::printf(
        "person list, %d persons in a database made from kivinit.def, offscreen 1000x700, middle of %d "
        "runs (load %s); targets at a million persons: open %.0f ms, _LANDPLZ sort 200 ms, filter-bar "
        "term 150 ms, refresh 50 ms\n",
        kPersons, kRuns, qPrintable(bench::loadAverage()), kTargetMs);
    timeOpening("open, by the search term", 0, true);
    printPeer("", "SUCHCODE");
    timeOpening("open, by _LANDPLZ descending", 6, false);
    printPeer("", "LAND DESC, PLZ DESC");

    // A filter-bar term and the refresh, on one open list.
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Personenliste"), QStringLiteral("ListeSortCol"),
                QStringLiteral("0"));
    double open = 0, paint = 0;
    kivPersonenliste* list = openList(open, paint);
    list->toolbarButton(2);
    std::vector<double> filters, refreshes;
    for (int run = 0; run < kRuns; ++run) {
        list->dbgListe->setFilterText(0, QStringLiteral("Mü"));
        QElapsedTimer t;
        t.start();
        list->headClick(0);
        list->dbgListe->viewport()->repaint();
        filters.push_back(ms(t));
    }
    std::printf("%-44s %8.1f ms  (%s, %s)\n", "filter-bar term by a heading click", middle(filters),
                qPrintable(list->condition()), qPrintable(countText(list)));
    // The same test in sqlite3's words: the term's first letters equal in the file's collation.
    printPeer("substr(SUCHCODE, 1, 2) = 'Mü' COLLATE GERMAN", "SUCHCODE");
    list->toolbarButton(3);
    // A postal code typed alone into the country and postal code column, and a word into the
    // yes/no column: each finds what the column holds, the postal code through its own
    // condition, the yes/no by its stored number.
    const struct {
        const char* what;
        int column;
        const char* typed;
        const char* peerWhere;
    } terms[] = {
        {"filter-bar postal code \"8\" in Land-PLZ", 6, "8", "PLZ >= '8' AND PLZ < '9'"},
        {"filter-bar \"Ja\" in Stammbaum (yes/no)", 5, "Ja", "KIVRAUM <> 0"},
        // A year in the date column: the days of 1980, 29221 up to 29587.
        {"filter-bar \"1980\" in Geburtstag (date)", 3, "1980", "GEBURTSTAG >= 29221 AND GEBURTSTAG < 29587"},
    };
    for (const auto& term : terms) {
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            list->dbgListe->setFilterText(term.column, QLatin1String(term.typed));
            QElapsedTimer t;
            t.start();
            list->headClick(0);
            list->dbgListe->viewport()->repaint();
            times.push_back(ms(t));
            list->toolbarButton(3);
        }
        list->dbgListe->setFilterText(term.column, QLatin1String(term.typed));
        list->headClick(0);
        std::printf("%-44s %8.1f ms  (%s, %s)\n", term.what, middle(times), qPrintable(list->condition()),
                    qPrintable(countText(list)));
        printPeer(term.peerWhere, "SUCHCODE");
        list->toolbarButton(3);
    }
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        list->updateKEY(kPersons);
        list->dbgListe->viewport()->repaint();
        refreshes.push_back(ms(t));
    }
    std::printf("%-44s %8.1f ms  (current key %d)\n", "refresh updateKEY of the newest person",
                middle(refreshes), list->getReportkey().value_or(0));
    printPeer("", "SUCHCODE");
    closeList(list);

    // The sort by _LANDPLZ as a data folder made before the index of country and postal code has
    // it (until the repair adds the index): every person sorted, the peer sorting for its screen.
    mandantDatabase->Execute(QStringLiteral("DROP INDEX [PERSONEN.LANDPLZ]"));
    timeOpening("open, by _LANDPLZ descending, no index", 6, false);
    printPeer("", "LAND DESC, PLZ DESC");
    main->closeWithoutQuestion();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sqlite3_close(raw);
    closeAllDatabases();
    dao::jetWorkspace.Close();
    return 0;
}

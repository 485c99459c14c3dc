// The driver of the generator: one page in its fixed steps, or the pages of every marked
// person with the progress log.

#include "familytree/prgStammbaum.h"

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "platform/dao/Dao.h"
#include "shell/comProgressLogger.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <algorithm>

namespace kivra {

namespace {

// The hourglass for the time of one page, restored on every way out.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

QString pageName(qint32 key, const QString& extension) {
    return QStringLiteral("kiv") + QStringLiteral("%1").arg(key, 5, 10, QLatin1Char('0')) + extension;
}

// A failure as one text: the engine's number and description, or the file's.
QString describeFailure(const std::exception& e, int* number) {
    if (const auto* dao = dynamic_cast<const dao::DaoError*>(&e)) {
        *number = dao->number();
        return dao->description();
    }
    if (const auto* page = dynamic_cast<const TreePageError*>(&e)) {
        *number = 75; // path or file access
        return page->description();
    }
    *number = 0;
    return QString::fromLocal8Bit(e.what());
}

// Loads the settings, fits the row limits to the person and writes the page; throws on a
// failure of the database or of the file.
QString buildAndWriteTree(qint32 key, int depth) {
    const TreeSettings settings = loadTreeSettings();
    const QString path = treePagePath(key, settings.MakeHTML);
    TreeReader reader(settings);
    makeTreePage(key, depth, settings, reader, path);
    return path;
}

} // namespace

QString treePagePath(qint32 key, bool makeHtml) {
    const QString folder =
        makeHtml ? QStringLiteral("%BASEDIR%/Stammbaum/") : QStringLiteral("%BASEDIR%/htt/");
    return expandPlaceholders(folder +
                              pageName(key, makeHtml ? QStringLiteral(".htm") : QStringLiteral(".htt")));
}

void makeTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader,
                  const QString& path) {
    TreePage page;
    page.settings = settings;
    applyTreeDepth(page.settings, depth);
    BusyCursor busy;
    if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
    // The page's reads in one transaction: otherwise the engine takes and drops its file lock
    // for every statement, which costs more than the reads themselves. Nothing is written; the
    // end of the scope rolls the empty transaction back.
    dao::WriteLock reads(mandantDatabase);
    buildTreeGrid(page, key, reader);
    dumpTreeGrid(page, 10);
    layoutTreeGrid(page);
    dumpTreeGrid(page, 20);
    compactTreeGrid(page);
    dumpTreeGrid(page, 30);
    computeConnectors(page, reader);
    writeTreePage(page, path);
}

void makeTree(qint32 key, int depth, bool show) {
    if (key == 0) return;
    QString path;
    try {
        path = buildAndWriteTree(key, depth);
    } catch (const std::exception& e) {
        int number = 0;
        const QString description = describeFailure(e, &number);
        writeLog(QStringLiteral("makeTree() Fehler ") + QString::number(number) + QStringLiteral(": '") +
                 description + QStringLiteral("'"));
        showMessage(msgText(QStringLiteral("Der Stammbaum von Nr. $0 konnte nicht erstellt werden:\r\n$1"),
                            {static_cast<int>(key), description}),
                    msgCritical);
        return;
    }
    if (show) showHtmlPage(path, QString());
}

void makeAllTrees() {
    comProgressLoggerStart(QStringLiteral("Erstelle den Stammbaum:"),
                           QStringLiteral("Stammbaum-Erstellung komplett..."));
    QString firstPage;
    bool anyPerson = false;
    try {
        const TreeSettings treeSettings = loadTreeSettings();
        if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
        const dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT KEY, SUCHCODE, KIVRAUM, KIVRATIEFE FROM PERSONEN"), dao::dbOpenSnapshot,
            dao::dbReadOnly);
        try {
            rs->MoveLast();
        } catch (const dao::DaoError&) {
        }
        try {
            rs->MoveFirst();
        } catch (const dao::DaoError&) {
        }
        anyPerson = !rs->isEOF();
        if (anyPerson)
            firstPage = treePagePath(CLngErrorless(rs->value(QStringLiteral("KEY"))), treeSettings.MakeHTML);
        for (; !rs->isEOF(); rs->MoveNext()) {
            if (!CBoolErrorless(rs->value(QStringLiteral("KIVRAUM"))) &&
                !(treeSettings.MakeHTML && treeSettings.MakeAll))
                continue;
            const qint32 key = CLngErrorless(rs->value(QStringLiteral("KEY")));
            const QString searchCode = CStrErrorless(rs->value(QStringLiteral("SUCHCODE")));
            const QString person = QStringLiteral("'") + searchCode + QStringLiteral("' (Nr. ") +
                                   QString::number(key) + QStringLiteral(")");
            comProgressLoggerAdd(QStringLiteral(" - für ") + person);
            const Variant depthValue = rs->value(QStringLiteral("KIVRATIEFE"));
            const int depth =
                IsEmptyOrNull(depthValue)
                    ? 0
                    : static_cast<int>(std::clamp(CLngErrorless(depthValue), qint32(-32768), qint32(32767)));
            // One person's failure is reported with that person, and the pass goes on.
            try {
                buildAndWriteTree(key, depth);
            } catch (const std::exception& e) {
                int number = 0;
                const QString description = describeFailure(e, &number);
                comProgressLoggerAdd(QStringLiteral("   Fehler bei ") + person + QStringLiteral(": ") +
                                     description);
            }
        }
        rs->Close();
    } catch (const std::exception& e) {
        int number = 0;
        comProgressLoggerAdd(QStringLiteral("Fehler: ") + describeFailure(e, &number));
    }
    if (!anyPerson)
        comProgressLoggerAdd(QStringLiteral("Es gibt keine Personen, daher wird kein Stammbaum angezeigt."));
    else if (!QFileInfo(firstPage).isFile())
        comProgressLoggerAdd(
            msgText(QStringLiteral("Die Seite '$0' gibt es nicht, sie wird nicht angezeigt."), {firstPage}));
    comProgressLoggerAdd(QString());
    comProgressLoggerStop(QStringLiteral("Fertig..."));
    QApplication::beep();
    comProgressLoggerWait();
    if (anyPerson && QFileInfo(firstPage).isFile()) showHtmlPage(firstPage, QString());
}

void showFirstTreePage() {
    showHtmlPage(
        expandPlaceholders(QStringLiteral("%BASEDIR%/Stammbaum/") + pageName(1, QStringLiteral(".htm"))),
        QString());
}

void showBibleIndex() {
    showHtmlPage(expandPlaceholders(QStringLiteral("%BASEDIR%/Bibeltext/Index.htm")), QString());
}

} // namespace kivra

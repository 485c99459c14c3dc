// The driver of the generator: one page in its fixed steps, or the pages of every marked
// person with the progress log.

#include "familytree/prgStammbaum.h"

#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "common/comSystemError.h"
#include "common/comTempFiles.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kivra {

namespace {

QString pageName(qint32 key, const QString& extension) {
    return QStringLiteral("kiv") + QStringLiteral("%1").arg(key, 5, 10, QLatin1Char('0')) + extension;
}

QString pageFolder(bool makeHtml) {
    return makeHtml ? QStringLiteral("%BASEDIR%/Stammbaum/") : QStringLiteral("%BASEDIR%/htt/");
}

QString pageExtension(bool makeHtml) {
    return makeHtml ? QStringLiteral(".htm") : QStringLiteral(".htt");
}

// A failure as one text: the engine's number and description, or the file's.
QString describeFailure(const std::exception& e, int* number) {
    RuntimeError failure = failureOf(e);
    if (dynamic_cast<const TreePageError*>(&e)) failure.number = 75; // path or file access
    *number = failure.number;
    return failure.description;
}

// How long a page waits for a database that another program holds locked (beyond the
// engine's own short wait for each read) before the page counts as failed.
constexpr qint64 kBusyBoundMs = 10000;
constexpr unsigned kBusyPauseMs = 50;

// Runs work, trying it again while the database is busy elsewhere, up to the bound.
template <class Work> void waitingForBusyDatabase(Work work) {
    QElapsedTimer waited;
    for (;;) {
        try {
            work();
            return;
        } catch (const dao::DaoError& e) {
            if (e.number() != dao::err::Locked) throw;
            if (!waited.isValid())
                waited.start();
            else if (waited.elapsed() >= kBusyBoundMs)
                throw;
            QThread::msleep(kBusyPauseMs);
        }
    }
}

void makeTreePageWaiting(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader,
                         const QString& path) {
    waitingForBusyDatabase([&] { makeTreePage(key, depth, settings, reader, path); });
}

// A person of the pass as the table lists it.
struct PassPerson {
    qint32 key = 0;
    QString searchCode;
    bool marked = false;
    int depth = 0;
};

// The persons of the pass, in the table's order, read before the first page: the list is not
// held open while the pages are made.
// Each person's father and cell record come with the list, in the same read: the pages ask
// for them again and again, and one read of the table costs less than one read per person.
std::vector<PassPerson> passPersons(TreeReader& reader) {
    std::vector<PassPerson> persons;
    const dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
        QStringLiteral(
            "SELECT KEY, SUCHCODE, KIVRAUM, KIVRATIEFE, VKEY, WEBNAME, GESCHLECHT, QUELLE FROM PERSONEN"),
        dao::dbOpenSnapshot, dao::dbReadOnly);
    for (; !rs->isEOF(); rs->MoveNext()) {
        PassPerson p;
        p.key = CLngErrorless(rs->value(QStringLiteral("KEY")));
        const Variant father = rs->value(QStringLiteral("VKEY"));
        reader.remember(p.key, father.isNull() ? 0 : CLngErrorless(father), treePersonOf(rs, p.key));
        p.searchCode = CStrErrorless(rs->value(QStringLiteral("SUCHCODE")));
        p.marked = CBoolErrorless(rs->value(QStringLiteral("KIVRAUM")));
        const Variant depth = rs->value(QStringLiteral("KIVRATIEFE"));
        p.depth = IsEmptyOrNull(depth)
                      ? 0
                      : static_cast<int>(std::clamp(CLngErrorless(depth), qint32(-32768), qint32(32767)));
        persons.push_back(std::move(p));
    }
    rs->Close();
    return persons;
}

// A page on its way to the disk, and what became of it.
struct PageJob {
    QString person; // as the log names the person
    QString path;
    std::unique_ptr<TreePage> page; // none when the reads failed
    bool failed = false;
    QString failure;
    bool done = false;
};

// Threads that write the pages read on the pass's thread; results are taken back in the order
// the pages were handed over.
class PageWriters {
public:
    PageWriters() {
        const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 8);
        m_limit = static_cast<size_t>(threads) * 8;
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~PageWriters() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    PageWriters(const PageWriters&) = delete;
    PageWriters& operator=(const PageWriters&) = delete;

    // Hands a page over; settles the pages already done (all of them while too many wait).
    template <class Settle> void submit(const std::shared_ptr<PageJob>& job, Settle settle) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_order.push_back(job);
            if (job->page)
                m_waiting.push_back(job);
            else
                job->done = true;
        }
        m_wake.notify_one();
        settleDone(settle, m_limit);
    }
    // Waits for every page handed over and settles them.
    template <class Settle> void finish(Settle settle) { settleDone(settle, 0); }

private:
    template <class Settle> void settleDone(Settle settle, size_t keep) {
        for (;;) {
            std::shared_ptr<PageJob> front;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_order.empty()) return;
                if (!m_order.front()->done) {
                    if (m_order.size() <= keep) return;
                    m_finished.wait(lock, [&] { return m_order.front()->done; });
                }
                front = m_order.front();
                m_order.pop_front();
            }
            settle(front);
        }
    }

    void work() {
        for (;;) {
            std::shared_ptr<PageJob> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
                if (m_waiting.empty()) return;
                job = m_waiting.front();
                m_waiting.pop_front();
            }
            try {
                writeTreePage(*job->page, job->path);
            } catch (const std::exception& e) {
                int number = 0;
                job->failure = describeFailure(e, &number);
                job->failed = true;
            }
            job->page.reset();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job->done = true;
            }
            m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<PageJob>> m_order;   // handed over, not yet settled
    std::deque<std::shared_ptr<PageJob>> m_waiting; // not yet taken by a writer
    std::vector<std::thread> m_threads;
    size_t m_limit = 8;
    bool m_stopping = false;
};

} // namespace

QString treePagePath(qint32 key, bool makeHtml) {
    return expandPlaceholders(pageFolder(makeHtml) + pageName(key, pageExtension(makeHtml)));
}

TreePage readTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader) {
    TreePage page;
    page.settings = settings;
    applyTreeDepth(page.settings, depth);
    if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
    // The page's reads in one read transaction: the engine takes its shared lock once for
    // them, not for every statement, and another program may write meanwhile. It ends
    // before the file is written, so a writer elsewhere never waits for the disk.
    dao::ReadTransaction reads(mandantDatabase);
    buildTreeGrid(page, key, reader);
    dumpTreeGrid(page, 10);
    layoutTreeGrid(page);
    dumpTreeGrid(page, 20);
    compactTreeGrid(page);
    dumpTreeGrid(page, 30);
    computeConnectors(page, reader);
    return page;
}

void makeTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader,
                  const QString& path) {
    writeTreePage(readTreePage(key, depth, settings, reader), path);
}

void makeTree(qint32 key, int depth, bool show) {
    if (key == 0) return;
    QString path;
    try {
        const TreeSettings settings = loadTreeSettings();
        path = treePagePath(key, settings.MakeHTML);
        TreeReader reader(settings);
        comBusyCursor busy;
        makeTreePageWaiting(key, depth, settings, reader, path);
    } catch (const std::exception& e) {
        int number = 0;
        const QString description = describeFailure(e, &number);
        writeLog(errorLogLine(QStringLiteral("makeTree"), {number, description}));
        showMessage(msgText(QStringLiteral("Der Stammbaum von Nr. $0 konnte nicht erstellt werden:\r\n$1"),
                            {static_cast<int>(key), description}),
                    msgCritical);
        return;
    }
    if (show) showHtmlPage(path, QString());
}

TreePass writeAllTreePages(const std::function<void(const QString&)>& report) {
    TreePass pass;
    // The hourglass for the whole pass: set and restored for every page, it cost more than the
    // page's reads.
    comBusyCursor busy;
    try {
        // What stays the same for the whole pass is found once: the settings, the folder of
        // the pages (made when missing), and the persons' records and children, which stand
        // on many pages each. A change of the settings takes effect at the next pass.
        const TreeSettings settings = loadTreeSettings();
        if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
        const QString folder = expandPlaceholders(pageFolder(settings.MakeHTML));
        // Temporary pages of a program that died while writing them (never those of another
        // program writing now: they are locked).
        removeAbandonedTemporaries(folder);
        const QString extension = pageExtension(settings.MakeHTML);
        TreeReader reader(settings);
        std::vector<PassPerson> persons;
        waitingForBusyDatabase([&] { persons = passPersons(reader); });
        pass.anyPerson = !persons.empty();
        if (pass.anyPerson) pass.firstPage = folder + pageName(persons.front().key, extension);
        // The reads stay on this thread (the database handle is this thread's); a page read is
        // handed to the writers, which build its text and write its file on the other cores.
        // The log gets each person's lines once the page is done, in the table's order, and a
        // bounded number of pages is on its way at any time.
        PageWriters writers;
        auto settle = [&](const std::shared_ptr<PageJob>& job) {
            if (report) report(QStringLiteral(" - für ") + job->person);
            if (!job->failed) return;
            const QString line =
                QStringLiteral("   Fehler bei ") + job->person + QStringLiteral(": ") + job->failure;
            if (report)
                report(line);
            else
                writeLog(line);
            pass.failed.append(job->person);
        };
        for (const PassPerson& p : persons) {
            if (!p.marked && !(settings.MakeHTML && settings.MakeAll)) continue;
            auto job = std::make_shared<PageJob>();
            job->person = QStringLiteral("'") + p.searchCode + QStringLiteral("' (Nr. ") +
                          QString::number(p.key) + QStringLiteral(")");
            job->path = folder + pageName(p.key, extension);
            // One person's failure is reported with that person, and the pass goes on.
            try {
                waitingForBusyDatabase([&] {
                    job->page = std::make_unique<TreePage>(readTreePage(p.key, p.depth, settings, reader));
                });
            } catch (const std::exception& e) {
                int number = 0;
                job->failure = describeFailure(e, &number);
                job->failed = true;
            }
            writers.submit(job, settle);
        }
        writers.finish(settle);
    } catch (const std::exception& e) {
        int number = 0;
        const QString line = QStringLiteral("Fehler: ") + describeFailure(e, &number);
        if (report)
            report(line);
        else
            writeLog(line);
    }
    return pass;
}

void makeAllTrees() {
    comProgressLoggerStart(QStringLiteral("Erstelle den Stammbaum:"),
                           QStringLiteral("Stammbaum-Erstellung komplett..."));
    const TreePass pass = writeAllTreePages([](const QString& line) { comProgressLoggerAdd(line); });
    if (!pass.anyPerson)
        comProgressLoggerAdd(QStringLiteral("Es gibt keine Personen, daher wird kein Stammbaum angezeigt."));
    else if (!QFileInfo(pass.firstPage).isFile())
        comProgressLoggerAdd(msgText(
            QStringLiteral("Die Seite '$0' gibt es nicht, sie wird nicht angezeigt."), {pass.firstPage}));
    if (!pass.failed.isEmpty()) {
        // The failures stand between thousands of lines: the end of the pass names them again.
        comProgressLoggerAdd(QString());
        comProgressLoggerAdd(pass.failed.size() == 1
                                 ? QStringLiteral("1 Seite konnte nicht geschrieben werden:")
                                 : msgText(QStringLiteral("$0 Seiten konnten nicht geschrieben werden:"),
                                           {static_cast<int>(pass.failed.size())}));
        comProgressLoggerAdd(QStringLiteral("   ") + pass.failed.join(QStringLiteral(", ")));
    }
    comProgressLoggerAdd(QString());
    comProgressLoggerStop(QStringLiteral("Fertig..."));
    QApplication::beep();
    comProgressLoggerWait();
    if (pass.anyPerson && QFileInfo(pass.firstPage).isFile()) showHtmlPage(pass.firstPage, QString());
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

// The driver of the generator: one page in its fixed steps, or the pages of every marked
// person with the progress log.

#include "familytree/prgStammbaum.h"
#include "familytree/prgStammbaumSteps.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "common/comTempFiles.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comWorkerRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace kivra {

namespace {

QString pageName(qint32 key, const QString& extension) {
    if (key >= 0) {
        // The usual key without the formatting of arg: a pass names a page for every person.
        char name[16];
        const int n = std::snprintf(name, sizeof name, "kiv%05d", static_cast<int>(key));
        return QLatin1String(name, n) + extension;
    }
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

// The calling thread's time on a CPU so far.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// How long a page waits for a database that another program holds locked (beyond the
// engine's own short wait for each read) before the page counts as failed.
constexpr qint64 kBusyBoundMs = 10000;
constexpr unsigned kBusyPauseMs = 50;
// How often the window gets its turn while the families are read.
constexpr qint64 kFamilyTurnMs = 100;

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

// The person as the log names him: "'Müller' (Nr. 42)".
QString personText(const QString& searchCode, qint32 key) {
    return QStringLiteral("'") + searchCode + QStringLiteral("' (Nr. ") + QString::number(key) +
           QStringLiteral(")");
}

// A person of the pass as the table lists it.
struct PassPerson {
    qint32 key = 0;
    QString searchCode;
    bool marked = false;
    int depth = 0;
};

// KIVRATIEFE as the pass takes it: blank is 0, else a whole number within 16 bits.
int depthOfRow(const dao::RowView& row, int column) {
    if (row.stored(column) == dao::RowView::Stored::Null) return 0;
    qint32 depth = 0;
    if (const std::optional<qint32> whole = storedWhole(row, column)) {
        depth = *whole;
    } else {
        const Variant value = row.value(column);
        if (IsEmptyOrNull(value)) return 0;
        depth = CLngErrorless(value);
    }
    return static_cast<int>(std::clamp<qint32>(depth, -32768, 32767));
}

// The persons of the pass, in the table's order, read slice by slice as the pages are made:
// neither the list nor a statement over it is held for the whole pass. Rows added after the
// families were read (beyond last) are not part of the pass.
class PassList {
public:
    explicit PassList(qint64 last) : m_last(last) {}
    // The next slice; empty at the end.
    std::vector<PassPerson> next(int rows) {
        std::vector<PassPerson> persons;
        if (m_after >= static_cast<double>(m_last)) return persons;
        double after = m_after;
        // Straight from the statement, a row at a time: a recordset would copy the slice first.
        mandantDatabase->readRows(
            QStringLiteral("SELECT TOP %1 rowid, KEY, SUCHCODE, KIVRAUM, KIVRATIEFE FROM PERSONEN "
                           "WHERE rowid > ? AND rowid <= ? ORDER BY rowid")
                .arg(rows),
            dao::Params{Variant(m_after), Variant(static_cast<double>(m_last))},
            [&](const dao::RowView& row) {
                after = row.number(0);
                PassPerson p;
                // A key that names no person (Null, 2.5) gets no page, least of all another's.
                p.key = storedKeyOf(row, 1).value_or(0);
                if (!row.text(2, p.searchCode)) p.searchCode = CStrErrorless(row.value(2));
                p.marked = storedYes(row, 3);
                p.depth = depthOfRow(row, 4);
                persons.push_back(std::move(p));
            });
        // Taken only once read whole: a read that waited and failed is made again from here.
        m_after = persons.empty() ? static_cast<double>(m_last) : after;
        return persons;
    }

private:
    qint64 m_last;
    double m_after = -std::numeric_limits<double>::max();
};

// Persons of the pass whose pages are made together: their shapes first, then the records of
// everybody on them in a few reads.
constexpr int kBatch = 256;

// A page on its way to the disk, and what became of it.
struct PageJob {
    QString searchCode; // with key, how the log names the person (personText)
    // Its file: made by its writer from the pass's folder and the ending of its pages, kept for
    // the log only when the page was written over where it stands.
    QString path;
    const QString* folderPath = nullptr;
    const QString* extension = nullptr;
    qint32 key = 0;
    int depth = 0;
    PageFile existing = PageFile::Unknown; // whether the folder's listing showed the page
    PageLook* look = nullptr;              // what a look ahead found of the page listed
    const NewFileRights* rights = nullptr; // what a new page gets, taken once by the pass
    const PageFolder* folder = nullptr;    // the pass's folder of the pages
    PageWritten written = PageWritten::Replaced;
    std::unique_ptr<TreePage> page; // none when it failed before its file
    size_t cells = 0;               // of its grids while it waits for its writer
    std::vector<qint32> onPage;     // the persons on the page, for the read of their records
    std::shared_ptr<const TreeRecordBatch> records;
    bool failed = false;
    QString failure;
    bool shapedDone = false; // shaped (or failed before its file), under the writers' lock
    bool done = false;
};

// Threads that shape and write the pages of the pass; the reads of the database stay on the
// pass's thread, whose handle it is. A batch of pages is shaped first (shaping goes before
// writing), then written; results are taken back in the order the pages were handed over. The
// pass hands a batch over for shaping and goes on reading the records of the batch before
// meanwhile, so that neither its reads nor the shaping wait for the other. One wake-up of the
// threads per batch, not one per page. While the pass waits for the threads (a slow disk, a
// loaded machine), turn is called every few milliseconds: the window gets its turn there too.
class PageWriters {
public:
    explicit PageWriters(std::function<void(PageJob&)> shape, std::function<void()> turn = {})
        : m_shape(std::move(shape)), m_turn(std::move(turn)) {
        const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 8);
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

    // Hands the pages of jobs to the threads for shaping; shaped(jobs) waits until they are.
    void shape(const std::vector<std::shared_ptr<PageJob>>& jobs) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const std::shared_ptr<PageJob>& job : jobs)
                m_shapes.push_back(job);
        }
        m_wake.notify_all();
    }
    void shaped(const std::vector<std::shared_ptr<PageJob>>& jobs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        waitTurning(m_shaped, lock, [&] {
            return std::all_of(jobs.begin(), jobs.end(),
                               [](const std::shared_ptr<PageJob>& job) { return job->shapedDone; });
        });
    }

    // Hands the pages over for writing; settles the pages already done, and waits while more
    // than keep pages, or pages of more than kCellsOnTheWay cells, are on their way.
    template <class Settle>
    void submit(std::vector<std::shared_ptr<PageJob>>& jobs, size_t keep, Settle settle) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const std::shared_ptr<PageJob>& job : jobs) {
                m_order.push_back(job);
                if (job->page) {
                    job->cells =
                        static_cast<size_t>(job->page->keys.rows()) *
                        static_cast<size_t>(job->page->keys.columns() + job->page->connectors.columns());
                    m_cellsOnTheWay += job->cells;
                    m_waiting.push_back(job);
                } else {
                    job->done = true;
                }
            }
        }
        jobs.clear();
        m_wake.notify_all();
        settleDone(settle, keep);
    }
    // Waits for every page handed over and settles them.
    template <class Settle> void finish(Settle settle) { settleDone(settle, 0); }

private:
    // Waits on ended until done holds, with the turn between stretches of a few milliseconds.
    template <class Done>
    void waitTurning(std::condition_variable& ended, std::unique_lock<std::mutex>& lock, Done done) {
        if (!m_turn) {
            ended.wait(lock, done);
            return;
        }
        while (!ended.wait_for(lock, std::chrono::milliseconds(10), done)) {
            lock.unlock();
            m_turn();
            lock.lock();
        }
    }

    // Settles the pages done at the front, in order, all at once; waits while more than keep
    // are on their way.
    template <class Settle> void settleDone(Settle settle, size_t keep) {
        std::vector<std::shared_ptr<PageJob>> done;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if ((m_order.size() > keep || m_cellsOnTheWay > kCellsOnTheWay) && !m_order.empty() &&
                    !m_order.front()->done) {
                    m_settling = true;
                    waitTurning(m_finished, lock, [&] { return m_order.front()->done; });
                    m_settling = false;
                }
                while (!m_order.empty() && m_order.front()->done) {
                    done.push_back(std::move(m_order.front()));
                    m_order.pop_front();
                }
                if (done.empty()) return;
            }
            settle(done);
            done.clear();
        }
    }

    void work() {
        // A few pages at a time: seven threads taking one page at a time wait for each other at
        // the lock of the lists more than a page's shaping takes.
        constexpr size_t kTake = 4;
        std::vector<std::shared_ptr<PageJob>> taken;
        for (;;) {
            bool shaping = false;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_shapes.empty() || !m_waiting.empty(); });
                std::deque<std::shared_ptr<PageJob>>* from = nullptr;
                if (!m_shapes.empty()) {
                    from = &m_shapes;
                    shaping = true;
                } else if (!m_waiting.empty()) {
                    from = &m_waiting;
                } else {
                    return;
                }
                while (!from->empty() && taken.size() < kTake) {
                    taken.push_back(std::move(from->front()));
                    from->pop_front();
                }
            }
            if (shaping) {
                for (const std::shared_ptr<PageJob>& job : taken)
                    m_shape(*job);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    for (const std::shared_ptr<PageJob>& job : taken)
                        job->shapedDone = true;
                }
                taken.clear();
                m_shaped.notify_all();
                continue;
            }
            for (const std::shared_ptr<PageJob>& job : taken) {
                try {
                    widenConnectors(*job->page, std::move(job->records));
                    job->path = *job->folderPath + pageName(job->key, *job->extension);
                    job->written = writeTreePage(*job->page, job->path, job->existing, job->rights,
                                                 job->folder, job->look);
                    if (job->written != PageWritten::InPlace) job->path = QString();
                } catch (const std::exception& e) {
                    int number = 0;
                    job->failure = describeFailure(e, &number);
                    job->failed = true;
                }
                job->page.reset();
            }
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const std::shared_ptr<PageJob>& job : taken) {
                    m_cellsOnTheWay -= job->cells;
                    job->done = true;
                }
                wake = m_settling;
            }
            taken.clear();
            if (wake) m_finished.notify_all();
        }
    }

    std::function<void(PageJob&)> m_shape;
    std::function<void()> m_turn;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_shaped;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<PageJob>> m_shapes;  // to be shaped
    std::deque<std::shared_ptr<PageJob>> m_order;   // handed over for writing, not yet settled
    std::deque<std::shared_ptr<PageJob>> m_waiting; // not yet taken by a writer
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
    bool m_settling = false; // the pass waits for the page at the front
    // The pages on their way hold their grids until written. Their number alone does not bound
    // them: the pages of a large tree are wider (more children in each generation), so that the
    // same number of pages takes more room the more persons there are. Bounded by their cells as
    // well, the pages on their way take the same room at any size.
    static constexpr size_t kCellsOnTheWay = 128 * 1024;
    size_t m_cellsOnTheWay = 0;
};

// The pages the folder's listing showed, by key, each with what a look ahead found of it.
class ListedPages {
public:
    void take(RoomVector<qint32>& keys) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        m_keys = std::move(keys);
        m_keys.shrink_to_fit();
        if (!m_keys.empty()) m_looks = std::make_unique<OwnRoom>(m_keys.size() * sizeof(PageLook));
    }
    PageLook* find(qint32 key) const {
        const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        if (at == m_keys.end() || *at != key) return nullptr;
        return looks() + (at - m_keys.begin());
    }
    // Looks at the pages not looked at yet, in the order of their keys, a few at a time, until
    // each has been looked at or stop says so. On several threads at once.
    void lookAhead(const PageFolder& folder, const QString& extension, const std::atomic<bool>& stop) {
        constexpr size_t kTake = 16;
        for (;;) {
            const size_t from = m_next.fetch_add(kTake, std::memory_order_relaxed);
            if (from >= m_keys.size()) return;
            for (size_t i = from; i < std::min(m_keys.size(), from + kTake); ++i) {
                if (stop.load(std::memory_order_relaxed)) return;
                lookAheadAtPage(looks()[i], QFile::encodeName(pageName(m_keys[i], extension)).constData(),
                                folder);
            }
        }
    }
    size_t bytes() const { return m_keys.capacity() * sizeof(qint32) + (m_looks ? m_looks->bytes() : 0); }
    void clear() {
        RoomVector<qint32>().swap(m_keys);
        m_looks.reset();
        m_next = 0;
    }

private:
    PageLook* looks() const { return static_cast<PageLook*>(m_looks->data()); }

    RoomVector<qint32> m_keys;
    std::unique_ptr<OwnRoom> m_looks; // zero-filled: nobody has looked
    std::atomic<size_t> m_next{0};
};

// The listing of the pages' folder into listed, then the looks at the pages listed, on threads
// beside the pass's reads of the database, until stopped.
class LookAhead {
    static constexpr int kLookAheadNice = 10;

public:
    LookAhead(ListedPages& listed, const PageFolder& folder, const QString& extension)
        : m_listed(listed), m_folder(folder), m_extension(extension) {
        m_thread = std::thread([this] { run(); });
    }
    ~LookAhead() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    // Waits for the listing, with the window's turn every few milliseconds, and ends the looks.
    // A stop asked (before or meanwhile) ends the listing where it stands: no page follows it.
    void stop(const std::function<void()>& turn, const std::function<bool()>& stopAsked) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_ended.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_listingDone; })) {
                lock.unlock();
                if (stopAsked && stopAsked()) break;
                if (turn) turn();
                lock.lock();
            }
        }
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    struct ListingEnded {};

    void run() {
        try {
            RoomVector<qint32> keys;
            if (m_folder.fd >= 0)
                removeAbandonedTemporariesAt(m_folder.fd, nullptr, [&](const char* name) {
                    // Ended (a stop, a failed read, the pass's end): the rest of a listing of a
                    // million names would hold the window for seconds, the destructor's wait has
                    // no turns.
                    if (m_stop.load(std::memory_order_relaxed)) throw ListingEnded();
                    if (std::strncmp(name, "kiv", 3) != 0) return;
                    bool ok = false;
                    const QByteArray digits = QByteArray(name + 3).chopped(std::min<qsizetype>(
                        static_cast<qsizetype>(std::strlen(name + 3)), m_extension.size()));
                    const qint32 key = digits.toInt(&ok);
                    if (ok && pageName(key, m_extension) == QLatin1String(name)) keys.push_back(key);
                });
            m_listed.take(keys);
        } catch (...) {
            // Without its listing a page is named as a new one first, and replaced when it is there.
            m_listed.clear();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_listingDone = true;
        }
        m_ended.notify_all();
        if (m_stop) return;
        // As many threads as will write the pages; the pass's own reads the database meanwhile.
        // Where the processors are short (a loaded machine) its reads go first: what the threads
        // have not looked at by the first page, the page's writer looks at.
        const auto look = [this] {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLookAheadNice);
            try {
                m_listed.lookAhead(m_folder, m_extension, m_stop);
            } catch (...) {
                // Out of memory: what nobody has looked at, its writer looks at itself.
            }
        };
        const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 8);
        std::vector<std::thread> others;
        try {
            for (int i = 1; i < threads; ++i)
                others.emplace_back(look);
        } catch (const std::system_error&) {
            // Fewer threads look, or this one alone.
        }
        look();
        for (std::thread& t : others)
            t.join();
    }

    ListedPages& m_listed;
    const PageFolder& m_folder;
    const QString m_extension;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_listingDone = false;
    std::thread m_thread;
};

} // namespace

QString treePagePath(qint32 key, bool makeHtml) {
    return expandPlaceholders(pageFolder(makeHtml) + pageName(key, pageExtension(makeHtml)));
}

namespace {

// The steps before the records, for the reader of one page or the families of a pass.
template <class Families>
TreePage shapePage(qint32 key, int depth, const TreeSettings& settings, Families& reader) {
    TreePage page;
    page.settings = settings;
    applyTreeDepth(page.settings, depth);
    buildTreeGrid(page, key, reader);
    dumpTreeGrid(page, 10);
    layoutTreeGrid(page);
    dumpTreeGrid(page, 20);
    compactTreeGrid(page);
    dumpTreeGrid(page, 30);
    computeConnectorPieces(page, reader);
    return page;
}

} // namespace

TreePage shapeTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader) {
    return shapePage(key, depth, settings, reader);
}

TreePage shapeTreePage(qint32 key, int depth, const TreeSettings& settings, const TreeFamilyIndex& families) {
    return shapePage(key, depth, settings, families);
}

TreePage readTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader) {
    if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
    // The page's reads in one read transaction: the engine takes its shared lock once for
    // them, not for every statement, and another program may write meanwhile. It ends
    // before the file is written, so a writer elsewhere never waits for the disk.
    dao::ReadTransaction reads(mandantDatabase);
    TreePage page = shapeTreePage(key, depth, settings, reader);
    widenConnectors(page, reader);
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

namespace {
// The window's turn while a step of the pass runs beside it.
void turnNow() {
    comBusyCancelScope::letEventsRun();
}

// The pages a pass has counted, written or left as they stood, each page once. A page is its
// key's, and a key another tool stored twice gives two persons one page, written when any of them
// wrote it. The families give every key they hold one place however many persons share it, so
// two bits a place tell a page counted (a quarter of a megabyte at a million persons, where a set
// of every key took forty); a key the families do not hold goes to a set of its own.
class PageTally {
public:
    explicit PageTally(const TreeFamilyIndex& families)
        : m_families(families), m_written((families.persons() + 63) / 64), m_left(m_written.size()) {}

    void count(qint32 key, bool written, TreePass& pass) {
        const qint32 slot = m_families.slotOf(key);
        if (slot < 0) {
            countStray(key, written, pass);
            return;
        }
        const size_t word = static_cast<size_t>(slot) / 64;
        const quint64 bit = quint64{1} << (static_cast<size_t>(slot) % 64);
        if (m_written[word] & bit) return;
        if (written) {
            m_written[word] |= bit;
            ++pass.pagesWritten;
            if (m_left[word] & bit) {
                m_left[word] &= ~bit;
                --pass.pagesLeft;
            }
        } else if (!(m_left[word] & bit)) {
            m_left[word] |= bit;
            ++pass.pagesLeft;
        }
    }

private:
    void countStray(qint32 key, bool written, TreePass& pass) {
        if (m_strayWritten.contains(key)) return;
        if (written) {
            m_strayWritten.insert(key);
            ++pass.pagesWritten;
            if (m_strayLeft.erase(key) != 0) --pass.pagesLeft;
        } else if (m_strayLeft.insert(key).second) {
            ++pass.pagesLeft;
        }
    }

    const TreeFamilyIndex& m_families;
    RoomVector<quint64> m_written, m_left;
    std::unordered_set<qint32> m_strayWritten, m_strayLeft;
};
} // namespace

TreePass writeAllTreePages(const std::function<void(const QStringList&)>& report,
                           const std::function<bool()>& stop) {
    TreePass pass;
    // The hourglass for the whole pass: set and restored for every page, it cost more than the
    // page's reads.
    comBusyCursor busy;
    QStringList lines;
    try {
        // What stays the same for the whole pass is found once: the settings, the folder of
        // the pages (made when missing), and the persons' fathers and children, which stand
        // on many pages each. A change of the settings takes effect at the next pass.
        const TreeSettings settings = loadTreeSettings();
        if (!mandantDatabase) throw dao::DaoError(dao::err::ObjectClosed);
        const QString folder = expandPlaceholders(pageFolder(settings.MakeHTML));
        const QString extension = pageExtension(settings.MakeHTML);
        // The folder as it is now, for its listing and the looks at the pages listed (a page
        // written goes by its path as before).
        struct OpenFolder {
            PageFolder at;
            explicit OpenFolder(const QString& path) {
                at.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                at.user = ::geteuid();
                at.digestKeys[0] = QRandomGenerator::system()->generate64();
                at.digestKeys[1] = QRandomGenerator::system()->generate64();
            }
            ~OpenFolder() {
                if (at.fd >= 0) ::close(at.fd);
            }
        } const pagesFolder(folder);
        const NewFileRights rights = newFileRights(QFile::encodeName(folder));
        // Temporary pages of a program that died while writing them (never those of another
        // program writing now: they are locked). The same listing tells which pages are there
        // already, by their keys: those are replaced without a try at naming them first, and
        // looked at ahead while the families are read. A folder of a million pages takes
        // seconds to list: beside the reads.
        ListedPages listed;
        LookAhead ahead(listed, pagesFolder.at, extension);
        // Owned apart, so that their hundreds of megabytes go back beside the window at the end.
        auto readerOwned = std::make_unique<TreeReader>(settings);
        TreeReader& reader = *readerOwned;
        auto readOwned = std::make_unique<TreeFamilyIndex>();
        TreeFamilyIndex& read = *readOwned;
        // Reading the families of a million persons takes seconds on this thread: the window
        // gets its turn by the clock meanwhile, as the log gives it between the pages.
        comTurnByClock clockTurn(kFamilyTurnMs);
        const auto turn = [&clockTurn] { clockTurn(); };
        // The program is being ended, or the user stops the pass. Also looked at inside the reads
        // before the first batch (seconds at a million persons); a stop there ends the pass as one
        // before the first batch does, and the stop is not asked again.
        bool stopTaken = false;
        const auto stopAsked = [&] {
            stopTaken = stopTaken || comBusyCancelScope::endRequested() || (stop && stop());
            return stopTaken;
        };
        waitingForBusyDatabase([&] {
            dao::ReadTransaction reads(mandantDatabase);
            read = reader.readFamilies(turn, stopAsked);
            reader.holdRecordsBy(read);
            if (stopTaken) return;
            // When every person gets a page, every person's record is wanted: read in the
            // table's order at once, not by key batch by batch, scattered over the table.
            bool everyPage = settings.MakeHTML && settings.MakeAll;
            if (!everyPage) {
                qint64 unmarked = 0;
                mandantDatabase->readRows(
                    QStringLiteral("SELECT COUNT(*) FROM PERSONEN WHERE rowid <= ? AND (KIVRAUM IS NULL OR "
                                   "KIVRAUM = 0)"),
                    dao::Params{Variant(static_cast<double>(read.lastRow()))},
                    [&](const dao::RowView& row) { unmarked = static_cast<qint64>(row.value(0).number()); });
                everyPage = unmarked == 0;
            }
            if (everyPage) {
                const double cpuBefore = threadCpuSeconds();
                reader.holdEveryRecord(turn, stopAsked);
                pass.recordSeconds = threadCpuSeconds() - cpuBefore;
            }
        });
        // The read's working arrays (a dozen bytes a person beside the index) went back to the
        // system as they were freed; what else the read freed in the heap (the copies of its
        // slices) would stay with the process, where the writers' threads, each allocating from
        // its own arena, never use it: it goes back too before the pages are made, beside the
        // window (taking back a heap that held a million persons' slices takes a while). After a
        // stop no page follows.
        if (!stopTaken) comRunBesideOwnTurns([] { malloc_trim(0); }, turnNow);
        // What the shaping threads see of the families: read only, never the database.
        const TreeFamilyIndex& families = read;
        pass.familyBytes = families.bytes();
        // The pages are made from here on by the threads that looked ahead: what they have not
        // looked at yet, each page's writer looks at itself.
        ahead.stop(turn, stopAsked);
        pass.listedBytes = listed.bytes();
        PassList list(families.lastRow());
        // The reads stay on this thread (the database handle is this thread's): a batch of
        // persons, then, once the other threads have shaped their pages from the families read,
        // the records of everybody on them. The other threads then build the pages' text and
        // write their files. The log gets each person's lines once the page is done, in the
        // table's order, and a bounded number of pages is on its way at any time.
        auto shape = [&settings, &families](PageJob& job) {
            // A person whose KEY is 0 is logged but gets no page, as on its own.
            if (job.key == 0) return;
            // One person's failure is reported with that person, and the pass goes on.
            try {
                job.page = std::make_unique<TreePage>(shapeTreePage(job.key, job.depth, settings, families));
                // Until its file is written the page waits among hundreds of others: it keeps only
                // what the writing reads, so that the pages on their way take no more room than
                // their cells.
                job.page->childCounts = {};
                job.page->keys.keepColumns(job.page->columns);
                job.page->connectors.keepColumns(job.page->columns);
                for (int r = 1; r <= job.page->keys.rows(); ++r)
                    for (qint32 c = 1; c <= job.page->columns; ++c)
                        if (const qint32 key = job.page->keys.at(r, c); key > 0) job.onPage.push_back(key);
            } catch (const std::exception& e) {
                int number = 0;
                job.page.reset();
                job.failure = describeFailure(e, &number);
                job.failed = true;
            }
        };
        PageWriters writers(shape, turn);
        PageTally tally(families);
        auto settle = [&](const std::vector<std::shared_ptr<PageJob>>& jobs) {
            for (const std::shared_ptr<PageJob>& job : jobs) {
                // Without a log only the failures are told (to the general log): no line is made
                // for the others.
                if (report) lines.append(QStringLiteral(" - für ") + personText(job->searchCode, job->key));
                if (!job->failed) {
                    if (job->written == PageWritten::InPlace && report)
                        lines.append(QStringLiteral("   ") + writtenInPlaceText(job->path));
                    tally.count(job->key, job->written != PageWritten::Unchanged, pass);
                    continue;
                }
                const QString person = personText(job->searchCode, job->key);
                lines.append(QStringLiteral("   Fehler bei ") + person + QStringLiteral(": ") + job->failure);
                if (!report) writeLog(lines.constLast());
                pass.failed.append(person);
            }
            if (report) report(lines);
            lines.clear();
        };
        // The records of a shaped batch, read on this thread, then the batch handed over for
        // writing.
        auto write = [&](std::vector<std::shared_ptr<PageJob>>& jobs) {
            RoomVector<qint32> onPages;
            for (const std::shared_ptr<PageJob>& job : jobs) {
                onPages.insert(onPages.end(), job->onPage.begin(), job->onPage.end());
                job->onPage = {};
            }
            const double cpuBefore = threadCpuSeconds();
            try {
                std::shared_ptr<const TreeRecordBatch> records;
                waitingForBusyDatabase([&] {
                    dao::ReadTransaction reads(mandantDatabase);
                    records = reader.readPersons(onPages);
                });
                pass.recordSeconds += threadCpuSeconds() - cpuBefore;
                for (const std::shared_ptr<PageJob>& job : jobs)
                    job->records = records;
            } catch (const std::exception& e) {
                // The batch's pages fail with the read, each with its person.
                int number = 0;
                const QString failure = describeFailure(e, &number);
                for (const std::shared_ptr<PageJob>& job : jobs)
                    if (job->page) {
                        job->page.reset();
                        job->failure = failure;
                        job->failed = true;
                    }
            }
            writers.submit(jobs, 2 * kBatch, settle);
        };
        std::vector<std::shared_ptr<PageJob>> shaping; // handed over for shaping
        // Handed over for shaping the turn before, its records not yet read. The pass waits for
        // a batch's shaping one turn later, so that a thread slow to finish its last pages (a
        // loaded machine) holds up nothing while the next batch is read and shaped.
        std::vector<std::shared_ptr<PageJob>> shaped;
        std::exception_ptr stopped; // why the pass ended before the end of the table
        for (;;) {
            // The program is being ended, or the user stops the pass: the pages on their way
            // are finished whole, no later one is begun. The batch shaped last has had no
            // record read yet: it is left unwritten, and after the stop the window waits for no
            // read of the database (a read runs on this thread without a turn).
            const bool stopping = stopAsked();
            if (stopping && !shaped.empty()) {
                pass.stoppedAt = personText(shaped.front()->searchCode, shaped.front()->key);
                // Its shaping reads the families, which go when the pass ends.
                writers.shaped(shaped);
                shaped.clear();
                break;
            }
            std::vector<PassPerson> persons;
            try {
                waitingForBusyDatabase([&] {
                    dao::ReadTransaction reads(mandantDatabase);
                    persons = list.next(kBatch);
                });
            } catch (const std::exception&) {
                stopped = std::current_exception();
            }
            if (persons.empty()) break;
            if (!pass.anyPerson) {
                pass.anyPerson = true;
                pass.firstPage = folder + pageName(persons.front().key, extension);
            }
            if (stopping) {
                pass.stoppedAt = personText(persons.front().searchCode, persons.front().key);
                break;
            }
            for (PassPerson& p : persons) {
                if (!p.marked && !(settings.MakeHTML && settings.MakeAll)) continue;
                auto job = std::make_shared<PageJob>();
                job->searchCode = std::move(p.searchCode);
                job->folderPath = &folder;
                job->extension = &extension;
                job->key = p.key;
                job->depth = p.depth;
                job->rights = &rights;
                job->folder = &pagesFolder.at;
                if (PageLook* look = listed.find(p.key)) {
                    job->existing = PageFile::Listed;
                    job->look = look;
                }
                shaping.push_back(std::move(job));
            }
            if (shaping.empty()) continue;
            // In debug mode each step shows its grid on the desktop, which only this thread may do.
            if (debugMode) {
                for (const std::shared_ptr<PageJob>& job : shaping) {
                    shape(*job);
                    job->shapedDone = true;
                }
            } else {
                writers.shape(shaping);
            }
            if (!shaped.empty()) {
                writers.shaped(shaped);
                write(shaped);
            }
            shaped = std::move(shaping);
            shaping.clear();
        }
        // The batch shaped last is written whole at the end of the table, and when a read of the
        // table failed.
        if (!shaped.empty()) {
            writers.shaped(shaped);
            write(shaped);
        }
        // The pages on their way are logged before the pass ends, also when it ends early.
        writers.finish(settle);
        pass.heldRecordBytes = reader.heldRecordBytes();
        pass.recordsAsked = reader.recordsAsked();
        pass.recordsRead = reader.recordsRead();
        // The pass's arrays and records go back to the system beside the window: unmapping them
        // takes seconds at a million persons.
        comRunBesideOwnTurns(
            [&] {
                readerOwned.reset();
                readOwned.reset();
                listed.clear();
            },
            turnNow);
        if (stopped) std::rethrow_exception(stopped);
    } catch (const std::exception& e) {
        int number = 0;
        lines.append(QStringLiteral("Fehler: ") + describeFailure(e, &number));
        if (report)
            report(lines);
        else
            writeLog(lines.constLast());
    }
    return pass;
}

QString treePassCountText(const TreePass& pass) {
    const auto pages = [](qint64 n) {
        return n == 1 ? QStringLiteral("1 Seite") : QString::number(n) + QStringLiteral(" Seiten");
    };
    return pages(pass.pagesWritten) + QStringLiteral(" geschrieben, ") + pages(pass.pagesLeft) +
           QStringLiteral(" unverändert gelassen.");
}

void makeAllTrees() {
    comProgressLoggerStart(QStringLiteral("Erstelle den Stammbaum:"),
                           QStringLiteral("Stammbaum-Erstellung komplett..."));
    comProgressLoggerAllowStop();
    const TreePass pass =
        writeAllTreePages([](const QStringList& lines) { comProgressLoggerAddLines(lines); },
                          [] { return comProgressLoggerStopRequested(); });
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
    if (pass.anyPerson) comProgressLoggerAdd(treePassCountText(pass));
    comProgressLoggerAdd(QString());
    const bool stopped = !pass.stoppedAt.isEmpty();
    if (stopped) {
        comProgressLoggerAdd(msgText(
            QStringLiteral("Abgebrochen: Die Seiten ab $0 wurden nicht geschrieben."), {pass.stoppedAt}));
        comProgressLoggerStop(QStringLiteral("Abgebrochen..."));
    } else {
        comProgressLoggerStop(QStringLiteral("Fertig..."));
        QApplication::beep();
    }
    // A stopped pass comes to the front as a finished one does: its log says which pages stand.
    comProgressLoggerWait();
    if (!stopped && pass.anyPerson && QFileInfo(pass.firstPage).isFile())
        showHtmlPage(pass.firstPage, QString());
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

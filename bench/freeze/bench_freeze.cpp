// Whether any long command freezes the main window on a large data folder: a database of
// KIVRA_BENCH_PERSONS persons (1,000,000 unless set) in three-generation families of twelve,
// made through the program's create path, and a few thousand documents beside it. Each command
// runs through the program's own code with the main window open, its dialogs answered as a user
// would, while a timer asks for a turn of the event loop every 20 ms. Per command it prints the
// wall time, the longest stretch without a turn, the number of turns, what it did (rows, bytes)
// and the load average; a command it could not run is named with the reason. While the window
// waits over 0.45 s (KIVRA_BENCH_STACK_MS) for a turn, its thread's stack goes to stderr (read
// it through c++filt).
//
//   bench_freeze                              every command
//   KIVRA_BENCH_ONLY=backup,restore           only these (repair, excel, access, report, print,
//                                             excellist, wordlist, excelliststop, wordliststop,
//                                             markall, listend, filterfind, filterfindfar,
//                                             thumb, typednocurrent, pickertyped, plzfind, plzthumb,
//                                             storedfindfar, storedthumb, updatestop, update, massdialog,
//                                             dbase, dbasestop, deletechildren, tree, treestop,
//                                             treeover, backup, restorestop, restore, copybig,
//                                             copybigstop)
//   KIVRA_BENCH_PRINT_SECONDS=10              the print list is stopped after this long
//   KIVRA_BENCH_STOP_SECONDS=3                the mass change and the office lists are stopped
//                                             with Escape this late
//   KIVRA_BENCH_DBASE_STOP_SECONDS=20         the dBase export is stopped with Escape this late
//   KIVRA_BENCH_TREE_STOP_SECONDS=5           the tree pass is stopped with Escape and "Ja" this late
//   KIVRA_BENCH_RESTORE_STOP_SECONDS=3        the restore is stopped with Escape this late
//   KIVRA_BENCH_COPY_MB=3072                  the size of the one file the copy set copies; its
//                                             copy is stopped with Escape half way through the
//                                             whole copy's time (copybigstop)
//   KIVRA_BENCH_KEEP=/var/tmp/kivra-freeze    the made data folder is kept there and copied from
//                                             there by the next run of the same size (the making
//                                             takes minutes at a million persons); delete it
//                                             after the last run
//
// Not pinned to a core: the machine is shared, so the load average is printed beside.

#include "BenchDatabase.h"

#include "backup/comBackup.h"
#include "common/comAppFolder.h"
#include "common/comBusyCancelScope.h"
#include "common/comDatabaseHandles.h"
#include "common/comDesktop.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comLocale.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comText.h"
#include "database/comDBManagement.h"
#include "familytree/prgStammbaum.h"
#include "grids/comGridMarks.h"
#include "grids/comTDBGridSelController.h"
#include "persons/kivPersonenliste.h"
#include "persons/kivReferenzPersonenliste.h"
#include "persons/prgPerson.h"
#include "platform/dao/Dao.h"
#include "platform/dao/RowSource.h"
#include "platform/grid/KivGridView.h"
#include "platform/printer/Printers.h"
#include "printing/comDrucklisten.h"
#include "reports/comReport.h"
#include "selection/comExport.h"
#include "selection/comFilterDialog.h"
#include "selection/comUpdate.h"
#include "selection/comUpdateDialog.h"
#include "shell/comBrowser.h"
#include "shell/kivMain.h"
#include "shell/prgHooks.h"
#include "shell/prgMain.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <random>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace kivra;

namespace {

// The moment of the window thread's last turn (ms of a steady clock), for the sampler.
std::atomic<qint64> gLastTurn{0};
// A moment the bench marks in a command (the "Ja" to a stop), the first turn after it and the
// longest wait for a turn from it on (ms of the steady clock; 0: none yet).
qint64 gMarkAt = 0;
qint64 gFirstTurnAfterMark = 0;
qint64 gLongestAfterMark = 0;
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Where the window's thread is while it waits long for a turn: its stack, written to stderr by
// the thread itself on a signal (run through c++filt to read it).
void writeStack(int) {
    void* frames[48];
    const int n = backtrace(frames, 48);
    static const char line[] = "---- the window's thread, waiting for a turn:\n";
    (void)!::write(2, line, sizeof line - 1);
    backtrace_symbols_fd(frames, n, 2);
}

// Samples the window's thread once a wait passes afterMs (KIVRA_BENCH_STACK_MS, 450 unless set),
// and every second after while it lasts.
class StackSampler {
public:
    explicit StackSampler(qint64 afterMs) : m_window(pthread_self()) {
        void* warm[1];
        backtrace(warm, 1); // loads the unwinder now, not inside the handler
        std::signal(SIGUSR1, writeStack);
        m_thread = std::thread([this, afterMs] {
            qint64 sampledAt = 0;
            while (!m_end.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const qint64 last = gLastTurn.load();
                const qint64 now = steadyMs();
                if (last > 0 && now - last > afterMs && now - sampledAt > 1000) {
                    sampledAt = now;
                    pthread_kill(m_window, SIGUSR1);
                }
            }
        });
    }
    ~StackSampler() {
        m_end.store(true);
        m_thread.join();
    }

private:
    pthread_t m_window;
    std::atomic<bool> m_end{false};
    std::thread m_thread;
};

// The event loop's turns while alive: a timer due every 20 ms notes the longest stretch between
// two of its ticks, up to the moment it is asked.
class TurnWatch {
public:
    TurnWatch() {
        m_since.start();
        gLastTurn.store(steadyMs());
        m_timer.setInterval(20);
        gMarkAt = gFirstTurnAfterMark = gLongestAfterMark = 0;
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
            ++m_ticks;
            const qint64 now = steadyMs();
            if (gMarkAt > 0) {
                if (gFirstTurnAfterMark == 0) gFirstTurnAfterMark = now;
                gLongestAfterMark = std::max(gLongestAfterMark, now - std::max(gMarkAt, gLastTurn.load()));
            }
            gLastTurn.store(now);
        });
        m_timer.start();
    }
    ~TurnWatch() { gLastTurn.store(0); }
    qint64 longestGapMs() const { return std::max(m_longest, m_since.elapsed()); }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

// The user of the bench: a file dialog gets the path the command is to write, a question its
// Yes, a note its OK, a name its "Export", the restore's choice "always replace", the mass
// change its field and text. Every text shown is kept, so the command's last word can be printed.
struct User {
    QString path;
    // The mass change's dialog is closed with "Abbrechen" (only its opening is measured).
    bool cancelUpdate = false;
    QString field = QStringLiteral("BERUF");
    QString text = QStringLiteral("Geändert");
    // The stored filter the filter list applies.
    qint32 filter = 0;
    QStringList texts;
    QStringList unexpected;
    // What the user does in a parent picker; without it the picker is closed.
    std::function<int(kivReferenzPersonenliste*)> picker;

    int answer(QDialog* dialog) {
        if (auto* chooser = qobject_cast<kivReferenzPersonenliste*>(dialog); chooser && picker)
            return picker(chooser);
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            texts.append(box->text());
            // The "Ja" to a stop: from here the window's next turn is timed.
            if (box->text() == QLatin1String("Die Bearbeitung wirklich abbrechen?")) gMarkAt = steadyMs();
            for (auto button : {QMessageBox::Yes, QMessageBox::Ok})
                if (QAbstractButton* b = box->button(button)) {
                    b->click();
                    return button == QMessageBox::Yes ? 6 : 1;
                }
            unexpected.append(box->text());
            box->reject();
            return 2;
        }
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            files->setDirectory(QFileInfo(path).absolutePath());
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(path).fileName());
            else
                files->selectFile(path);
            static_cast<QDialog*>(files)->accept();
            return files->result();
        }
        if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            input->setTextValue(QStringLiteral("Export"));
            input->accept();
            return QDialog::Accepted;
        }
        if (auto* filters = qobject_cast<comFilterDialog*>(dialog)) {
            filters->selectFilter(filter);
            filters->cmdOK->click();
            return filters->result();
        }
        if (auto* update = qobject_cast<comUpdateDialog*>(dialog)) {
            if (cancelUpdate) {
                update->reject();
                return QDialog::Rejected;
            }
            update->cbFelder->setCurrentIndex(update->cbFelder->findText(field));
            update->txtInhalt->setText(text);
            update->cmdOK->click();
            return update->result();
        }
        const QList<QRadioButton*> options = dialog->findChildren<QRadioButton*>();
        if (options.size() >= 2) {
            options[1]->setChecked(true);
            if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))) ok->click();
            return dialog->result();
        }
        unexpected.append(QString::fromLatin1(dialog->metaObject()->className()) + QStringLiteral(" '") +
                          dialog->windowTitle() + QLatin1Char('\''));
        dialog->reject();
        return QDialog::Rejected;
    }
};

User* gUser = nullptr;

// Each key as the user types it ('\b' Backspace, '\r' Return), the window's turn between two keys.
void typeKeys(QWidget* target, const QString& keys) {
    for (const QChar c : keys) {
        const bool back = c == QLatin1Char('\b');
        const bool enter = c == QLatin1Char('\r');
        const int key = back    ? int(Qt::Key_Backspace)
                        : enter ? int(Qt::Key_Return)
                                : int(c.toUpper().unicode());
        const QString text = back ? QString() : QString(c);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    }
}

// The list's search word and its current row, as the user sees them.
QString searchShown(const kivPersonenliste* list) {
    auto* word = list->statusbar->findChild<QLabel*>(QStringLiteral("std"));
    const int row = list->dbgListe->currentIndex().row();
    return QStringLiteral("\"%1\", %2")
        .arg(word ? word->text() : QString(),
             row < 0 ? QStringLiteral("no row current") : QStringLiteral("row %1 current").arg(row + 1));
}

qint64 folderBytes(const QString& folder, qint64* files = nullptr) {
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
        if (files) ++*files;
    }
    return bytes;
}

qint64 count(const QString& statement) {
    const dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(statement, dao::dbOpenSnapshot);
    return rs->isEOF() ? 0 : static_cast<qint64>(rs->Fields(0).Value().toDouble());
}

// Twelve persons a family: grandfather and grandmother, two sons with their wives, three
// children of each son. The first grandchild of each family is marked for a tree page. One
// transaction, as the other benches fill.
void fillFamilies(int persons) {
    const char* names[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
    const char* men[] = {"Jürgen", "Heinrich", "Friedrich", "Wilhelm", "Ludwig", "Otto"};
    const char* women[] = {"Käthe", "Maria", "Sophie", "Anna", "Gisela", "Grete"};
    std::mt19937 random(4711);
    const dao::DatabasePtr db = mandantDatabase;
    dao::WriteLock lock(db);
    for (int key = 1; key <= persons; ++key) {
        const int family = (key - 1) / 12;
        const int member = (key - 1) % 12;
        const int first = family * 12 + 1;
        int father = 0, mother = 0, generation = 0;
        bool female = member == 1 || member == 3 || member == 5;
        if (member == 2 || member == 4) {
            father = first;
            mother = first + 1;
            generation = 1;
        } else if (member == 3 || member == 5) {
            generation = 1;
        } else if (member >= 6) {
            const bool secondSon = member >= 9;
            father = first + (secondSon ? 4 : 2);
            mother = first + (secondSon ? 5 : 3);
            generation = 2;
            female = random() % 2 == 0;
        }
        const QString name = QString::fromUtf8(names[family % 8]);
        const QString given = QString::fromUtf8(female ? women[random() % 6] : men[random() % 6]);
        const auto keyOrNull = [](int k) { return k ? Variant::fromLong(k) : Variant::null(); };
        db->Execute(
            QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, VORNAME, GESCHLECHT, GEBURTSTAG, "
                           "VKEY, MKEY, STRASSE, PLZ, WOHNORT, WEBNAME, BERUF, EMAIL, NOTIZ, KIVRAUM) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {Variant::fromLong(key), Variant(name.toUpper() + QString::number(key)), Variant(name),
             Variant(given), Variant(female ? "W" : "M"),
             Variant::fromDate(10000.0 + generation * 9000.0 + static_cast<double>(random() % 7000)),
             keyOrNull(father), keyOrNull(mother), Variant(QStringLiteral("Hauptstraße %1").arg(key % 300)),
             Variant(QString::number(10000 + key % 89999)), Variant(QStringLiteral("Ort %1").arg(key % 5000)),
             Variant(given + QLatin1Char(' ') + name), Variant(QStringLiteral("Beruf %1").arg(key % 40)),
             Variant(given + QStringLiteral("@example.org")),
             Variant(QStringLiteral("Notiz zur Person %1, geboren in Ort %2.").arg(key).arg(key % 777)),
             Variant(member == 6)},
            dao::dbFailOnError);
    }
    db->Execute(QStringLiteral("DELETE FROM NUMMERN WHERE KEYNAME = 'KEY'"));
    db->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('KEY', ") +
                QString::number(persons) + QLatin1Char(')'));
    lock.commit();
}

// Letters, documents and scans below the data folder, each with its row in DOKUMENTE for a
// person; half of them text that packs well, half bytes that do not.
int addDocuments(const QString& data, int persons) {
    std::mt19937 random(11);
    int n = 0;
    dao::WriteLock lock(mandantDatabase);
    auto next = [&](const QString& sub, qint64 size) {
        const bool text = n % 2 == 0;
        const QString relative = sub + QLatin1Char('/') + QString::number(n % 20) +
                                 QStringLiteral("/Dokument %1.%2").arg(n).arg(text ? "txt" : "pdf");
        QDir().mkpath(QFileInfo(data + QLatin1Char('/') + relative).absolutePath());
        bench::writeDocumentFile(data + QLatin1Char('/') + relative, size, text, random);
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO DOKUMENTE (DKEY, DATUM, FILENAME, KATEGORIE, KEYTYPE, [KEY]) "
                           "VALUES (?, ?, ?, ?, 'P', ?)"),
            {Variant::fromLong(n + 1), Variant::fromDate(46000.0 + n % 365), Variant(relative), Variant(sub),
             Variant::fromLong(1 + static_cast<int>(random() % static_cast<unsigned>(persons)))},
            dao::dbFailOnError);
        ++n;
    };
    for (int i = 0; i < 2000; ++i)
        next(QStringLiteral("Briefe"), 2000 + static_cast<qint64>(random() % 48000));
    for (int i = 0; i < 600; ++i)
        next(QStringLiteral("Dokumente"), 50000 + static_cast<qint64>(random() % 350000));
    for (int i = 0; i < 60; ++i)
        next(QStringLiteral("Scans"), 2000000 + static_cast<qint64>(random() % 1500000));
    lock.commit();
    return n;
}

// The program folder as the build lays it out (definition, lists, templates, images), without
// the executables.
void copyProgramFolder(const QString& target) {
    const QString source = QStringLiteral(KIVRA_PROGRAM_DIR);
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (it.fileInfo().isExecutable() || it.fileInfo().size() > (8 << 20)) continue;
        const QString to = target + file.mid(source.size());
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::copy(file, to);
    }
}

// A copy of a folder's files (the kept data folder into the run's own).
bool copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target)) {
            std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(file), qPrintable(target));
            return false;
        }
    }
    return true;
}

// The database's pages leave the system's cache, so that what follows reads them from the disk
// as after a new start.
void dropCachedPages(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Posts Escape to the window with the focus once the command has run afterMs, as a user who
// waited that long; escapedAt gets the moment.
class LateEscape {
public:
    LateEscape(QWidget* fallback, qint64 afterMs) {
        m_since.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, fallback, afterMs] {
            if (m_since.elapsed() < afterMs) return;
            m_timer.stop();
            m_escapedAt = m_since.elapsed();
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        m_timer.start(20);
    }
    qint64 escapedAt() const { return m_escapedAt; }
    qint64 sinceMs() const { return m_since.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_escapedAt = -1;
};

struct Command {
    const char* name;  // for KIVRA_BENCH_ONLY
    const char* title; // as the user knows it
    // Runs the command; returns how to tell what it did, for the line: counted after the watch
    // has stopped, so that the bench's own counting never counts as a wait.
    std::function<std::function<QString()>()> run;
    // What the user did before, outside the watch (a list opened and its keys read).
    std::function<void()> prepare = {};
};

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (root.path() + QStringLiteral("/state")).toLocal8Bit());
    prepareWebEngineProcess();
    installFrameHooks();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    installGermanEnvironment();
    const QString program = root.path() + QStringLiteral("/program");
    copyProgramFolder(program);
    setProgramFolder(program);
    QDir::setCurrent(program);
    setPropertyBool(QStringLiteral("InternalBrowser"), false);
    setDesktopOpener([](const QUrl&) { return true; });
    // The user closes a window the program waits for (the tree pass's log) as soon as it waits.
    setWindowCloser([](QWidget*) {});
    User user;
    gUser = &user;
    setModalAnswerer([](QDialog* d) { return gUser->answer(d); });

    const int persons = bench::personsToRun(1000000);
    const QStringList only =
        qEnvironmentVariable("KIVRA_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool secondsOk = false;
    int printSeconds = qEnvironmentVariableIntValue("KIVRA_BENCH_PRINT_SECONDS", &secondsOk);
    if (!secondsOk || printSeconds <= 0) printSeconds = 10;

    const QString data = root.path() + QStringLiteral("/Daten");
    const QString work = root.path() + QStringLiteral("/Arbeit");
    const QString backup = root.path() + QStringLiteral("/Sicherung");
    QDir().mkpath(data);
    QDir().mkpath(work);
    baseFolder = program;
    kivra::dataFolder = data + QLatin1Char('/');
    mainDBPath = kivra::dataFolder + QStringLiteral("kivra.mdb");

    bool stopOk = false;
    int stopSeconds = qEnvironmentVariableIntValue("KIVRA_BENCH_STOP_SECONDS", &stopOk);
    if (!stopOk || stopSeconds <= 0) stopSeconds = 3;
    int dbaseStopSeconds = qEnvironmentVariableIntValue("KIVRA_BENCH_DBASE_STOP_SECONDS", &stopOk);
    if (!stopOk || dbaseStopSeconds <= 0) dbaseStopSeconds = 20;
    int treeStopSeconds = qEnvironmentVariableIntValue("KIVRA_BENCH_TREE_STOP_SECONDS", &stopOk);
    if (!stopOk || treeStopSeconds <= 0) treeStopSeconds = 5;
    int restoreStopSeconds = qEnvironmentVariableIntValue("KIVRA_BENCH_RESTORE_STOP_SECONDS", &stopOk);
    if (!stopOk || restoreStopSeconds <= 0) restoreStopSeconds = 3;

    std::printf("freeze: %d persons in families of 12 (load average %s)\n", persons,
                qPrintable(bench::loadAverage()));
    std::printf("  written to %s\n", qPrintable(bench::describeFileSystem(root.path())));
    QElapsedTimer made;
    made.start();
    // A data folder made before for this many persons is copied, not made again; the copy keeps
    // it as made, whatever the commands below change.
    const QString keep = qEnvironmentVariable("KIVRA_BENCH_KEEP");
    const QString kept = keep.isEmpty() ? QString() : keep + QStringLiteral("/Daten-%1").arg(persons);
    const QString keptDone = kept + QStringLiteral(".fertig");
    const bool reuse = !kept.isEmpty() && QFileInfo::exists(keptDone);
    if (reuse) {
        if (!copyFolder(kept, data)) return 1;
        if (comDBMOpenDatabase(globalDatabase, mainDBPath, false) != QLatin1String("opened")) {
            std::fprintf(stderr, "the kept database %s does not open\n", qPrintable(mainDBPath));
            return 1;
        }
        mandantDatabase = globalDatabase;
    } else {
        if (!bench::createProgramDatabase(mainDBPath)) return 1;
        fillFamilies(persons);
        addDocuments(data, persons);
        if (!kept.isEmpty()) {
            QDir(kept).removeRecursively();
            if (copyFolder(data, kept)) {
                QFile done(keptDone);
                (void)done.open(QIODevice::WriteOnly);
            }
        }
    }
    const qint64 documents = count(QStringLiteral("SELECT Count(*) FROM DOKUMENTE"));
    // The backup's target lies in this run's own folder.
    globalDatabase->Execute(QStringLiteral("DELETE FROM BACKUP WHERE BAKKEY = 10"));
    globalDatabase->Execute(QStringLiteral("DELETE FROM BACKUPJOBS WHERE JOBKEY = 1"));
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO BACKUPJOBS (JOBKEY, NAME) VALUES (1, 'Kartei sichern')"));
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO BACKUP (BAKKEY, JOBKEY, NAME, QUELLE, DATEIEN, ZIEL, ZIP, ALLES, ORDNER) "
                       "VALUES (10, 1, 'Kartei', '[Kartei]', '*.*', ?, -1, -1, -1)"),
        {Variant(backup)}, dao::dbFailOnError);
    const qint64 pages = count(QStringLiteral("SELECT Count(*) FROM PERSONEN WHERE KIVRAUM <> 0"));
    qint64 files = 0;
    const qint64 dataBytes = folderBytes(data, &files);
    std::printf("data folder: %.0f MB in %lld files (database %.0f MB, %lld documents, %lld tree pages "
                "marked), %s in %.1f s\n",
                dataBytes / 1e6, static_cast<long long>(files), QFileInfo(mainDBPath).size() / 1e6,
                static_cast<long long>(documents), static_cast<long long>(pages),
                reuse ? "copied from the kept folder" : "made", made.elapsed() / 1000.0);

    kivMain* main = new kivMain();
    main->show();
    QApplication::processEvents();

    const QString pdf = work + QStringLiteral("/liste.pdf");
    printer::installTestPrinters({{QStringLiteral("Bench"), pdf}});
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("DrucklistenEinstellungen"),
                QStringLiteral("SofortDrucken"), QStringLiteral("1"));
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("DrucklistenEinstellungen"),
                QStringLiteral("Drucker"), QStringLiteral("Bench"));

    const auto lastText = [&user] { return user.texts.isEmpty() ? QString() : user.texts.last(); };
    const auto exportAll = [&](const QString& format, const QString& path) {
        user.path = path;
        const dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT KEY, SUCHCODE, NAME, VORNAME, GEBURTSTAG, WOHNORT, BERUF, NOTIZ FROM "
                           "PERSONEN"),
            dao::dbOpenDynaset);
        comExportToTarget(dao::jetWorkspace, rs, nullptr,
                          {"KEY", "SUCHCODE", "NAME", "VORNAME", "GEBURTSTAG", "WOHNORT", "BERUF", "NOTIZ"},
                          format);
    };
    using Describe = std::function<QString()>;
    // The line of a command stopped by a late Escape: when the Escape came (ms after the start,
    // -1: never), how long the command ran after it, what it left, and its last word.
    const auto afterEscape = [&lastText](qint64 escapedAt, qint64 ended, const QString& left) {
        return QStringLiteral("Escape after %1 s, returned %2 s after it; %3; \"%4\"")
            .arg(escapedAt / 1000.0, 0, 'f', 2)
            .arg(escapedAt < 0 ? -1.0 : (ended - escapedAt) / 1000.0, 0, 'f', 2)
            .arg(left, lastText());
    };
    // An export of every row to its end, into the work folder.
    const auto exportEveryRow = [&](const QString& format, const QString& file) {
        const QString path = work + file;
        exportAll(format, path);
        return Describe([=] {
            return QStringLiteral("%1 rows, %2 MB; \"%3\"")
                .arg(persons)
                .arg(QFileInfo(path).size() / 1e6, 0, 'f', 1)
                .arg(lastText());
        });
    };
    int parent = 0; // the person of many children
    // Both tree rows: the first writes into the empty folder, the second over its pages.
    const auto treePass = [&] {
        makeAllTrees();
        return Describe([=] {
            qint64 files = 0;
            const qint64 bytes = folderBytes(program + QStringLiteral("/Stammbaum"), &files);
            return QStringLiteral("%1 files, %2 MB").arg(files).arg(bytes / 1e6, 0, 'f', 0);
        });
    };
    // An office list report of every person (LibreOffice through the program's helper): its time
    // and rows a second. The row goes through the report's own path as the menu takes it.
    const auto officeList = [&](qint32 key, const QString& output) {
        QElapsedTimer took;
        took.start();
        // The person a report of this kind asks for first, as the user chose it.
        QList<TemplateVariable> variables{{QStringLiteral("KEY"), QStringLiteral("1")}};
        QString filter;
        const QString file = comReportCreate(QStringLiteral("Person (Liste)"), variables, key, filter);
        const double seconds = took.elapsed() / 1000.0;
        const QString path = data + output;
        return Describe([=] {
            return QStringLiteral("%1 rows in %2 s: %3 rows/s; %4 MB; \"%5\"")
                .arg(persons)
                .arg(seconds, 0, 'f', 2)
                .arg(persons / std::max(seconds, 0.001), 0, 'f', 0)
                .arg(QFileInfo(path).size() / 1e6, 0, 'f', 2)
                .arg(lastText());
        });
    };
    // The same list, Escape pressed once it has run KIVRA_BENCH_STOP_SECONDS: the time from the
    // Escape to the command's end.
    const auto officeListStopped = [&](qint32 key) {
        LateEscape escape(main, stopSeconds * 1000);
        QList<TemplateVariable> variables{{QStringLiteral("KEY"), QStringLiteral("1")}};
        QString filter;
        comReportCreate(QStringLiteral("Person (Liste)"), variables, key, filter);
        const qint64 ended = escape.sinceMs();
        const qint64 escapedAt = escape.escapedAt();
        return Describe([=] {
            return QStringLiteral("Escape after %1 s, returned %2 s after it; \"%3\"")
                .arg(escapedAt / 1000.0, 0, 'f', 2)
                .arg(escapedAt < 0 ? -1.0 : (ended - escapedAt) / 1000.0, 0, 'f', 2)
                .arg(lastText());
        });
    };
    // One big file in a folder of its own, copied by a copy set of all files into another: made
    // once, then only the target is emptied; the source leaves the system's cache each time.
    const QString bigFolder = root.path() + QStringLiteral("/Gross");
    const QString bigCopy = root.path() + QStringLiteral("/KopieGross/gross.bin");
    bool mbOk = false;
    int bigMb = qEnvironmentVariableIntValue("KIVRA_BENCH_COPY_MB", &mbOk);
    if (!mbOk || bigMb <= 0) bigMb = 3072;
    qint64 bigCopyMs = 0;
    const auto prepareBigCopy = [&] {
        const QString big = bigFolder + QStringLiteral("/gross.bin");
        if (QFileInfo(big).size() != qint64(bigMb) << 20) {
            QDir().mkpath(bigFolder);
            const int fd =
                ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            std::mt19937 random(5);
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (char& b : block)
                b = static_cast<char>(random());
            for (int i = 0; fd >= 0 && i < bigMb; ++i) {
                block[0] = static_cast<char>(i); // no two blocks alike
                if (::write(fd, block.constData(), static_cast<size_t>(block.size())) != block.size()) break;
            }
            if (fd >= 0) ::close(fd);
        }
        dropCachedPages(big);
        QDir(QFileInfo(bigCopy).absolutePath()).removeRecursively();
        globalDatabase->Execute(QStringLiteral("DELETE FROM BACKUP WHERE BAKKEY = 20"));
        globalDatabase->Execute(QStringLiteral("DELETE FROM BACKUPJOBS WHERE JOBKEY = 2"));
        globalDatabase->Execute(
            QStringLiteral("INSERT INTO BACKUPJOBS (JOBKEY, NAME) VALUES (2, 'Große Datei kopieren')"));
        globalDatabase->Execute(
            QStringLiteral(
                "INSERT INTO BACKUP (BAKKEY, JOBKEY, NAME, QUELLE, DATEIEN, ZIEL, ZIP, ALLES, ORDNER) "
                "VALUES (20, 2, 'Groß', ?, '*.*', ?, 0, -1, 0)"),
            {Variant(bigFolder), Variant(QFileInfo(bigCopy).absolutePath())}, dao::dbFailOnError);
    };
    // The person list's column of a field, -1 without one.
    const auto columnOf = [](kivPersonenliste* list, const char* field) {
        for (int i = 0; i < list->dbgListe->columnCount(); ++i)
            if (list->dbgListe->column(i).dataField.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const auto wohnortColumn = [&columnOf](kivPersonenliste* list) { return columnOf(list, "WOHNORT"); };
    // The person list as the user opens it, its filter bar shown and its keys read while it
    // waits; the first row current, or (farRow) the last person meeting far in the list's order.
    const auto openListWithFilterBar = [&](bool farRow,
                                           const QString& far = QStringLiteral("[WOHNORT] LIKE 'Ort 17*'")) {
        bool keysRead = false;
        bool stepped = false;
        dao::setIdleKeyStepWatch([&](int, bool last) {
            stepped = true;
            keysRead = keysRead || last;
        });
        showPersonList();
        QElapsedTimer waited;
        waited.start();
        while (!keysRead && waited.elapsed() < 60000 && (stepped || waited.elapsed() < 3000))
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        dao::setIdleKeyStepWatch({});
        auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
        if (!list) return;
        if (!list->dbgListe->filterBarVisible()) list->toolbarButton(2);
        list->dbgListe->setCurrentIndex(list->dbgListe->model()->index(0, 0));
        if (!farRow) return;
        const dao::RecordsetPtr rows = list->datListe->recordset();
        rows->readKeys(INT_MAX, {});
        const dao::RecordsetPtr look = rows->Clone();
        look->FindLast(far);
        if (!look->NoMatch()) list->dbgListe->setCurrentBookmark(look->Bookmark());
    };
    // A stored filter whose first rows in the list's order lie close together (the first
    // thousands of one name) and whose others lie far apart (one place of 5,000): the list reads
    // its first keys at once, the rest only where they are wanted.
    const auto storeDenseThenSparseFilter = [] {
        mandantDatabase->Execute(QStringLiteral("DELETE FROM FILTER WHERE FIKEY = 1001"));
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES (1001, "
                           "'PERSONEN', 'Erst dicht, dann verstreut', ?)"),
            {Variant(QStringLiteral("(PERSONEN.NAME = \"Becker\" AND PERSONEN.[KEY] < 40000) OR "
                                    "PERSONEN.WOHNORT = \"Ort 17\""))},
            dao::dbFailOnError);
    };
    const Command commands[] = {
        {"repair", "Datenbanken reparieren",
         [&] {
             const qint64 before = QFileInfo(mainDBPath).size();
             QAction* item = main->menuItem(QStringLiteral("Datei_Reparatur"));
             item->setVisible(true);
             item->setEnabled(true);
             item->trigger();
             return Describe([=] {
                 return QStringLiteral("database %1 MB before, %2 MB after; \"%3\"")
                     .arg(before / 1e6, 0, 'f', 0)
                     .arg(QFileInfo(mainDBPath).size() / 1e6, 0, 'f', 0)
                     .arg(lastText());
             });
         }},
        {"excel", "Excel-Export aller Zeilen",
         [&] { return exportEveryRow(QStringLiteral("Excel 8.0"), QStringLiteral("/personen.xlsx")); }},
        {"access", "Access-Export aller Zeilen",
         [&] {
             const QString path = work + QStringLiteral("/export.mdb");
             exportAll(QStringLiteral("Access 2000"), path);
             return Describe([=] {
                 qint64 rows = -1;
                 if (QFileInfo::exists(path)) {
                     const dao::DatabasePtr target = dao::jetWorkspace.OpenDatabase(path);
                     const dao::RecordsetPtr rs = target->OpenRecordset(
                         QStringLiteral("SELECT Count(*) FROM [Export]"), dao::dbOpenSnapshot);
                     rows = static_cast<qint64>(rs->Fields(0).Value().toDouble());
                     rs->Close();
                     target->Close();
                 }
                 return QStringLiteral("%1 rows in the target, %2 MB; \"%3\"")
                     .arg(rows)
                     .arg(QFileInfo(path).size() / 1e6, 0, 'f', 1)
                     .arg(lastText());
             });
         }},
        {"report", "Bericht \"Personenliste (CSV-Datei)\"",
         [&] {
             QList<TemplateVariable> variables;
             qint32 key = 2;
             QString filter;
             const QString file = comReportCreate(QStringLiteral("Person"), variables, key, filter);
             const QString path = data + QStringLiteral("/Berichte/Personenliste.csv");
             return Describe([=] {
                 return QStringLiteral("%1 MB (%2); \"%3\"")
                     .arg(QFileInfo(path).size() / 1e6, 0, 'f', 1)
                     .arg(file)
                     .arg(lastText());
             });
         }},
        {"excellist", "Bericht \"Personenliste (Excel)\"",
         [&] { return officeList(911, QStringLiteral("/Berichte/Personenliste.xls")); }},
        {"wordlist", "Bericht \"Personenliste (Word)\"",
         [&] { return officeList(910, QStringLiteral("/Berichte/Personenliste.doc")); }},
        {"excelliststop", "Bericht \"Personenliste (Excel)\", spät mit Escape gestoppt",
         [&] { return officeListStopped(911); }},
        {"wordliststop", "Bericht \"Personenliste (Word)\", spät mit Escape gestoppt",
         [&] { return officeListStopped(910); }},
        {"print", "Druckliste in eine PDF-Datei",
         [&] {
             QFile::remove(pdf);
             // The user stops the list after a while, in its progress window.
             QTimer stop;
             QElapsedTimer since;
             since.start();
             QObject::connect(&stop, &QTimer::timeout, [&] {
                 if (since.elapsed() < printSeconds * 1000) return;
                 if (comProgressIndicatorForm* w = comProgressIndicatorWindow()) {
                     stop.stop();
                     w->cmdCancel->click();
                 }
             });
             stop.start(100);
             QString category = QStringLiteral("Person");
             qint32 list = 1;
             runDruckliste(category, list, QString());
             return Describe([=] {
                 return QStringLiteral("stopped after %1 s: %2 MB of PDF; \"%3\"")
                     .arg(printSeconds)
                     .arg(QFileInfo(pdf).size() / 1e6, 0, 'f', 1)
                     .arg(lastText());
             });
         }},
        {"markall", "Alle markieren in der Personenliste",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             comTDBGridSelController* marks = list->getMarkierenSelectionController().value_or(nullptr);
             if (!marks) throw std::runtime_error("the person list has no marks");
             marks->doMarkAll();
             return Describe([=] {
                 const int marked = gridMarkedCount(list->dbgListe);
                 const int rows = list->dbgListe->rowCount();
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral("%1 of %2 rows marked; \"%3\"").arg(marked).arg(rows).arg(lastText());
             });
         },
         [&] {
             // The list as the user opens it, its keys read while it waits for input.
             bool keysRead = false;
             bool stepped = false;
             dao::setIdleKeyStepWatch([&](int, bool last) {
                 stepped = true;
                 keysRead = keysRead || last;
             });
             showPersonList();
             QElapsedTimer waited;
             waited.start();
             // No step at all: the keys were read at the open.
             while (!keysRead && waited.elapsed() < 60000 && (stepped || waited.elapsed() < 3000))
                 QApplication::processEvents(QEventLoop::AllEvents, 50);
             dao::setIdleKeyStepWatch({});
         }},
        {"listend", "Filter mit weit verstreuten Zeilen anwenden, dann Ende",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             // The stored filter from the filter list, then Ende at once, the first row current
             // as the user's look at the list leaves it.
             user.filter = 1000;
             QElapsedTimer took;
             took.start();
             list->doFilter(false);
             const qint64 filtered = took.elapsed();
             list->dbgListe->setFocus();
             list->dbgListe->setCurrentIndex(list->dbgListe->model()->index(0, 0));
             took.restart();
             QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
             QApplication::sendEvent(list->dbgListe, &end);
             const qint64 ended = took.elapsed();
             return Describe([=] {
                 const int row = list->dbgListe->currentIndex().row();
                 const int rows = list->dbgListe->rowCount();
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral("filter applied in %1 s, Ende in %2 s: row %3 of %4 current; \"%5\"")
                     .arg(filtered / 1000.0, 0, 'f', 2)
                     .arg(ended / 1000.0, 0, 'f', 2)
                     .arg(row + 1)
                     .arg(rows)
                     .arg(lastText());
             });
         },
         [&] {
             // A stored filter whose rows lie far apart in the list's order (born on the first of a
             // month, of two of the eight names), and the list as the user opens it.
             mandantDatabase->Execute(QStringLiteral("DELETE FROM FILTER WHERE FIKEY = 1000"));
             mandantDatabase->Execute(
                 QStringLiteral("INSERT INTO FILTER (FIKEY, TABLENAME, AUSWAHL, [WHERE]) VALUES (1000, "
                                "'PERSONEN', 'Am Ersten geboren', ?)"),
                 {Variant(QStringLiteral("Format(PERSONEN.GEBURTSTAG, \"dd\") = \"01\" AND "
                                         "Left(PERSONEN.NAME, 1) IN (\"M\", \"S\")"))},
                 dao::dbFailOnError);
             showPersonList();
             QApplication::processEvents();
         }},
        {"filterfind", "Filterleiste \"Ort 17\" (weit verstreut), erste Zeile aktuell",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             const int place = wohnortColumn(list);
             if (place < 0) throw std::runtime_error("the list shows no WOHNORT column");
             // The filter typed into the bar and taken with Enter, the first row current before:
             // the person current before is looked for among the new rows.
             list->dbgListe->setFilterText(place, QStringLiteral("Ort 17"));
             QElapsedTimer took;
             took.start();
             list->applyFilterBar();
             const qint64 filtered = took.elapsed();
             return Describe([=] {
                 const int rows = list->dbgListe->rowCount();
                 const int row = list->dbgListe->currentIndex().row();
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral("filter applied in %1 s: %2 rows, row %3 current; \"%4\"")
                     .arg(filtered / 1000.0, 0, 'f', 2)
                     .arg(rows)
                     .arg(row + 1)
                     .arg(lastText());
             });
         },
         [&] { openListWithFilterBar(false); }},
        {"filterfindfar", "Filterleiste \"Ort 17\", aktuelle Person am Ende der neuen Zeilen",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             const int place = wohnortColumn(list);
             if (place < 0) throw std::runtime_error("the list shows no WOHNORT column");
             const qint32 before = list->getReportkey().value_or(0);
             list->dbgListe->setFilterText(place, QStringLiteral("Ort 17"));
             QElapsedTimer took;
             took.start();
             list->applyFilterBar();
             const qint64 filtered = took.elapsed();
             return Describe([=] {
                 const qint32 after = list->getReportkey().value_or(0);
                 const int rows = list->dbgListe->rowCount();
                 const int row = list->dbgListe->currentIndex().row();
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral(
                            "filter applied in %1 s: %2 rows, person %3 before, %4 current (row %5)")
                     .arg(filtered / 1000.0, 0, 'f', 2)
                     .arg(rows)
                     .arg(before)
                     .arg(after)
                     .arg(row + 1);
             });
         },
         [&] { openListWithFilterBar(true); }},
        {"thumb", "Filterleiste \"Ort 17\", Schieber ans Ende gezogen",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             QScrollBar* bar = list->dbgListe->verticalScrollBar();
             const dao::RecordsetPtr rows = list->datListe->recordset();
             const int count = list->dbgListe->rowCount();
             const bool knownBefore = rows->positionKnown(count - 1);
             QElapsedTimer took;
             took.start();
             // The thumb dragged down in steps, as the mouse moves it, the grid painted at each.
             for (int step = 1; step <= 10; ++step) {
                 bar->setValue(bar->maximum() * step / 10);
                 list->dbgListe->viewport()->repaint();
                 QApplication::processEvents();
             }
             while ((list->datListe->readPending() || !rows->positionKnown(count - 1)) &&
                    took.elapsed() < 60000)
                 QApplication::processEvents(QEventLoop::AllEvents, 20);
             const qint64 shown = took.elapsed();
             return Describe([=] {
                 const QString last = list->dbgListe->cellText(count - 1, 0);
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral("%1 rows, keys %2 read before; the last row shown after %3 s: \"%4\"")
                     .arg(count)
                     .arg(knownBefore ? "all" : "not all")
                     .arg(shown / 1000.0, 0, 'f', 2)
                     .arg(last);
             });
         },
         [&] {
             openListWithFilterBar(false);
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) return;
             list->dbgListe->setFilterText(wohnortColumn(list), QStringLiteral("Ort 17"));
             list->applyFilterBar();
             QApplication::processEvents();
         }},
        {"typednocurrent", "Nach \"Filter entfernen\" (keine Zeile aktuell) \"zimm\", dann \"wagn\" getippt",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             KivGridView* grid = list->dbgListe;
             grid->setFocus();
             QElapsedTimer took;
             took.start();
             typeKeys(grid, QStringLiteral("zimm"));
             const qint64 nobody = took.elapsed();
             const QString afterNobody = searchShown(list);
             took.restart();
             typeKeys(grid, QStringLiteral("\b\b\b\bwagn"));
             const qint64 found = took.elapsed();
             const QString afterFound = searchShown(list);
             return Describe([=] {
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral("\"zimm\" in %1 s: %2; \"wagn\" in %3 s: %4")
                     .arg(nobody / 1000.0, 0, 'f', 2)
                     .arg(afterNobody)
                     .arg(found / 1000.0, 0, 'f', 2)
                     .arg(afterFound);
             });
         },
         [&] {
             // A filter in the bar, then "Filter entfernen": the list of all persons, no row current.
             openListWithFilterBar(false);
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) return;
             list->dbgListe->setFilterText(wohnortColumn(list), QStringLiteral("Ort 17"));
             list->applyFilterBar();
             list->toolbarButton(3);
             QApplication::processEvents();
             if (list->dbgListe->currentIndex().isValid())
                 std::printf("  (a row is current after \"Filter entfernen\": row %d)\n",
                             list->dbgListe->currentIndex().row() + 1);
         }},
        {"pickertyped", "Mutter auswählen, keine Zeile aktuell: \"zimm\" getippt, dann Return",
         [&] {
             QString shown;
             qint64 typed = 0;
             user.picker = [&](kivReferenzPersonenliste* picker) {
                 QApplication::processEvents();
                 // As after a stopped look for the mother chosen before: no row current.
                 picker->dbgListe->setCurrentIndex(QModelIndex());
                 picker->dbgListe->setFocus();
                 QElapsedTimer took;
                 took.start();
                 typeKeys(picker->dbgListe, QStringLiteral("zimm"));
                 typed = took.elapsed();
                 shown = searchShown(picker);
                 typeKeys(picker->dbgListe, QStringLiteral("\r"));
                 return picker->result();
             };
             const ReferencePersonChoice choice = selectReferencePerson(0, QStringLiteral("Mutter"), 1);
             user.picker = {};
             return Describe([=] {
                 return QStringLiteral("\"zimm\" in %1 s: %2; Return picked %3")
                     .arg(typed / 1000.0, 0, 'f', 2)
                     .arg(shown, choice.valid ? QStringLiteral("person %1").arg(choice.key)
                                              : QStringLiteral("nobody"));
             });
         }},
        {"plzfind", "Filterleiste Land-PLZ \"8\", aktuelle Person am Ende der neuen Zeilen",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             const int plz = columnOf(list, "_LANDPLZ");
             if (plz < 0) throw std::runtime_error("the list shows no country and postal code column");
             const qint32 before = list->getReportkey().value_or(0);
             list->dbgListe->setFilterText(plz, QStringLiteral("8"));
             QElapsedTimer took;
             took.start();
             list->applyFilterBar();
             const qint64 filtered = took.elapsed();
             const bool allKnown = list->datListe->recordset()->positionKnown(INT_MAX);
             return Describe([=] {
                 const qint32 after = list->getReportkey().value_or(0);
                 const int rows = list->dbgListe->rowCount();
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral("filter applied in %1 s: %2 rows (keys %3 read), person %4 before, %5 "
                                       "current")
                     .arg(filtered / 1000.0, 0, 'f', 2)
                     .arg(rows)
                     .arg(allKnown ? "all" : "not all")
                     .arg(before)
                     .arg(after);
             });
         },
         [&] { openListWithFilterBar(true, QStringLiteral("[PLZ] LIKE '8*'")); }},
        {"plzthumb", "Filterleiste Land-PLZ \"8\", Schieber sofort ans Ende gezogen",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             const int plz = columnOf(list, "_LANDPLZ");
             if (plz < 0) throw std::runtime_error("the list shows no country and postal code column");
             list->dbgListe->setFilterText(plz, QStringLiteral("8"));
             list->applyFilterBar();
             QScrollBar* bar = list->dbgListe->verticalScrollBar();
             const dao::RecordsetPtr rows = list->datListe->recordset();
             const int count = list->dbgListe->rowCount();
             const bool knownBefore = rows->positionKnown(count - 1);
             QElapsedTimer took;
             took.start();
             bar->setValue(bar->maximum());
             list->dbgListe->viewport()->repaint();
             while ((list->datListe->readPending() || !rows->positionKnown(count - 2)) &&
                    took.elapsed() < 60000)
                 QApplication::processEvents(QEventLoop::AllEvents, 20);
             const qint64 shown = took.elapsed();
             return Describe([=] {
                 const QString last = list->dbgListe->cellText(count - 2, 0);
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral(
                            "%1 rows, keys %2 read at the drag; the last rows shown after %3 s: \"%4\"")
                     .arg(count)
                     .arg(knownBefore ? "all" : "not all")
                     .arg(shown / 1000.0, 0, 'f', 2)
                     .arg(last);
             });
         },
         [&] { openListWithFilterBar(false); }},
        {"storedfindfar", "Gespeicherter Filter (erst dicht, dann weit verstreut), aktuelle Person am Ende",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             const qint32 before = list->getReportkey().value_or(0);
             user.filter = 1001;
             QElapsedTimer took;
             took.start();
             list->doFilter(false);
             const qint64 filtered = took.elapsed();
             return Describe([=] {
                 const qint32 after = list->getReportkey().value_or(0);
                 const int rows = list->dbgListe->rowCount();
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral("filter applied in %1 s: %2 rows, person %3 before, %4 current")
                     .arg(filtered / 1000.0, 0, 'f', 2)
                     .arg(rows)
                     .arg(before)
                     .arg(after);
             });
         },
         [&] {
             storeDenseThenSparseFilter();
             openListWithFilterBar(true, QStringLiteral("[WOHNORT] = 'Ort 17'"));
         }},
        {"storedthumb", "Gespeicherter Filter (erst dicht, dann weit verstreut), Schieber ans Ende gezogen",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             user.filter = 1001;
             list->doFilter(false);
             QScrollBar* bar = list->dbgListe->verticalScrollBar();
             const dao::RecordsetPtr rows = list->datListe->recordset();
             const int count = list->dbgListe->rowCount();
             const bool knownBefore = rows->positionKnown(count - 1);
             QElapsedTimer took;
             took.start();
             bar->setValue(bar->maximum());
             list->dbgListe->viewport()->repaint();
             while ((list->datListe->readPending() || !rows->positionKnown(count - 2)) &&
                    took.elapsed() < 60000)
                 QApplication::processEvents(QEventLoop::AllEvents, 20);
             const qint64 shown = took.elapsed();
             return Describe([=] {
                 const QString last = list->dbgListe->cellText(count - 2, 0);
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral(
                            "%1 rows, keys %2 read at the drag; the last rows shown after %3 s: \"%4\"")
                     .arg(count)
                     .arg(knownBefore ? "all" : "not all")
                     .arg(shown / 1000.0, 0, 'f', 2)
                     .arg(last);
             });
         },
         [&] {
             storeDenseThenSparseFilter();
             openListWithFilterBar(false);
         }},
        {"updatestop", "Massenänderung, spät mit Escape gestoppt",
         [&] {
             // The user presses Escape this long after the command began; what follows is the
             // rollback.
             user.text = QStringLiteral("Gestoppt");
             QTimer escape;
             QElapsedTimer since;
             since.start();
             qint64 escapedAt = -1;
             QObject::connect(&escape, &QTimer::timeout, [&] {
                 if (since.elapsed() < stopSeconds * 1000) return;
                 escape.stop();
                 escapedAt = since.elapsed();
                 QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : main;
                 QCoreApplication::postEvent(to,
                                             new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
             });
             escape.start(20);
             QList<qint32> keys;
             keys.reserve(persons);
             for (int k = 1; k <= persons; ++k)
                 keys.append(k);
             comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), keys, true);
             const qint64 ended = since.elapsed();
             user.text = QStringLiteral("Geändert");
             return Describe([=] {
                 return afterEscape(escapedAt, ended,
                                    QStringLiteral("%1 rows changed")
                                        .arg(count(QStringLiteral(
                                            "SELECT Count(*) FROM PERSONEN WHERE BERUF = 'Gestoppt'"))));
             });
         }},
        {"update", "Massenänderung Einzelfeld (Text in BERUF)",
         [&] {
             QList<qint32> keys;
             keys.reserve(persons);
             for (int k = 1; k <= persons; ++k)
                 keys.append(k);
             comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), keys, true);
             return Describe([=] {
                 return QStringLiteral("%1 rows changed; \"%2\"")
                     .arg(count(QStringLiteral("SELECT Count(*) FROM PERSONEN WHERE BERUF = '") + user.text +
                                QLatin1Char('\'')))
                     .arg(lastText());
             });
         }},
        {"massdialog", "Massenänderungsdialog, alle markiert, kalt gelesen",
         [&] {
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) throw std::runtime_error("the person list did not open");
             user.cancelUpdate = true;
             list->aendern();
             user.cancelUpdate = false;
             return Describe([=] {
                 const int marked = gridMarkedCount(list->dbgListe);
                 formWindow(list)->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return QStringLiteral("%1 marked; \"%2\"").arg(marked).arg(lastText());
             });
         },
         [&] {
             // The list opened, its keys read and every row marked; then its pages leave the cache.
             bool keysRead = false;
             dao::setIdleKeyStepWatch([&](int, bool last) { keysRead = keysRead || last; });
             showPersonList();
             QElapsedTimer waited;
             waited.start();
             while (!keysRead && waited.elapsed() < 60000)
                 QApplication::processEvents(QEventLoop::AllEvents, 50);
             dao::setIdleKeyStepWatch({});
             auto* list = qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
             if (!list) return;
             if (comTDBGridSelController* marks = list->getMarkierenSelectionController().value_or(nullptr))
                 marks->doMarkAll();
             dropCachedPages(mainDBPath);
         }},
        {"dbase", "dBase-Export aller Zeilen",
         [&] { return exportEveryRow(QStringLiteral("dBase IV"), QStringLiteral("/alle.dbf")); }},
        {"dbasestop", "dBase-Export aller Zeilen, spät mit Escape gestoppt",
         [&] {
             const QString path = work + QStringLiteral("/personen.dbf");
             LateEscape escape(main, dbaseStopSeconds * 1000);
             exportAll(QStringLiteral("dBase IV"), path);
             const qint64 escapedAt = escape.escapedAt();
             const qint64 ended = escape.sinceMs();
             return Describe([=] {
                 return afterEscape(escapedAt, ended,
                                    QStringLiteral("target ") + (QFileInfo::exists(path)
                                                                     ? QStringLiteral("written")
                                                                     : QStringLiteral("not made")));
             });
         }},
        {"deletechildren", "Person mit 100.000 Kindern löschen",
         [&] {
             deletePerson(parent, true);
             return Describe([=] {
                 return QStringLiteral("%1 persons still name him their father; \"%2\"")
                     .arg(count(QStringLiteral("SELECT Count(*) FROM PERSONEN WHERE VKEY = ") +
                                QString::number(parent)))
                     .arg(lastText());
             });
         },
         [&] {
             // A person without documents becomes the father of 100,000 others (of a million;
             // fewer of a smaller folder).
             parent = static_cast<int>(count(QStringLiteral(
                 "SELECT Min([KEY]) FROM PERSONEN WHERE [KEY] NOT IN (SELECT [KEY] FROM DOKUMENTE)")));
             const int children = std::min(100000, persons - 1);
             dao::WriteLock lock(mandantDatabase);
             mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET VKEY = ") +
                                      QString::number(parent) + QStringLiteral(" WHERE [KEY] <> ") +
                                      QString::number(parent) + QStringLiteral(" AND [KEY] <= ") +
                                      QString::number(children + 1));
             lock.commit();
             dropCachedPages(mainDBPath);
         }},
        {"tree", "Alle Stammbäume (neu)", treePass},
        {"tree", "Alle Stammbäume (über die Seiten davor)", treePass},
        {"treestop", "Alle Stammbäume, mit Escape und \"Ja\" gestoppt",
         [&] {
             LateEscape escape(main, treeStopSeconds * 1000);
             const qint64 started = steadyMs();
             makeAllTrees();
             const qint64 ended = steadyMs();
             const qint64 ja = gMarkAt;
             const qint64 first = gFirstTurnAfterMark;
             const qint64 longest = gLongestAfterMark;
             return Describe([=] {
                 qint64 files = 0;
                 folderBytes(program + QStringLiteral("/Stammbaum"), &files);
                 if (ja == 0) return QStringLiteral("no stop asked; %1 files").arg(files);
                 return QStringLiteral(
                            "\"Ja\" after %1 s; next turn %2 ms after it, longest wait after it %3 "
                            "ms; returned %4 s after it; %5 files")
                     .arg((ja - started) / 1000.0, 0, 'f', 2)
                     .arg(first ? first - ja : -1)
                     .arg(longest)
                     .arg((ended - ja) / 1000.0, 0, 'f', 2)
                     .arg(files);
             });
         },
         [&] { QDir(program + QStringLiteral("/Stammbaum")).removeRecursively(); }},
        {"treeover", "Alle Stammbäume über einen Ordner von einer Million Seiten", treePass,
         [&] {
             // A page for every person in the folder, as a pass over everybody left it.
             const QString folder = program + QStringLiteral("/Stammbaum/");
             QDir().mkpath(folder);
             for (int key = 1; key <= persons; ++key) {
                 const QByteArray name = QFile::encodeName(
                     folder + QStringLiteral("kiv%1.htm").arg(key, 5, 10, QLatin1Char('0')));
                 const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                 if (fd >= 0) {
                     (void)!::write(fd, "<html></html>\n", 14);
                     ::close(fd);
                 }
             }
             // The folder's entries leave the cache too, as after a new start.
             const int dir =
                 ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             if (dir >= 0) {
                 ::posix_fadvise(dir, 0, 0, POSIX_FADV_DONTNEED);
                 ::close(dir);
             }
         }},
        {"copybig", "Kopie-Sicherung einer großen Datei",
         [&] {
             QElapsedTimer took;
             took.start();
             const bool ok = comBackupRunJob(2, QStringLiteral("Große Datei kopieren"));
             bigCopyMs = took.elapsed();
             return Describe([=] {
                 return QStringLiteral("%1: %2 MB copied; \"%3\"")
                     .arg(ok ? "done" : "FAILED")
                     .arg(QFileInfo(bigCopy).size() / 1e6, 0, 'f', 0)
                     .arg(lastText());
             });
         },
         prepareBigCopy},
        {"copybigstop", "Kopie-Sicherung einer großen Datei, mit Escape gestoppt",
         [&] {
             // Half way, by the time the whole copy took before, but past the wait in which an
             // Escape is taken as a stray key.
             LateEscape escape(main,
                               std::max<qint64>(comBusyCancelScope::escapeAfterMs + 500, bigCopyMs / 2));
             comBackupRunJob(2, QStringLiteral("Große Datei kopieren"));
             const qint64 escapedAt = escape.escapedAt();
             const qint64 ended = escape.sinceMs();
             return Describe([=] {
                 return afterEscape(escapedAt, ended,
                                    QStringLiteral("copy %1, %2 hidden files left")
                                        .arg(QFileInfo::exists(bigCopy) ? QStringLiteral("made")
                                                                        : QStringLiteral("not made"))
                                        .arg(QDir(QFileInfo(bigCopy).absolutePath())
                                                 .entryList(QDir::Files | QDir::Hidden)
                                                 .size() -
                                             (QFileInfo::exists(bigCopy) ? 1 : 0)));
             });
         },
         prepareBigCopy},
        {"backup", "Sicherung (zip) des Datenordners",
         [&] {
             const bool ok = comBackupRunJob(1, QStringLiteral("Kartei sichern"));
             return Describe([=] {
                 qint64 files = 0;
                 const qint64 bytes = folderBytes(backup, &files);
                 return QStringLiteral("%1: %2 files, %3 MB in the backup folder; \"%4\"")
                     .arg(ok ? "done" : "FAILED")
                     .arg(files)
                     .arg(bytes / 1e6, 0, 'f', 0)
                     .arg(lastText());
             });
         }},
        {"restorestop", "Wiederherstellung, spät mit Escape gestoppt",
         [&] {
             const QStringList baks =
                 QDir(backup).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Time);
             if (baks.isEmpty()) throw std::runtime_error("no backup to restore (run \"backup\" first)");
             LateEscape escape(main, restoreStopSeconds * 1000);
             comBackupRestore(backup + QLatin1Char('/') + baks.first());
             const qint64 escapedAt = escape.escapedAt();
             const qint64 ended = escape.sinceMs();
             return Describe([=] {
                 return afterEscape(
                     escapedAt, ended,
                     QStringLiteral("%1 persons")
                         .arg(mandantDatabase ? count(QStringLiteral("SELECT Count(*) FROM PERSONEN")) : -1));
             });
         }},
        {"restore", "Wiederherstellung der Sicherung",
         [&] {
             const QStringList baks =
                 QDir(backup).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Time);
             if (baks.isEmpty()) throw std::runtime_error("no backup to restore (run \"backup\" first)");
             comBackupRestore(backup + QLatin1Char('/') + baks.first());
             return Describe([=] {
                 return QStringLiteral("data folder %1 MB, %2 persons; \"%3\"")
                     .arg(folderBytes(data) / 1e6, 0, 'f', 0)
                     .arg(mandantDatabase ? count(QStringLiteral("SELECT Count(*) FROM PERSONEN")) : -1)
                     .arg(lastText());
             });
         }},
    };

    QStringList notRun;
    bool stackOk = false;
    const int stackMs = qEnvironmentVariableIntValue("KIVRA_BENCH_STACK_MS", &stackOk);
    StackSampler sampler(stackOk && stackMs > 0 ? stackMs : 450);
    for (const Command& c : commands) {
        std::fprintf(stderr, "==== %s\n", c.title);
        if (!only.isEmpty() && !only.contains(QLatin1String(c.name))) continue;
        if (c.prepare) c.prepare();
        user.texts.clear();
        user.unexpected.clear();
        const QString load = bench::loadAverage();
        std::function<QString()> describe;
        QString failure;
        QElapsedTimer clock;
        clock.start();
        qint64 gap = 0;
        int turns = 0;
        {
            TurnWatch watch;
            try {
                describe = c.run();
            } catch (const dao::DaoError& e) {
                failure = QStringLiteral("database error %1: %2").arg(e.number()).arg(e.description());
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            gap = watch.longestGapMs();
            turns = watch.ticks();
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        QString done;
        if (failure.isEmpty()) {
            try {
                done = describe();
            } catch (const dao::DaoError& e) {
                failure = QStringLiteral("database error %1: %2").arg(e.number()).arg(e.description());
            }
        }
        if (!failure.isEmpty()) {
            notRun << QStringLiteral("%1: %2").arg(QString::fromUtf8(c.title), failure);
            std::printf("%-44s not run to its end: %s\n", c.title, qPrintable(failure));
            continue;
        }
        std::printf("%-44s %8.2f s, longest wait for a turn %6lld ms, %6d turns (load %s before, %s after)\n",
                    c.title, seconds, static_cast<long long>(gap), turns, qPrintable(load),
                    qPrintable(bench::loadAverage()));
        std::printf("%-44s %s\n", "", qPrintable(done));
        if (!user.unexpected.isEmpty())
            std::printf("%-44s dialogs the bench did not expect: %s\n", "",
                        qPrintable(user.unexpected.join(QStringLiteral(" | "))));
    }
    for (const QString& line : notRun)
        std::printf("not measured: %s\n", qPrintable(line));
    main->closeWithoutQuestion();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeAllDatabases();
    dao::jetWorkspace.Close();
    return notRun.isEmpty() ? 0 : 1;
}

#include "FileFixture.h"
#include "common/comBesideRun.h"
#include "common/comFileHandling.h"
#include "common/comTempFiles.h"
#include "support/ForkedChild.h"
#include "support/HoldingChild.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// Every file and folder below a folder, relative, sorted; folders end with "/".
QStringList tree(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        out.append(path.mid(folder.size() + 1) +
                   (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString()));
    }
    out.sort();
    return out;
}

// q/ a.txt B.TXT c.doc .versteckt sub/d.txt sub/tief/e.txt
QString makeSourceTree() {
    for (const char* f : {"q/a.txt", "q/B.TXT", "q/c.doc", "q/.versteckt", "q/sub/d.txt", "q/sub/tief/e.txt"})
        makeFile(QString::fromLatin1(f), QByteArray("neu:") + f);
    return dataPath(QStringLiteral("q"));
}

} // namespace

TEST(PatternTests, WildcardsMatchAsTheProgramAlwaysDid) {
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.txt", "*.txt", true},      {"B.TXT", "*.txt", true},   {"README", "*.*", true},
        {"a.txt", "*.*", true},        {"a.txt", "?.TXT", true},   {"ab.txt", "?.txt", false},
        {"a.txt.bak", "*.txt", false}, {"Brief", "Brief.*", true}, {"x[1].doc", "x[1]*", true},
        {"a.doc", "*.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesFilePattern(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern)), c.match)
            << c.name << " ~ " << c.pattern;
}

TEST(FilesCopyTests, ModesAndSubfolders) {
    const QString src = makeSourceTree();
    // Files only: a pattern takes no folders; case does not matter.
    EXPECT_EQ(FilesCopy(src + QStringLiteral("\\*.txt"), dataPath(QStringLiteral("z1")), false, 0), 0);
    EXPECT_EQ(tree(dataPath(QStringLiteral("z1"))), (QStringList{"B.TXT", "a.txt"}));
    // With subfolders every folder comes along, hidden files too.
    EXPECT_EQ(FilesCopy(src + QStringLiteral("/*.*"), dataPath(QStringLiteral("z2")), true, 0), 0);
    EXPECT_EQ(tree(dataPath(QStringLiteral("z2"))), tree(src));
    EXPECT_EQ(readFileBytes(dataPath(QStringLiteral("z2/sub/tief/e.txt"))),
              QByteArray("neu:q/sub/tief/e.txt"));
    // A plain folder name copies the folder itself.
    EXPECT_EQ(FilesCopy(src + QStringLiteral("/sub"), dataPath(QStringLiteral("z3")), false, 0), 0);
    EXPECT_EQ(tree(dataPath(QStringLiteral("z3"))),
              (QStringList{"sub/", "sub/d.txt", "sub/tief/", "sub/tief/e.txt"}));
}

TEST(FilesCopyTests, CollisionsOverwriteAskOrRename) {
    const QString src = makeSourceTree();
    const QString z = dataPath(QStringLiteral("z"));
    makeFile(QStringLiteral("z/a.txt"), "alt");

    // Mode 1 asks before each overwrite; "Nein" keeps the file.
    {
        ScriptedAnswerer answers;
        answers.answer(7);
        EXPECT_EQ(FilesCopy(src + QStringLiteral("/a.txt"), z, true, 1), 0);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Soll die bereits existierende Datei '") + z +
                                               QStringLiteral("/a.txt' mit der Datei '") + src +
                                               QStringLiteral("/a.txt' überschrieben werden?")});
        EXPECT_EQ(readFileBytes(z + QStringLiteral("/a.txt")), QByteArray("alt"));
    }
    // Mode 3 renames on collision, files and folders alike.
    EXPECT_EQ(FilesCopy(src + QStringLiteral("/*.*"), z, true, 3), 0);
    EXPECT_EQ(FilesCopy(src + QStringLiteral("/a.txt"), z, false, 3), 0);
    EXPECT_EQ(readFileBytes(z + QStringLiteral("/a.txt")), QByteArray("alt"));
    EXPECT_EQ(readFileBytes(z + QStringLiteral("/a - Kopie.txt")), QByteArray("neu:q/a.txt"));
    EXPECT_EQ(readFileBytes(z + QStringLiteral("/a - Kopie (2).txt")), QByteArray("neu:q/a.txt"));
    EXPECT_TRUE(QFileInfo(z + QStringLiteral("/sub/tief/e.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(z + QStringLiteral("/sub - Kopie")));
    EXPECT_EQ(FilesCopy(src + QStringLiteral("/sub"), z, true, 3), 0);
    EXPECT_TRUE(QFileInfo(z + QStringLiteral("/sub - Kopie/tief/e.txt")).isFile());
    // Mode 0 overwrites without asking, into merged folders.
    makeFile(QStringLiteral("z/sub/tief/e.txt"), "alt");
    EXPECT_EQ(FilesCopy(src + QStringLiteral("/*.*"), z, true, 0), 0);
    EXPECT_EQ(readFileBytes(z + QStringLiteral("/a.txt")), QByteArray("neu:q/a.txt"));
    EXPECT_EQ(readFileBytes(z + QStringLiteral("/sub/tief/e.txt")), QByteArray("neu:q/sub/tief/e.txt"));
}

TEST(FilesCopyTests, FailuresAreReportedAndTheRestIsCopied) {
    LogCapture logs;
    const QString src = makeSourceTree();
    const QString z = dataPath(QStringLiteral("z"));
    makeFolder(QStringLiteral("z/a.txt")); // a folder where a file must go
    const QString source = src + QStringLiteral("/*.*");
    EXPECT_EQ(FilesCopy(source, z, true, 0), 75);
    EXPECT_TRUE(QFileInfo(z + QStringLiteral("/B.TXT")).isFile());
    EXPECT_TRUE(QFileInfo(z + QStringLiteral("/sub/tief/e.txt")).isFile());
    EXPECT_TRUE(logs.general().contains(
        QStringLiteral("FilesCopy() '") + source + QStringLiteral("' nach '") + z +
        QStringLiteral("' nicht erfolgreich! (Fehler 75)"))); // the log folds double blanks

    EXPECT_GT(FilesCopy(dataPath(QStringLiteral("fehlt/*.*")), z, true, 0), 0);
    EXPECT_GT(FilesCopy(dataPath(QStringLiteral("fehlt.txt")), z, true, 0), 0);
    EXPECT_GT(FilesCopy(source, QStringLiteral("C:\\Sicherung"), true, 0), 0);

    logs.clear();
    EXPECT_EQ(FilesCopy(src + QStringLiteral("/c.doc"), z, false, 2), 0);
    EXPECT_EQ(logs.trace().first(),
              QStringLiteral("FilesCopy - Start: ") + src + QStringLiteral("/c.doc nach ") + z);
    EXPECT_EQ(logs.trace().last(), QStringLiteral("FilesCopy - Ende"));
}

// The user's own links are his data: a link to a folder of his is copied as the folder; one that
// leads back into the folders being copied is left out, and the log and the result say so.
TEST(FilesCopyTests, TheUsersOwnFolderLinksAreFollowedAndACircleIsLeftOutAndSaid) {
    const QString src = makeSourceTree();
    makeFile(QStringLiteral("draussen/bild.jpg"), "Bild");
    ASSERT_EQ(::symlink(QFile::encodeName(dataPath(QStringLiteral("draussen"))).constData(),
                        QFile::encodeName(src + QStringLiteral("/bilder")).constData()),
              0);
    ASSERT_EQ(::symlink("../..", QFile::encodeName(src + QStringLiteral("/sub/tief/hoch")).constData()), 0);
    ASSERT_EQ(::symlink("a.txt", QFile::encodeName(src + QStringLiteral("/verweis.txt")).constData()), 0);
    const QString circle = QStringLiteral("Fehler: Der Ordner '") + src +
                           QStringLiteral("/sub/tief/hoch' wurde nicht gesichert: eine Verknüpfung zu einem "
                                          "Ordner, der schon gesichert wird (im Kreis)!");
    for (const bool changedOnly : {false, true}) {
        SCOPED_TRACE(changedOnly);
        LogCapture logs;
        logs.clear();
        const QString target = dataPath(changedOnly ? QStringLiteral("y") : QStringLiteral("z"));
        const qint32 result =
            changedOnly ? FilesCopyChanged(src + QStringLiteral("/*.*"), target, true, nullptr, 0, 0)
                        : FilesCopy(src + QStringLiteral("/*.*"), target, true, 0);
        EXPECT_NE(result, 0);
        EXPECT_EQ(readFileBytes(target + QStringLiteral("/bilder/bild.jpg")), QByteArray("Bild"));
        EXPECT_EQ(readFileBytes(target + QStringLiteral("/verweis.txt")), QByteArray("neu:q/a.txt"));
        EXPECT_TRUE(QFileInfo(target + QStringLiteral("/sub/tief/e.txt")).isFile());
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/sub/tief/hoch")));
        EXPECT_EQ(logs.general().filter(circle).size(), 1) << logs.general().join('\n').toStdString();
    }
}

TEST(FilesCopyTests, ATargetInsideTheSourceIsLeftOutOfEveryRun) {
    // The restore list's default "[Kartei]\\Backup" has this shape.
    const QString src = makeSourceTree();
    const QString target = src + QStringLiteral("/Sicherung");
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(FilesCopy(src + QStringLiteral("/*.*"), target, true, 0), 0) << run;
        EXPECT_EQ(FilesCopyChanged(src + QStringLiteral("/*.*"), target, true, nullptr, 0, 0), 0) << run;
    }
    const QStringList copied = tree(target);
    EXPECT_TRUE(copied.contains(QStringLiteral("sub/tief/e.txt"))) << copied.join(' ').toStdString();
    EXPECT_TRUE(copied.filter(QStringLiteral("Sicherung")).isEmpty()) << copied.join(' ').toStdString();
}

TEST(FilesCopyTests, AnotherAccountsLinkIsNeverCopied) {
    if (::geteuid() != 0) GTEST_SKIP() << "Nur root kann einen Verweis eines anderen Kontos anlegen.";
    const QString src = makeSourceTree();
    const QString secret = makeFile(QStringLiteral("privat/tagebuch.txt"), "geheim");
    const QByteArray link = QFile::encodeName(src + QStringLiteral("/fremd.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), 1001, 1001), 0);
    EXPECT_EQ(FilesCopy(src + QStringLiteral("/*.txt"), dataPath(QStringLiteral("z")), false, 0), 0);
    EXPECT_EQ(
        FilesCopyChanged(src + QStringLiteral("/*.txt"), dataPath(QStringLiteral("y")), false, nullptr, 0, 0),
        0);
    for (const char* folder : {"z", "y"}) {
        EXPECT_FALSE(QFileInfo::exists(dataPath(QString::fromLatin1(folder) + QStringLiteral("/fremd.txt"))))
            << folder;
        EXPECT_TRUE(QFileInfo::exists(dataPath(QString::fromLatin1(folder) + QStringLiteral("/a.txt"))))
            << folder;
    }
}

TEST(FilesCopyChangedTests, CopiesMissingAndNewerFilesOnly) {
    LogCapture logs;
    const QString src = makeSourceTree();
    const QString z = dataPath(QStringLiteral("z"));
    EXPECT_EQ(FilesCopyChanged(src + QStringLiteral("/*.*"), z, false, nullptr, 0, 0), 0);
    // Ordinary files only: no hidden file, no folder.
    EXPECT_EQ(tree(z), (QStringList{"B.TXT", "a.txt", "c.doc"}));
    EXPECT_EQ(modifiedSecs(z + QStringLiteral("/a.txt")), modifiedSecs(src + QStringLiteral("/a.txt")));

    // Same times: nothing is copied and nothing written but the start and end lines.
    logs.clear();
    EXPECT_EQ(FilesCopyChanged(src + QStringLiteral("/*.*"), z + QStringLiteral("/"), false, nullptr, 0, 0),
              0);
    EXPECT_EQ(logs.trace(), (QStringList{QStringLiteral("FilesCopyChanged - Start: ") + src +
                                             QStringLiteral("/*.* nach ") + z + QStringLiteral("/"),
                                         QStringLiteral("FilesCopyChanged - Ende")}));
    EXPECT_TRUE(logs.general().isEmpty());

    // A newer source is copied, an older one is not.
    writeFileBytes(src + QStringLiteral("/a.txt"), "neuer");
    setModified(src + QStringLiteral("/a.txt"), modifiedSecs(z + QStringLiteral("/a.txt")) + 10);
    writeFileBytes(src + QStringLiteral("/c.doc"), "aelter");
    setModified(src + QStringLiteral("/c.doc"), modifiedSecs(z + QStringLiteral("/c.doc")) - 10);
    logs.clear();
    EXPECT_EQ(FilesCopyChanged(src + QStringLiteral("/*.*"), z, false, nullptr, 0, 0), 0);
    EXPECT_EQ(readFileBytes(z + QStringLiteral("/a.txt")), QByteArray("neuer"));
    EXPECT_EQ(readFileBytes(z + QStringLiteral("/c.doc")), QByteArray("neu:q/c.doc"));
    const QStringList trace = logs.trace();
    ASSERT_EQ(trace.size(), 6);
    EXPECT_TRUE(trace[1].startsWith(QStringLiteral("Die Datei '") + src + QStringLiteral("/a.txt' (")));
    EXPECT_TRUE(trace[1].contains(QStringLiteral(") ist neuer als die Zieldatei '") + z +
                                  QStringLiteral("/a.txt' (")));
    EXPECT_EQ(trace[2],
              QStringLiteral("FileCopy ") + src + QStringLiteral("/a.txt, ") + z + QStringLiteral("/a.txt"));
    EXPECT_EQ(trace[4], QStringLiteral("FileCopy beendet"));
}

TEST(FilesCopyChangedTests, RecursesThreeLevelsIntoMatchingFolders) {
    for (const char* f :
         {"q/a.txt", "q/x.doc", "q/L1/b.txt", "q/L1/L2/c.txt", "q/L1/L2/L3/d.txt", "q/M/e.txt"})
        makeFile(QString::fromLatin1(f));
    QLineEdit progress;
    EXPECT_EQ(FilesCopyChanged(dataPath(QStringLiteral("q\\*.txt")), dataPath(QStringLiteral("z")), true,
                               &progress, 0, 0),
              0);
    EXPECT_EQ(tree(dataPath(QStringLiteral("z"))),
              (QStringList{"L1/", "L1/L2/", "L1/L2/L3/", "L1/L2/L3/d.txt", "L1/L2/c.txt", "L1/b.txt", "M/",
                           "M/e.txt", "a.txt"}));
    EXPECT_EQ(progress.text(), QStringLiteral("100"));

    QStringList folders;
    collectFolders(dataPath(QStringLiteral("q")), folders);
    const QString q = dataPath(QStringLiteral("q"));
    EXPECT_EQ(folders, (QStringList{q, q + "/L1", q + "/M", q + "/L1/L2", q + "/L1/L2/L3"}));
}

TEST(FilesCopyChangedTests, CountsTheFilesNotCopied) {
    LogCapture logs;
    const QString src = makeSourceTree();
    makeFolder(QStringLiteral("z/B.TXT")); // the one failing file
    EXPECT_EQ(
        FilesCopyChanged(src + QStringLiteral("/*.*"), dataPath(QStringLiteral("z")), true, nullptr, 0, 0),
        1);
    EXPECT_TRUE(QFileInfo(dataPath(QStringLiteral("z/a.txt"))).isFile());
    EXPECT_TRUE(QFileInfo(dataPath(QStringLiteral("z/sub/tief/e.txt"))).isFile());
    EXPECT_TRUE(logs.general().contains(QStringLiteral("Die Datei 'B.TXT' konnte NICHT kopiert werden! "
                                                       "Fehler 75: 'Fehler beim Zugriff auf Pfad/Datei'")))
        << logs.general().join('\n').toStdString();

    // An uncreatable target and an unlistable source count one each.
    makeFile(QStringLiteral("datei"));
    EXPECT_EQ(FilesCopyChanged(src + QStringLiteral("/*.*"), dataPath(QStringLiteral("datei/z")), false,
                               nullptr, 0, 0),
              1);
    EXPECT_EQ(FilesCopyChanged(dataPath(QStringLiteral("fehlt/*.*")), dataPath(QStringLiteral("y")), true,
                               nullptr, 0, 0),
              1);
}

TEST(FilesCopyChangedTests, ProgressWithinAStepOfTheCaller) {
    for (const char* f : {"q/a.txt", "q/b.txt", "q/c.txt", "q/d.doc"})
        makeFile(QString::fromLatin1(f));
    QLineEdit progress;
    QStringList shown;
    QObject::connect(&progress, &QLineEdit::textChanged, [&](const QString& t) { shown.append(t); });
    // Folder 2 of 4: step 25, from 25 on, by a quarter step per file of the folder.
    FilesCopyChanged(dataPath(QStringLiteral("q/*.txt")), dataPath(QStringLiteral("z")), false, &progress, 4,
                     2);
    EXPECT_EQ(shown, (QStringList{"31,25", "37,5", "43,75"}));
}

TEST(FolderListTests, SubfoldersAndFileCounts) {
    makeSourceTree();
    makeFolder(QStringLiteral("q/.git"));
    QString folder = dataPath(QStringLiteral("q"));
    QStringList names;
    EXPECT_EQ(listSubfolders(folder, names), 2);
    EXPECT_EQ(folder, dataPath(QStringLiteral("q/")));
    EXPECT_EQ(names, (QStringList{".git", "sub"}));
    EXPECT_EQ(countFolderFiles(dataPath(QStringLiteral("q"))), 3);
    EXPECT_EQ(countFolderFiles(dataPath(QStringLiteral("fehlt"))), 0);
}

// A copy set of many small files waits for the disk once a batch, not once a file, and starts no
// thread for each file; a kill in the middle of it leaves every target as it was or whole, and
// the next run copies the rest and sweeps what the killed one left under hidden names. Both
// copies: every file, and only the changed ones.
TEST(FilesCopyTests, ManySmallFilesShareTheirWaitsAndAKillLeavesEachOldOrWhole) {
    constexpr int kFiles = 600;
    const QByteArray old("alt");
    const auto fresh = [](int i) { return QByteArray(8192, 'n') + QByteArray::number(i); };
    const auto name = [](int i) { return QStringLiteral("d%1.txt").arg(i, 4, 10, QLatin1Char('0')); };
    const struct {
        const char* kind;
        bool changedOnly;
    } cases[] = {{"alle Dateien", false}, {"nur geänderte Dateien", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString folder = QStringLiteral("viele-%1").arg(c.changedOnly ? 2 : 1);
        QStringList names;
        for (int i = 0; i < kFiles; ++i) {
            names.append(name(i));
            makeFile(folder + QStringLiteral("/q/") + name(i), fresh(i));
            const QString target = makeFile(folder + QStringLiteral("/z/") + name(i), old);
            setModified(target, 946684800);
        }
        const QString source = dataPath(folder + QStringLiteral("/q/*.*"));
        const QString target = dataPath(folder + QStringLiteral("/z"));
        const auto copy = [&] {
            return c.changedOnly ? FilesCopyChanged(source, target, false, nullptr, 1, 1)
                                 : FilesCopy(source, target, false, 0);
        };
        // Killed once 400 files are written: the first batch is in place, the files after it wait
        // under their hidden names. A batch ends at 256 files where the process may hold 512
        // descriptors (its bytes and its time end it elsewhere).
        const pid_t pid = test::forkChild();
        if (pid == 0) {
            ::alarm(30);
            struct rlimit fewer {};
            ::getrlimit(RLIMIT_NOFILE, &fewer);
            fewer.rlim_cur = 512;
            ::setrlimit(RLIMIT_NOFILE, &fewer);
            int written = 0;
            fileCopyChunks().passed = [&written] {
                if (++written == 400) ::raise(SIGKILL);
            };
            copy();
            ::_exit(3);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        int whole = 0;
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray bytes = readFileBytes(target + QLatin1Char('/') + name(i));
            EXPECT_TRUE(bytes == old || bytes == fresh(i)) << name(i).toStdString() << ": " << bytes.size();
            if (bytes == fresh(i)) ++whole;
        }
        EXPECT_GT(whole, 0);
        EXPECT_LT(whole, 400);

        int runs = 0;
        setWorkerRunWatch([&runs](const WorkerRunSteps&) { ++runs; });
        EXPECT_EQ(copy(), 0);
        setWorkerRunWatch({});
        // A thread a batch, not a file.
        EXPECT_LE(runs, kFiles / 10);
        EXPECT_EQ(tree(target), names);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(readFileBytes(target + QLatin1Char('/') + name(i)), fresh(i)) << name(i).toStdString();
    }
}

// A killed copy's hidden temporary whose source file was deleted since is met by no later copy of
// that file: the next run sweeps every target folder it walks. What a running copy still holds,
// another account's file of that shape and a backup archive's mark (the backup's own sweep
// clears it with what it names) stay. Both copies, with subfolders.
TEST(FilesCopyTests, ARunSweepsWhatAKilledCopyLeftThoughItsSourceIsGone) {
    const struct {
        const char* kind;
        bool changedOnly;
    } cases[] = {{"alle Dateien", false}, {"nur geänderte Dateien", true}};
    const auto temporaries = [](const QString& folder) {
        QStringList out;
        for (const QString& name :
             QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            if (isLockedTemporaryName(QFile::encodeName(name).constData())) out.append(name);
        out.sort();
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString folder = QStringLiteral("rest-%1").arg(c.changedOnly ? 2 : 1);
        makeFile(folder + QStringLiteral("/q/a.txt"), "a");
        makeFile(folder + QStringLiteral("/q/sub/b.txt"), "b");
        const QString big = makeFile(folder + QStringLiteral("/q/sub/gross.dat"), QByteArray(3 * 4096, 'g'));
        const QString source = dataPath(folder + QStringLiteral("/q/*.*"));
        const QString target = dataPath(folder + QStringLiteral("/z"));
        const QString sub = target + QStringLiteral("/sub");
        const auto copy = [&] {
            return c.changedOnly ? FilesCopyChanged(source, target, true, nullptr, 1, 1)
                                 : FilesCopy(source, target, true, 0);
        };
        // Copied once: the run below has nothing new to copy into the folder.
        ASSERT_EQ(copy(), 0);
        {
            // A copy of the big file killed halfway: its temporary stays, abandoned.
            HoldingChild killed([&](const HoldingChild::Held& held) {
                fileCopyChunks().bytes = 4096;
                fileCopyChunks().passed = [&held] { held("kopiert"); };
                FilesCopy(big, sub, false, 0);
            });
            ASSERT_TRUE(killed.holding());
        }
        const QStringList left = temporaries(sub);
        ASSERT_EQ(left.size(), 1);
        ASSERT_TRUE(left.first().startsWith(QStringLiteral(".gross.dat.kivtmp-")))
            << left.first().toStdString();
        ASSERT_TRUE(QFile::remove(big));
        // A copy that still runs holds its temporary.
        HoldingChild running([&](const HoldingChild::Held& held) {
            QByteArray name;
            if (createLockedTemporary(QFile::encodeName(sub + QStringLiteral("/c.dat")), &name) >= 0)
                held(name);
        });
        ASSERT_TRUE(running.holding());
        QByteArray mark;
        ::close(createLockedTemporary(QFile::encodeName(sub + QStringLiteral("/Backup20260101_000000.zip")),
                                      &mark));
        QStringList stay{QFileInfo(QFile::decodeName(running.news())).fileName(),
                         QFileInfo(QFile::decodeName(mark)).fileName()};
        // A pipe under such a name is never waited on, nor taken for a temporary.
        ASSERT_EQ(
            ::mkfifo(QFile::encodeName(sub + QStringLiteral("/.e.dat.kivtmp-Cd34Ef")).constData(), 0600), 0);
        stay.append(QStringLiteral(".e.dat.kivtmp-Cd34Ef"));
        if (::geteuid() == 0) {
            const QString foreign = makeFile(folder + QStringLiteral("/z/sub/.d.dat.kivtmp-Ab12Cd"), "fremd");
            ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 1001, 1001), 0);
            stay.append(QStringLiteral(".d.dat.kivtmp-Ab12Cd"));
        }
        stay.sort();

        EXPECT_EQ(copy(), 0);
        EXPECT_EQ(temporaries(sub), stay);
        EXPECT_EQ(readFileBytes(sub + QStringLiteral("/gross.dat")), QByteArray(3 * 4096, 'g'));
    }
}

// A backup's abandoned archive mark names what its killed run left (an archive no set file
// names among it): a copy or a file written into that folder leaves it to the backup's sweep.
TEST(FilesCopyTests, AnArchivesMarkIsLeftToTheBackupsSweep) {
    const QString folder = makeFolder(QStringLiteral("marke"));
    QByteArray mark;
    ::close(createLockedTemporary(QFile::encodeName(folder + QStringLiteral("/Backup20260101_000000.zip")),
                                  &mark));
    QByteArray other;
    ::close(createLockedTemporary(QFile::encodeName(folder + QStringLiteral("/x.txt")), &other));
    const QString source = makeFile(QStringLiteral("marke-q/x.txt"), "x");
    EXPECT_TRUE(FileCopyOne(source, folder + QStringLiteral("/x.txt"), 2));
    EXPECT_EQ(FilesCopy(dataPath(QStringLiteral("marke-q/*.*")), folder, false, 0), 0);
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(mark)));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(other)));
    EXPECT_EQ(readFileBytes(folder + QStringLiteral("/x.txt")), "x");
}

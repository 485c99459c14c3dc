/*
 * Exercises the log file class through the bytes it leaves on disk and the counters it keeps.
 * setFilename opens or creates the file and counts the lines already there, WriteEntry adds a line
 * and raises the counters, and startFresh first looks for a usable name, going on to numbered
 * names and at last to the user's own state folder. The final tests put foreign files in the way
 * and check that these stay untouched. Where whole lines are compared, the date and time prefixes
 * are switched off, since they change from run to run.
 */
#include "common/comAppFolder.h"
#include "common/comDesktop.h"
#include "common/comLogFile.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivra;

namespace {
QString logPath(const char* name = "x.log") {
    return test::programFolder() + QLatin1Char('/') + QLatin1String(name);
}
} // namespace

TEST(LogFile, LineWithDefaultsIsDateBlankTimeBlankText) {
    comLogFile log;
    log.setFilename(logPath());
    log.WriteEntry(QStringLiteral("x"));
    const QByteArray bytes = test::readFileBytes(logPath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d x\\r\\n$"))
                    .match(QString::fromUtf8(bytes))
                    .hasMatch())
        << bytes.toStdString();
    EXPECT_EQ(log.Entries(), 1);
    // 10 bytes of date, 8 of time, 2 blanks, 1 of text and 2 for the line end make 23.
    EXPECT_EQ(log.Size(), 23);
}

TEST(LogFile, PrefixesFollowTheSwitches) {
    comLogFile log;
    log.setFilename(logPath());
    // With both switches off no blank is left before the text. The folder, once switched on,
    // stands in single quotes with one blank after it.
    log.setAddDate(false);
    log.setAddTime(false);
    log.WriteEntry(QStringLiteral("nur Text"));
    log.setAddDir(true);
    log.WriteEntry(QStringLiteral("mit Ordner"));
    const QString expected =
        QStringLiteral("nur Text\r\n'") + QDir::currentPath() + QStringLiteral("' mit Ordner\r\n");
    EXPECT_EQ(QString::fromUtf8(test::readFileBytes(logPath())), expected);
}

TEST(LogFile, RemoveCRLFJoinsLinesAndHalvesBlanksInOnePass) {
    // A CR LF turns into a blank before pairs of blanks are reduced to one, so a blank followed by
    // a line end leaves a single blank. The reduction is not repeated: three blanks become two,
    // one for the pair and the odd one, and four become two as well. A lone LF is kept.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb", "a b"}, {"a   b", "a  b"}, {"a    b", "a  b"}, {"a \r\nb", "a b"}, {"a\nb", "a\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeLineBreaksForLog(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(LogFile, WithoutRemoveCRLFTwoLinesCountAsOneEntryUntilReopened) {
    comLogFile log;
    log.setFilename(logPath());
    log.setAddDate(false);
    log.setAddTime(false);
    log.setRemoveCRLF(false);
    // One call counts as one entry whatever its text holds, while reopening counts the line ends
    // in the file, and there are two. The size is 1 + 2 + 1 + 2 = 6 bytes.
    log.WriteEntry(QStringLiteral("a\r\nb"));
    EXPECT_EQ(log.Entries(), 1);
    log.setFilename(logPath());
    EXPECT_EQ(log.Entries(), 2);
    EXPECT_EQ(log.Size(), 6);
}

TEST(LogFile, ReopenedFileIsCountedAndCreatedPrivate) {
    test::writeFileBytes(logPath(), QByteArray("01234567890123\r\n0123456789\r\n0123456789\r\n"));
    comLogFile log;
    log.setFilename(logPath());
    EXPECT_TRUE(log.LogAccess());
    EXPECT_EQ(log.Entries(), 3);
    // With their line ends the three lines have 16 + 12 + 12 bytes.
    EXPECT_EQ(log.Size(), 40);

    comLogFile fresh;
    // A file that the log has to create gets mode 0600: its owner may read and write it, nobody
    // else.
    fresh.setFilename(logPath("neu.log"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(logPath("neu.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LogFile, EmptyLineWritesAtLeastOneAndKeepsCounters) {
    comLogFile log;
    log.setFilename(logPath());
    // 0 is treated as 1, so the calls write 1 + 1 + 3 = 5 line ends. Neither the entry count nor
    // the size takes notice of them.
    for (int n : {0, 1, 3})
        log.EmptyLine(n);
    EXPECT_EQ(test::readFileBytes(logPath()), QByteArray("\r\n\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(log.Entries(), 0);
    EXPECT_EQ(log.Size(), 0);
}

TEST(LogFile, AlertsFireAfterEveryEntryOnceReached) {
    comLogFile log;
    log.setFilename(logPath());
    // The signal carries the current count and comes again with every entry from the second on,
    // not just once when the limit is reached.
    log.setAlertEntries(2);
    QList<qint32> alerts;
    QObject::connect(&log, &comLogFile::EntriesAlert, [&](qint32 n) { alerts.append(n); });
    for (int i = 0; i < 4; ++i)
        log.WriteEntry(QStringLiteral("e"));
    EXPECT_EQ(alerts, (QList<qint32>{2, 3, 4}));
}

TEST(LogFile, EmptyLogRestartsAndClosedLogDropsEntries) {
    comLogFile log;
    log.setFilename(logPath());
    log.WriteEntry(QStringLiteral("a"));
    // After EmptyLog the log is open and counts from zero. After CloseLog it stays closed:
    // WriteEntry drops the text and does not open the file again.
    log.EmptyLog();
    EXPECT_TRUE(log.LogAccess());
    EXPECT_EQ(log.Entries(), 0);
    EXPECT_TRUE(test::readFileBytes(logPath()).isEmpty());
    log.CloseLog();
    log.WriteEntry(QStringLiteral("b"));
    EXPECT_TRUE(test::readFileBytes(logPath()).isEmpty());
}

TEST(LogFile, EditLogHandsTheFileToTheDesktopAndReopens) {
    comLogFile log;
    log.setFilename(logPath());
    log.WriteEntry(QStringLiteral("a"));
    // The log must be open again when EditLog returns, with the entry written before still
    // counted.
    log.EditLog();
    ASSERT_EQ(test::openedUrls().size(), 1);
    EXPECT_EQ(test::openedUrls().first().toLocalFile(), logPath());
    EXPECT_TRUE(log.LogAccess());
    EXPECT_EQ(log.Entries(), 1);
}

TEST(LogFile, EditLogSaysSoWhenNoProgramShowsTheFileAndKeepsLogging) {
    comLogFile log;
    log.setFilename(logPath());
    log.WriteEntry(QStringLiteral("a"));
    // An opener that returns false plays a desktop without a program for this kind of file.
    // EditLog then shows a box, so an answer has to be waiting, and logging must go on afterwards.
    setDesktopOpener([](const QUrl&) { return false; });
    test::ScriptedAnswerer answers;
    answers.answer(1);
    log.EditLog();
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("Die Datei '") + logPath() +
                                            QStringLiteral("' kann nicht geöffnet werden: Für diese Art von "
                                                           "Datei ist kein Programm eingerichtet.")}));
    EXPECT_TRUE(log.LogAccess());
    log.WriteEntry(QStringLiteral("b"));
    EXPECT_TRUE(test::readFileBytes(logPath()).contains("b"));
}

TEST(LogFile, WriteLogAndWriteTraceFollowTheGlobals) {
    writeLog(QStringLiteral("vor dem Log")); // no general log: nothing anywhere, no crash
    // While debug mode is off the trace log stays empty, even for texts given to writeLog. With it
    // on, writeLog reaches both logs and writeTrace the trace log alone, hence 1 and 2 entries.
    traceLog = new comLogFile;
    traceLog->setFilename(logPath("trace.log"));
    writeLog(QStringLiteral("ohne Hauptlog"));
    generalLog = new comLogFile;
    generalLog->setFilename(logPath("general.log"));
    writeTrace(QStringLiteral("aus")); // debug mode off
    EXPECT_EQ(traceLog->Entries(), 0);
    debugMode = true;
    writeLog(QStringLiteral("beide"));
    writeTrace(QStringLiteral("nur trace"));
    EXPECT_EQ(generalLog->Entries(), 1);
    EXPECT_EQ(traceLog->Entries(), 2);
}

// A program folder others may write: what another account put under the log's name (a link to
// one of the user's files, a pipe it reads, a file of its own) is neither emptied nor written;
// the start takes the next name, and what was planted stays as it was.
TEST(LogFile, AStartWritesNoLogIntoWhatAnotherAccountPutUnderItsName) {
    const QString outside = test::dataFolder() + QStringLiteral("/privat.txt");
    const QString log = logPath("Planted.log");
    const QByteArray name = QFile::encodeName(log);
    // Giving a file to another account normally takes root, so other users run just the link case.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void()> plant;
    } cases[] = {
        {"a link to a file of the user's", false,
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), name.constData()), 0); }},
        {"another account's file everybody may write", true,
         [&] {
             test::writeFileBytes(log, "fremd\r\n");
             ASSERT_EQ(::chown(name.constData(), 1001, 1001), 0);
             ASSERT_EQ(::chmod(name.constData(), 0666), 0);
         }},
        {"another account's pipe", true,
         [&] {
             // Opening a pipe for writing normally waits for a reader, so a start that simply
             // opened this name could hang here.
             ASSERT_EQ(::mkfifo(name.constData(), 0666), 0);
             ASSERT_EQ(::lchown(name.constData(), 1001, 1001), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;
        test::writeFileBytes(outside, "geheim\n");
        c.plant();
        struct stat before {};
        // lstat describes a link itself; stat would follow it to the file behind.
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        {
            comLogFile started;
            EXPECT_EQ(started.startFresh(log), logPath("Planted-2.log"));
            started.WriteEntry(QStringLiteral("Eintrag"));
        }
        EXPECT_EQ(test::readFileBytes(outside), "geheim\n");
        struct stat after {};
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        // The same inode and size show that the planted entry was neither replaced nor emptied nor
        // lengthened.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        ::unlink(name.constData());
        // If this file stayed, the next case would find the second name in use, and the expected
        // name would no longer fit.
        QFile::remove(logPath("Planted-2.log"));
    }
}

// Another account's files under all ninety-nine names of a log in a folder others may write never
// leave the program without a log, nor is one of them written: the log goes to the user's own
// state folder, and its first line says why, naming whose the first file in the way is.
TEST(LogFile, NamesHeldByAnotherAccountPassTheLogToTheUsersOwnFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "another account's files are made as root";
    const QString log = logPath("Besetzt.log");
    QStringList planted;
    // The names run from Besetzt.log, which has no number, over Besetzt-2.log to Besetzt-99.log.
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? log : logPath("Besetzt-") + QString::number(n) + QStringLiteral(".log");
        test::writeFileBytes(name, "fremd\r\n");
        ASSERT_EQ(::chown(QFile::encodeName(name).constData(), 1001, 1001), 0);
        // Everybody may write these files, so it is their owner that rules them out, not a missing
        // permission.
        ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0666), 0);
        planted.append(name);
    }
    // No answer is queued, because the start must not ask anything; the reason goes into the log
    // instead.
    test::ScriptedAnswerer answers;
    {
        comLogFile started;
        const QString taken = started.startFresh(log);
        EXPECT_EQ(taken, ownStateFolder() + QStringLiteral("/Besetzt.log"));
        EXPECT_TRUE(started.LogAccess());
        started.WriteEntry(QStringLiteral("Eintrag"));
        // Read while the log is still open, so the entry must have reached the file by now.
        const QString text = QString::fromUtf8(test::readFileBytes(taken));
        EXPECT_TRUE(text.contains(QStringLiteral("Die Logdatei liegt im eigenen Ordner des Benutzers")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("'%1' gehört dem Konto ").arg(log))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Eintrag")));
    }
    EXPECT_TRUE(answers.seen().isEmpty()) << "no box at the start";
    for (const QString& name : planted) {
        EXPECT_EQ(test::readFileBytes(name), "fremd\r\n");
        QFile::remove(name);
    }
    // This file lies in the state folder, away from the planted ones, and needs its own removal so
    // that a later run finds the name free.
    QFile::remove(ownStateFolder() + QStringLiteral("/Besetzt.log"));
}

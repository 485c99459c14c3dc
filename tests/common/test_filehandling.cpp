/*
 * Exercises the file helpers on real files in a test folder: existence checks, folder creation,
 * deletion, copying, reading text and handling NUL-terminated strings. Tests lay out files through
 * the fixture, make the call, then compare what is on disk with the returned value. LogCapture and
 * ScriptedAnswerer collect what the call logged or showed, so they must exist before the call they
 * observe. Failures surface in different ways: FileCopy throws a numbered error, FileCopyOne and
 * MakePath return false, and FileDelete logs the error and shows a box on request.
 */
#include "FileFixture.h"
#include "common/comFileHandling.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"

#include <QBuffer>
#include <QDir>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

TEST(FileTests, ExistenceWithBothSeparatorsAndForeignPaths) {
    makeFile(QStringLiteral("sub/a.txt"));
    const QString dir = makeFolder(QStringLiteral("ordner"));
    // The relative paths below are resolved against the working folder, so it has to be the folder
    // that holds "sub".
    QDir::setCurrent(dataFolder());

    EXPECT_TRUE(FileExists(dataPath(QStringLiteral("sub/a.txt"))));
    EXPECT_TRUE(FileExists(QStringLiteral("sub\\a.txt")));
    EXPECT_FALSE(FileExists(dir)); // a folder is no file
    EXPECT_TRUE(PathExists(dir));
    // Unlike FileExists, PathExists accepts files as well as folders.
    EXPECT_TRUE(PathExists(QStringLiteral("sub\\a.txt")));
    EXPECT_FALSE(PathExists(dataPath(QStringLiteral("fehlt"))));

    // Stored Windows paths and names with control characters name nothing here.
    for (const QString& foreign : {QStringLiteral("C:\\Daten\\a.txt"), QStringLiteral("c:sub\\a.txt"),
                                   QStringLiteral("\\\\server\\daten"), QStringLiteral("//server/daten"),
                                   dir + QStringLiteral("\n"), dir + QStringLiteral("/../ordner\t")}) {
        // Several of these would match if they were tidied up first: "c:sub\a.txt" without its
        // drive is the file made above, and the folder name without its line feed is the existing
        // folder. They must be refused as they stand.
        EXPECT_FALSE(PathExists(foreign)) << foreign.toStdString();
        EXPECT_FALSE(FileExists(foreign)) << foreign.toStdString();
    }
    EXPECT_FALSE(FileExists(QStringLiteral("   ")));
    EXPECT_FALSE(PathExists(QString()));
}

TEST(FileTests, FileExistsTracesAMissingFileButNotABlankOne) {
    LogCapture logs;
    FileExists(QStringLiteral("  "));
    FileExists(QStringLiteral("/nirgends/x.txt"));
    // Comparing the whole list also proves that the blank name left no entry.
    EXPECT_EQ(logs.trace(), QStringList{QStringLiteral("Die Datei '/nirgends/x.txt' existiert nicht!")});
}

TEST(FileTests, MakePathCreatesEveryMissingFolder) {
    LogCapture logs;
    QDir::setCurrent(dataFolder());
    EXPECT_TRUE(MakePath(QStringLiteral("a\\b\\c\\")));
    EXPECT_TRUE(QFileInfo(dataPath(QStringLiteral("a/b/c"))).isDir());
    // The parents exist from the call before, so just "d" is missing here.
    EXPECT_TRUE(MakePath(dataPath(QStringLiteral("a/b/c/d"))));
    EXPECT_TRUE(MakePath(dataPath(QStringLiteral("a")))); // existing: fine
    // The first call logs its argument unchanged, backslashes included, and then its result. Later
    // calls append more entries, hence the cut to two.
    EXPECT_EQ(logs.trace().mid(0, 2),
              (QStringList{QStringLiteral("MakePath 'a\\b\\c\\'"), QStringLiteral("MakePath - Wahr")}));

    // Refused: placeholders, Windows paths, control characters; a file in the way fails.
    makeFile(QStringLiteral("datei"));
    // The second column names the folder that a partial or tidied-up attempt would leave behind:
    // "[Kartei]\x" would start with "[Kartei]", and "neu" would come from dropping the line feed.
    // Returning false is not enough; the folder must not be there either.
    const struct {
        QString path;
        QString created;
    } refused[] = {
        {QStringLiteral("[Kartei]\\x"), QStringLiteral("[Kartei]")},
        {QStringLiteral("C:\\a\\b"), QStringLiteral("C:")},
        {QStringLiteral("\\\\server\\x"), QStringLiteral("server")},
        {QStringLiteral("neu\n"), QStringLiteral("neu")},
        {QStringLiteral("datei/unter"), QStringLiteral("datei/unter")},
        {QStringLiteral("datei"), QStringLiteral("datei/")},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(MakePath(r.path)) << r.path.toStdString();
        EXPECT_FALSE(QFileInfo(dataPath(r.created)).isDir()) << r.created.toStdString();
    }
    EXPECT_EQ(logs.trace().last(), QStringLiteral("MakePath - Falsch"));
}

TEST(FileTests, FileDeleteLogsTheDeletionAndShowsErrors) {
    LogCapture logs;
    const QString file = makeFile(QStringLiteral("weg.txt"));
    FileDelete(file, true);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(
        logs.general().contains(QStringLiteral("Die Datei '") + file + QStringLiteral("' wurde gelöscht!")));

    ScriptedAnswerer answers;
    answers.answer(1);
    // The file is already gone, so this second deletion is the failing one.
    FileDelete(file, true);
    FileDelete(file, false); // no box without showError
    // ASSERT stops the test here, because the lines below index the first entry. A count of one
    // also shows that the call without showError stayed silent.
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text, QStringLiteral("Fehler beim Löschen: 'Datei nicht gefunden'"));
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    // The trace carries the path and the error number, while the box shows just the error text.
    EXPECT_TRUE(logs.trace().contains(QStringLiteral("FileDelete('") + file +
                                      QStringLiteral("') Fehler 53: 'Datei nicht gefunden'")));
}

TEST(FileTests, FileCopyReplacesTheTargetAndKeepsTheTime) {
    LogCapture logs;
    const QString src = makeFile(QStringLiteral("q/a.txt"), "neu");
    // The old content is longer than the new, so overwriting in place without shortening the file
    // would leave a visible tail.
    const QString dst = makeFile(QStringLiteral("z/a.txt"), "alter Inhalt");
    // A fixed time far in the past cannot be mistaken for the moment of copying.
    setModified(src, 1'000'000'000);
    FileCopy(src, dst);
    EXPECT_EQ(readFileBytes(dst), QByteArray("neu"));
    EXPECT_EQ(modifiedSecs(dst), 1'000'000'000);
    EXPECT_TRUE(logs.general().contains(QStringLiteral("FileCopy '") + src + QStringLiteral("' -> '") + dst +
                                        QLatin1Char('\'')));
    // Hidden files are listed too, so a leftover temporary file next to the target would be
    // noticed.
    EXPECT_EQ(QDir(dataPath(QStringLiteral("z"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"a.txt"});
}

TEST(FileTests, AFailedCopyLeavesTheOldTargetWhole) {
    const QString dst = makeFile(QStringLiteral("z/a.txt"), "alt");
    // A regular file whose reading fails at once: the copy breaks off in the middle.
    const QString failing = QStringLiteral("/proc/self/mem");
    try {
        FileCopy(failing, dst);
        ADD_FAILURE() << "no error raised";
    } catch (const RuntimeException& e) {
        // The exact number is left open for a read error; the table below pins the numbers for the
        // other kinds.
        EXPECT_GT(e.number(), 0);
    }
    EXPECT_EQ(readFileBytes(dst), QByteArray("alt"));
    // The broken-off copy must leave no partial file beside the target.
    EXPECT_EQ(QDir(dataPath(QStringLiteral("z"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"a.txt"});

    // Errors by kind: a missing source, a folder where the file must go, a missing folder.
    const QString src = makeFile(QStringLiteral("q/b.txt"));
    const QString folder = makeFolder(QStringLiteral("z/b.txt"));
    // A missing source gives 53, a folder occupying the target name 75, and a target folder that
    // cannot be found 76. A Windows drive path counts as the last kind.
    const struct {
        QString from, to;
        int number;
    } errors[] = {
        {dataPath(QStringLiteral("q/fehlt.txt")), dataPath(QStringLiteral("z/x.txt")), 53},
        {src, folder, 75},
        {src, dataPath(QStringLiteral("nirgends/b.txt")), 76},
        {src, QStringLiteral("C:\\z\\b.txt"), 76},
    };
    for (const auto& e : errors) {
        try {
            FileCopy(e.from, e.to);
            ADD_FAILURE() << "no error for " << e.to.toStdString();
        } catch (const RuntimeException& ex) {
            EXPECT_EQ(ex.number(), e.number) << e.to.toStdString();
        }
    }

    // FileCopyOne gives false for a failed overwrite and keeps the target.
    EXPECT_FALSE(FileCopyOne(failing, dst, 2));
    EXPECT_EQ(readFileBytes(dst), QByteArray("alt"));
}

TEST(FileTests, FileCopyOneModes) {
    const QString src = makeFile(QStringLiteral("q/a.txt"), "neu");
    const QString question = QStringLiteral("Soll die bereits existierende Datei '$0' mit der Datei '$1' "
                                            "überschrieben werden?");
    // Mode 2 replaces without asking and mode 3 keeps the target without asking. Modes 0 and 1 ask
    // first, where 6 replaces and 7 keeps.
    const struct {
        int mode;
        int answer; // 0: no question expected
        bool result;
    } cases[] = {{2, 0, true}, {3, 0, false}, {0, 7, false}, {0, 6, true}, {1, 7, false}};
    for (const auto& c : cases) {
        // Made anew for each case, since an earlier case may have replaced the content.
        const QString dst = makeFile(QStringLiteral("z/a.txt"), "alt");
        ScriptedAnswerer answers;
        if (c.answer) answers.answer(c.answer);
        EXPECT_EQ(FileCopyOne(src, dst, c.mode), c.result) << c.mode;
        EXPECT_EQ(readFileBytes(dst), QByteArray(c.result ? "neu" : "alt")) << c.mode;
        if (c.answer) {
            ASSERT_EQ(answers.seen().size(), 1);
            // $0 stands for the target that would be lost and $1 for the source; swapping them
            // would ask the user the wrong question.
            EXPECT_EQ(
                answers.seen()[0].text,
                QString(question).replace(QStringLiteral("$0"), dst).replace(QStringLiteral("$1"), src));
            EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
        }
    }
    // A missing target is copied in every mode, a missing source never.
    for (int mode : {0, 1, 2, 3}) {
        // A separate name per mode keeps the target missing each time.
        const QString dst = dataPath(QStringLiteral("neu%1.txt").arg(mode));
        EXPECT_TRUE(FileCopyOne(src, dst, mode));
        EXPECT_EQ(readFileBytes(dst), QByteArray("neu"));
    }
    EXPECT_FALSE(FileCopyOne(dataPath(QStringLiteral("fehlt")), dataPath(QStringLiteral("x")), 2));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("x"))));
}

TEST(FileTests, FileContentDecodesAndFillsPlaceholders) {
    makeFile(QStringLiteral("utf8.txt"), "Grüße <NAME>\nZeile <name>\r\n<ORT>");
    // The literal is split before "e" because a hex escape takes in all hex digits that follow,
    // and "\xDFe" would be read as one character. The two bytes are not valid UTF-8, so the text
    // has to be decoded as ANSI.
    makeFile(QStringLiteral("ansi.txt"), "Gr\xFC\xDF"
                                         "e");
    makeFile(QStringLiteral("leer.txt"), "");
    // Without variables the text comes back unchanged, with its mixed line ends and placeholders.
    EXPECT_EQ(FileContent(dataPath(QStringLiteral("utf8.txt"))),
              QStringLiteral("Grüße <NAME>\nZeile <name>\r\n<ORT>"));
    EXPECT_EQ(FileContent(dataPath(QStringLiteral("ansi.txt"))), QStringLiteral("Grüße"));

    const QList<TemplateVariable> vars = {{QStringLiteral("NAME"), QStringLiteral("Meier <ORT>")},
                                          {QStringLiteral("ORT"), QStringLiteral("Bonn")}};
    // With variables the text is rebuilt line by line, and each line ends in CR LF, even the last,
    // which had no line end. Names are case-sensitive, so "<name>" stays. A value may hold a
    // placeholder itself: NAME gives "Meier <ORT>", and ORT, later in the list, turns that into
    // "Meier Bonn".
    EXPECT_EQ(FileContent(dataPath(QStringLiteral("utf8.txt")), vars),
              QStringLiteral("Grüße Meier Bonn\r\nZeile <name>\r\nBonn\r\n"));

    LogCapture logs;
    EXPECT_EQ(FileContent(dataPath(QStringLiteral("leer.txt"))), QString());
    EXPECT_TRUE(
        logs.general().contains(QStringLiteral("FileContent() Fehler 62: 'Einlesen hinter Dateiende'")));
    // An empty file has no lines, so no lone CR LF is added.
    EXPECT_EQ(FileContent(dataPath(QStringLiteral("leer.txt")), vars), QString());

    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_EQ(FileContent(dataPath(QStringLiteral("fehlt.txt"))), QString());
    // A missing file is reported to the user in a box, whereas the empty file above was just
    // logged.
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Datei '") + dataPath(QStringLiteral("fehlt.txt")) +
                                           QStringLiteral("' nicht gefunden!")});
}

TEST(FileTests, FileReadLinesAndLineEnds) {
    static const char raw[] = "  Zeile1  \r\nZ2\nX\0Y\n\nD\x84n\x81";
    // The explicit length keeps the NUL inside the data, where a plain C string would end; the
    // minus one drops the literal's own terminator.
    QByteArray bytes(raw, sizeof raw - 1);
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    // The line read stops before the CR and trims the blanks. The read with -1 that follows takes
    // the line end itself, so the two kinds of call alternate through the buffer.
    EXPECT_EQ(FileRead(file, 250, true, true), QStringLiteral("Zeile1"));
    EXPECT_EQ(FileRead(file, -1, false, false), QStringLiteral("\r\n"));
    EXPECT_EQ(FileRead(file, 250, true, true), QStringLiteral("Z2"));
    // An LF alone ends the line; the next line's first byte stays unread.
    EXPECT_EQ(FileRead(file, -1, false, false), QStringLiteral("\n"));
    // The count covers bytes, not characters: X, NUL and Y are consumed, but two characters come
    // back.
    EXPECT_EQ(FileRead(file, 3, false, false), QStringLiteral("XY")); // the NUL is skipped
    // An empty line after an LF line end is a line of its own.
    EXPECT_EQ(FileRead(file, -1, false, false), QStringLiteral("\n"));
    // The position is now between two LFs, so the line is empty and the second LF is left for the
    // next call.
    EXPECT_EQ(FileRead(file, 250, true, false), QString());
    EXPECT_EQ(FileRead(file, -1, false, false), QStringLiteral("\n"));
    // DOS umlauts are repaired; the end of the file ends every read.
    EXPECT_EQ(FileRead(file, 250, true, true), QStringLiteral("Dänü"));
    EXPECT_EQ(FileRead(file, -1, false, false), QString());
    EXPECT_EQ(FileRead(file, 10, false, false), QString());
}

TEST(FileTests, NullTerminators) {
    const QChar nul(0);
    // Each string is copied into t because the function changes it in place. Starting with none,
    // one or two NULs must all end with two, so repeated calls add nothing.
    for (QString t : {QStringLiteral("a"), QStringLiteral("a") + nul, QStringLiteral("a") + nul + nul}) {
        terminateDoubleNull(t);
        EXPECT_EQ(t, QStringLiteral("a") + nul + nul);
    }
    // The text is cut at the first NUL and then loses its trailing blanks; the next check shows
    // the blanks go even without a NUL.
    EXPECT_EQ(cutAtNull(QStringLiteral("abc  ") + nul + QStringLiteral("rest")), QStringLiteral("abc"));
    EXPECT_EQ(cutAtNull(QStringLiteral("abc  ")), QStringLiteral("abc"));
}

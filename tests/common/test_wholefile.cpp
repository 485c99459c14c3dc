// Writing a file whole: the replacement beside the target, the files the program holds open, the
// leftovers of a killed run and the reasons of a failed write in the user's words.

#include "FileFixture.h"

#include "common/comFileHandling.h"
#include "common/comSystemError.h"
#include "platform/variant/comFileRights.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"
#include "platform/zip/ZipArchive.h"
#include "support/AccessLists.h"
#include "support/ForkedChild.h"
#include "support/OtherAccount.h"
#include "support/StickMount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Copies source to target by a copy set; whether it said no failure.
bool copiedBySet(const QString& source, const QString& target) {
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    bool failed = fd < 0;
    {
        FileCopySet set([] { return false; });
        set.onFailed = [&](const QString&, const RuntimeError&) { failed = true; };
        set.copy(fd, source, target);
        set.finish();
    }
    ::close(fd);
    return !failed;
}

// Packs the folder of source (the file alone) into archive and unpacks it into the folder of
// target, as a backup and its restore do; whether the one file went both ways.
bool packedAndUnpacked(const QString& source, const QString& archive, const QString& target) {
    QFile::remove(archive);
    QList<zip::FileEntry> files;
    return zip::collectFiles(QFileInfo(source).absolutePath(), false, {}, {archive}, files) &&
           zip::pack(archive, files, 6, {}).files == 1 &&
           zip::unpack(archive, QFileInfo(target).absolutePath(), {}).files == 1;
}

} // namespace

// Under a size limit of one byte less than the new file, exactly its size and one more: the old
// file or the whole new one, and a reason naming the file when the old one stays.
TEST(WholeFile, AFillingDiskLeavesTheOldFileOrTheWholeNewOne) {
    const QString folder = makeFolder(QStringLiteral("voll"));
    const QString path = folder + QStringLiteral("/Brief.txt");
    const QByteArray fresh(5000, 'n');
    for (const qint64 room : {qint64{0}, fresh.size() - 1, fresh.size(), fresh.size() + 1}) {
        SCOPED_TRACE(room);
        writeFileBytes(path, "alt");
        QString error;
        bool written = false;
        {
            FileSizeLimit full(static_cast<rlim_t>(room));
            written = writeWholeFile(path, fresh, &error);
        }
        EXPECT_EQ(written, room >= fresh.size());
        EXPECT_EQ(readFileBytes(path), written ? fresh : QByteArray("alt"));
        if (!written)
            EXPECT_EQ(error, QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: Die Datei "
                                            "überschreitet die zulässige Größe.")
                                 .arg(path));
        EXPECT_EQ(entries(folder), QStringList{"Brief.txt"});
    }
}

// A held file is refused under each of its names, also before it exists; a file of its own
// name elsewhere is not.
TEST(WholeFile, AHeldFileIsRefusedUnderEveryName) {
    const QString held = makeFile(QStringLiteral("daten/kivra.mdb"), "DB");
    const QString link = dataPath(QStringLiteral("verweis.mdb"));
    const QString hard = dataPath(QStringLiteral("zweitname.mdb"));
    ASSERT_TRUE(QFile::link(held, link));
    ASSERT_EQ(::link(QFile::encodeName(held).constData(), QFile::encodeName(hard).constData()), 0);
    const QString later = dataPath(QStringLiteral("daten/spaeter.log"));
    const QString other = makeFile(QStringLiteral("anders/kivra.mdb"), "anders");
    holdFile(held);
    holdFile(later);
    for (const QString& name :
         {held, link, hard, dataPath(QStringLiteral("anders/../daten/kivra.mdb")), later}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(heldFileRefusal(name).isEmpty());
        QString error;
        EXPECT_FALSE(writeWholeFile(name, "neu", &error));
        EXPECT_TRUE(error.contains(QStringLiteral("wird vom laufenden Programm benutzt")))
            << error.toStdString();
    }
    EXPECT_EQ(readFileBytes(held), QByteArray("DB"));
    EXPECT_FALSE(QFileInfo::exists(later));
    EXPECT_TRUE(writeWholeFile(other, "neu"));
    // The program's own write of a held file (its settings) passes.
    EXPECT_TRUE(writeWholeFile(later, "Zeile", nullptr, WriteTarget::Own));
    releaseFile(held);
    releaseFile(later);
    EXPECT_TRUE(heldFileRefusal(link).isEmpty());
    // A source asked at each check (it stays for the rest of the run, asking an empty name).
    static QString moving;
    moving = held;
    addHeldFiles([] { return QStringList{moving}; });
    EXPECT_FALSE(heldFileRefusal(hard).isEmpty());
    moving.clear();
    EXPECT_TRUE(heldFileRefusal(hard).isEmpty());
}

// What a killed run left beside a target goes with the next write into that folder: only the
// program's own names, only plain files of the user that no running program holds, never a link
// or a file with a second name.
TEST(WholeFile, TheNextWriteRemovesTheLeftoversOfAKilledRun) {
    const QString folder = makeFolder(QStringLiteral("ziel"));
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/liste.txt"));
    QByteArray abandoned, held;
    ::close(createLockedTemporary(target, &abandoned, 0600, ".txt"));
    const int holding = createLockedTemporary(target, &held, 0600, ".txt");
    ASSERT_GE(holding, 0);
    const QString user = makeFile(QStringLiteral("ziel/.liste.txt.kivtmp-ab12CD.txt~"), "Benutzer");
    const QString kept = makeFile(QStringLiteral("ziel/behalten.txt"), "behalten");
    const QString pointing = folder + QStringLiteral("/.liste.txt.kivtmp-Zz99zz.txt");
    ASSERT_TRUE(QFile::link(kept, pointing));
    const QString second = folder + QStringLiteral("/.zweit.txt.kivtmp-Yy88yy.txt");
    ASSERT_EQ(::link(QFile::encodeName(kept).constData(), QFile::encodeName(second).constData()), 0);
    const QString wrong = makeFile(QStringLiteral("ziel/.liste.txt.kivtmp-ab12CD.t-t"), "kein Muster");

    EXPECT_TRUE(writeWholeFile(QFile::decodeName(target), "neu"));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(abandoned)));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(held)));
    for (const QString& stays : {user, kept, second, wrong})
        EXPECT_TRUE(QFileInfo::exists(stays)) << stays.toStdString();
    EXPECT_TRUE(QFileInfo(pointing).isSymLink());
    EXPECT_EQ(readFileBytes(kept), QByteArray("behalten"));
    ::close(holding);
}

TEST(WholeFile, ReasonsAreGerman) {
    EXPECT_EQ(fileErrorReason(ENOSPC), QStringLiteral("Der Datenträger ist voll"));
    EXPECT_EQ(fileErrorReason(EDQUOT), QStringLiteral("Der Datenträger ist voll"));
    EXPECT_EQ(fileErrorReason(EACCES), QStringLiteral("Keine Berechtigung"));
    EXPECT_EQ(fileErrorReason(EROFS), QStringLiteral("Der Datenträger ist schreibgeschützt"));
    EXPECT_EQ(fileErrorReason(EPROTO), QStringLiteral("Systemfehler %1").arg(EPROTO));
    EXPECT_EQ(
        cannotWriteText(QStringLiteral("/x/Brief.rtf"), ENOSPC),
        QStringLiteral("Die Datei '/x/Brief.rtf' kann nicht geschrieben werden: Der Datenträger ist voll."));
}

// A file too large for where it goes (here a file-size limit, as a FAT32 stick's 4 GB) and a stick
// pulled (its FUSE server gone) are said as what they are, by the file words and in the classic
// "Fehler <n>" form a copy reports, never as a bare number or a generic access error.
TEST(WholeFile, AFileTooLargeForTheDiskAndADiskGoneHaveTheirOwnWords) {
    const QString tooLarge = fileErrorReason(EFBIG);
    const QString gone = fileErrorReason(ENOTCONN);
    EXPECT_EQ(tooLarge, QStringLiteral("Die Datei überschreitet die zulässige Größe"));
    EXPECT_TRUE(gone.contains("nicht mehr verbunden")) << gone.toStdString();
    EXPECT_EQ(runtimeErrorFromErrno(ENOTCONN).description, gone);
    EXPECT_EQ(runtimeErrorFromErrno(EFBIG).description, tooLarge);

    // A real copy beyond the limit, in a child that takes the limit as the program does.
    QTemporaryDir dir;
    const QString from = dir.filePath("gross.bin");
    writeFileBytes(from, QByteArray(64 * 1024, 'x'));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = test::forkChild();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QByteArray said = "kopiert";
        try {
            FileCopy(from, dir.filePath("ziel.bin"));
        } catch (const RuntimeException& e) {
            said = e.description().toUtf8();
        }
        (void)!::write(pipeEnds[1], said.constData(), static_cast<size_t>(said.size()));
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray said(1024, '\0');
    const ssize_t n = ::read(pipeEnds[0], said.data(), static_cast<size_t>(said.size()));
    said.truncate(n > 0 ? n : 0);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(QString::fromUtf8(said), tooLarge);
}

// The rights of what is written: a new file takes the umask (and the group of a setgid folder),
// a replaced file of the user's keeps its rights and group, another account's file passes on
// nothing. Other accounts' files and groups are handed over as root; without root those cases
// are skipped.
TEST(WholeFile, NewFilesTakeTheUmaskAndReplacedOnesKeepTheirRightsAndGroup) {
    const bool asRoot = ::geteuid() == 0;
    constexpr unsigned kKeep = static_cast<unsigned>(-1);
    enum Kind { New, Own, Others };
    const struct {
        const char* what;
        mode_t mask;
        Kind kind;
        mode_t oldMode;
        gid_t oldGroup;    // kKeep: as made
        gid_t folderGroup; // kKeep: a plain folder; else setgid with this group
        mode_t mode;       // expected
        gid_t group;       // expected; kKeep: the user's
        WriteTarget target = WriteTarget::UserChosen;
    } cases[] = {
        {"new, umask 022", 022, New, 0, kKeep, kKeep, 0644, kKeep},
        {"new, umask 077", 077, New, 0, kKeep, kKeep, 0600, kKeep},
        {"new, umask 007, setgid folder", 007, New, 0, kKeep, 1002, 0660, 1002},
        {"own 0600 replaced, umask 022", 022, Own, 0600, kKeep, kKeep, 0600, kKeep},
        {"own 0660 replaced, umask 077", 077, Own, 0660, kKeep, kKeep, 0660, kKeep},
        {"own 0640 of group 1001 replaced in a setgid folder", 022, Own, 0640, 1001, 1002, 0640, 1001},
        {"another's 0666 replaced, umask 077", 077, Others, 0666, 1001, kKeep, 0600, kKeep},
        {"another's 0666 replaced, umask 007, setgid folder", 007, Others, 0666, 1001, 1002, 0660, 1002},
        // The program's own records are made private whatever the umask.
        {"a record of the program, new, umask 002", 002, New, 0, kKeep, kKeep, 0600, kKeep, WriteTarget::Own},
        {"a record of the program, new, umask 022", 022, New, 0, kKeep, kKeep, 0600, kKeep, WriteTarget::Own},
        {"a record of the program, new, umask 007, setgid folder", 007, New, 0, kKeep, 1002, 0600, 1002,
         WriteTarget::Own},
        {"a record of the program, own 0640 replaced", 002, Own, 0640, kKeep, kKeep, 0640, kKeep,
         WriteTarget::Own},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool needsRoot = c.kind == Others || c.oldGroup != kKeep || c.folderGroup != kKeep;
        if (needsRoot && !asRoot) continue;
        const QString folder = makeFolder(QStringLiteral("rechte%1").arg(++number));
        if (c.folderGroup != kKeep) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kKeep, c.folderGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        }
        const QString path = folder + QStringLiteral("/brief.txt");
        const QByteArray name = QFile::encodeName(path);
        if (c.kind != New) {
            writeFileBytes(path, "alt");
            ASSERT_EQ(::chown(name.constData(), c.kind == Others ? 1001 : kKeep, c.oldGroup), 0);
            ASSERT_EQ(::chmod(name.constData(), c.oldMode), 0);
        }
        const mode_t before = kivra::setUserFileMask(c.mask);
        QString error;
        const bool written = writeWholeFile(path, "neu", &error, c.target);
        kivra::setUserFileMask(before);
        ASSERT_TRUE(written) << error.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_gid, c.group == kKeep ? ::getegid() : c.group);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
}

// The rights the user gave hold for what a writer puts in a file's place: a replaced file's
// access list (a family member shut out, another let in) passes to the new file, and in a folder
// with a default access list a new file gets what a plain create gives there (read with getfacl
// beside a file the system made), not the umask's formula; a list the new file took from its
// folder goes where the file it replaces had none.
TEST(WholeFile, WritersKeepTheAccessListsTheUserGave) {
    const QString probe = makeFolder(QStringLiteral("listen-probe"));
    if (const QString missing = accessListsMissing(probe); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    enum Old { NoOld, OldWithList, OldWithoutList };
    const struct {
        const char* what;
        bool folderDefault; // d:u:1001:rw, d:o::---
        Old old;
    } situations[] = {
        {"an access list on the old file", false, OldWithList},
        {"a default access list on the folder, a new file", true, NoOld},
        {"a default access list on the folder, an old file without a list", true, OldWithoutList},
        {"a default access list on the folder, an old file with its own list", true, OldWithList},
    };
    const struct {
        const char* name;
        bool replaces;
        bool keepsOldMode; // an old file without a list passes on its mode too
        mode_t mode;       // what it asks a plain create for
        std::function<bool(const QString& path)> write;
    } writers[] = {
        {"a whole-file write (exports, reports, settings)", true, true, 0666,
         [](const QString& path) { return writeWholeFile(path, "neu"); }},
        {"a copy", true, true, 0640,
         [](const QString& path) {
             const QString source = makeFile(QStringLiteral("listen-quelle.txt"), "neu");
             ::chmod(QFile::encodeName(source).constData(), 0640);
             FileCopy(source, path);
             return true;
         }},
        {"a new file made for the user", false, false, 0666,
         [](const QString& path) {
             const QByteArray name = QFile::encodeName(path);
             const int fd =
                 createPrivateFileAt(AT_FDCWD, name.constData(), O_WRONLY,
                                     newFileRights(QFile::encodeName(QFileInfo(path).absolutePath())));
             if (fd < 0) return false;
             ::close(fd);
             return true;
         }},
    };
    const mode_t mask = kivra::setUserFileMask(022);
    int number = 0;
    for (const auto& w : writers) {
        for (const auto& c : situations) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.what);
            if (!w.replaces && c.old != NoOld) continue;
            const QString folder = makeFolder(QStringLiteral("listen%1").arg(++number));
            if (c.folderDefault)
                ASSERT_TRUE(setfacl({QStringLiteral("-d"), QStringLiteral("-m"),
                                     QStringLiteral("u:1001:rw,g::r,o::---"), folder}));
            const QString path = folder + QStringLiteral("/brief.txt");
            if (c.old != NoOld) {
                writeFileBytes(path, "alt");
                ASSERT_TRUE(setfacl({QStringLiteral("-b"), path}));
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
                if (c.old == OldWithList)
                    ASSERT_TRUE(setfacl({QStringLiteral("-m"), QStringLiteral("u:1002:---,u:1003:r"), path}));
            }
            const bool oldRights = c.old == OldWithList || (c.old == OldWithoutList && w.keepsOldMode);
            const QString expected = oldRights ? getfacl(path) : plainCreateList(folder, w.mode);
            ASSERT_FALSE(expected.isEmpty());
            ASSERT_TRUE(w.write(path));
            EXPECT_EQ(readFileBytes(path), c.old != NoOld || w.replaces ? QByteArray("neu") : QByteArray());
            EXPECT_EQ(getfacl(path), expected);
        }
    }
    kivra::setUserFileMask(mask);
}

// What the user set on his file after the backup holds for every writer that puts a file in its
// place (the one that brings back the backup's copy included): the file keeps its mode, its group
// and its access list, whatever rights the new bytes came with (the source 0644 in the user's
// group, as the backup found it).
TEST(WholeFile, EveryWriterThatReplacesAUsersFileKeepsItsModeGroupAndList) {
    // A second group of the user's, for the file he gave his own group.
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    gid_t second = ::geteuid() == 0 ? 1003 : static_cast<gid_t>(-1);
    for (int i = 0; i < count && second == static_cast<gid_t>(-1); ++i)
        if (groups[i] != ::getegid()) second = groups[i];
    const QString listsMissing = accessListsMissing(makeFolder(QStringLiteral("ersetzt-probe")));
    enum Set { Mode, Group, List };
    const struct {
        const char* what;
        Set set;
    } settings[] = {
        {"made 0600", Mode},
        {"given another group of his", Group},
        {"an access list: one member shut out, another let read", List},
    };
    const auto sourceFile = [] {
        const QString source = makeFile(QStringLiteral("ersetzt-quelle/brief.txt"), "neu");
        ::chmod(QFile::encodeName(source).constData(), 0644);
        return source;
    };
    const struct {
        const char* name;
        std::function<bool(const QString& path)> write;
    } writers[] = {
        {"a whole-file write", [](const QString& path) { return writeWholeFile(path, "neu"); }},
        {"a copy",
         [&](const QString& path) {
             FileCopy(sourceFile(), path);
             return true;
         }},
        {"a copy set", [&](const QString& path) { return copiedBySet(sourceFile(), path); }},
        {"an unpacked archive",
         [&](const QString& path) {
             return packedAndUnpacked(
                 sourceFile(), makeFolder(QStringLiteral("ersetzt-archiv")) + QStringLiteral("/a.zip"), path);
         }},
        {"a file staged elsewhere and moved into its place",
         [&](const QString& path) {
             const QString staging = makeFolder(QStringLiteral("ersetzt-bereit"));
             const QString staged = staging + QStringLiteral("/brief.txt");
             QFile::remove(staged);
             QFile::copy(sourceFile(), staged);
             ::chmod(QFile::encodeName(staged).constData(), 0644);
             const int from = ::open(QFile::encodeName(staging).constData(), O_RDONLY | O_DIRECTORY);
             const int to = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY);
             passOnRights(to, "brief.txt", from, "brief.txt");
             const bool moved = ::renameat(from, "brief.txt", to, "brief.txt") == 0;
             ::close(from);
             ::close(to);
             return moved;
         }},
    };
    const mode_t mask = kivra::setUserFileMask(022);
    int number = 0;
    for (const auto& w : writers) {
        for (const auto& c : settings) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.what);
            if (c.set == Group && second == static_cast<gid_t>(-1)) {
                std::printf("skipped '%s, %s': the account has no second group\n", w.name, c.what);
                continue;
            }
            if (c.set == List && !listsMissing.isEmpty()) {
                std::printf("skipped '%s, %s': %s\n", w.name, c.what, qPrintable(listsMissing));
                continue;
            }
            const QString folder = makeFolder(QStringLiteral("ersetzt%1").arg(++number));
            const QString path = folder + QStringLiteral("/brief.txt");
            const QByteArray name = QFile::encodeName(path);
            writeFileBytes(path, "alt");
            ASSERT_EQ(::chmod(name.constData(), 0644), 0);
            if (c.set == Mode) ASSERT_EQ(::chmod(name.constData(), 0600), 0);
            if (c.set == Group) {
                ASSERT_EQ(::chown(name.constData(), static_cast<uid_t>(-1), second), 0);
                ASSERT_EQ(::chmod(name.constData(), 0640), 0);
            }
            if (c.set == List)
                ASSERT_TRUE(setfacl({QStringLiteral("-m"), QStringLiteral("u:1002:---,u:1003:r"), path}));
            struct stat before {};
            ASSERT_EQ(::stat(name.constData(), &before), 0);
            const QString list = listsMissing.isEmpty() ? getfacl(path) : QString();
            ASSERT_TRUE(w.write(path));
            EXPECT_EQ(readFileBytes(path), "neu");
            struct stat after {};
            ASSERT_EQ(::stat(name.constData(), &after), 0);
            EXPECT_NE(after.st_ino, before.st_ino) << "the file was replaced";
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
            EXPECT_EQ(after.st_gid, before.st_gid);
            if (listsMissing.isEmpty()) EXPECT_EQ(getfacl(path), list);
        }
    }
    kivra::setUserFileMask(mask);
}

// In a sticky family folder another account may write the user's group-writable letter but
// not replace it: the letter is written over where it stands, and the writer is told so. The
// other account is a child process that takes account 1002; without root the case is skipped.
TEST(WholeFile, AFileThatMayBeWrittenButNotReplacedIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
    // Where account 1002 can reach it: the test's own folders are root's alone.
    const SharedTempFolder top("kivra-familie");
    ASSERT_TRUE(top.made());
    const QString folder = top.path() + QStringLiteral("/familie");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray dir = QFile::encodeName(folder);
    ASSERT_EQ(::chown(dir.constData(), 1001, kFamilyGroup), 0);
    ASSERT_EQ(::chmod(dir.constData(), 03770), 0);
    const QString letter = folder + QStringLiteral("/brief.txt");
    writeFileBytes(letter, "von A");
    ASSERT_EQ(::chown(QFile::encodeName(letter).constData(), 1001, kFamilyGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(letter).constData(), 0660), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(letter).constData(), &before), 0);

    const QString said = saidAsGroupMember([&] {
        QString error, notice;
        const bool ok = writeWholeFile(letter, "von B", &error, WriteTarget::UserChosen, &notice);
        return ok ? notice : QStringLiteral("nicht geschrieben: ") + error;
    });
    EXPECT_EQ(said, writtenInPlaceText(letter));
    EXPECT_EQ(readFileBytes(letter), QByteArray("von B"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(letter).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 1001u);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(entries(folder), QStringList{"brief.txt"});
}

// No byte of a file the user keeps to himself is readable by another account at any moment: in a
// family folder (setgid, the user's umask 007) another account of the group watches for every new
// name and opens it at once, while the user's private letter is replaced and a new private file is
// made again and again. The other account is a child process that takes account 1002; without
// root the case is skipped.
TEST(WholeFile, AnotherAccountWatchingTheFolderNeverOpensATemporaryOfAPrivateFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
    const SharedTempFolder top("kivra-familie");
    ASSERT_TRUE(top.made());
    const QString folder = top.path() + QStringLiteral("/familie");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray dir = QFile::encodeName(folder);
    ASSERT_EQ(::chown(dir.constData(), static_cast<uid_t>(-1), kFamilyGroup), 0);
    ASSERT_EQ(::chmod(dir.constData(), 02770), 0);
    const QString letter = folder + QStringLiteral("/brief.txt");
    writeFileBytes(letter, "privat");
    ASSERT_EQ(::chmod(QFile::encodeName(letter).constData(), 0600), 0);

    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t watcher = test::forkChild();
    if (watcher == 0) {
        if (!becomeGroupMember()) ::_exit(2);
        const int watch = ::inotify_init();
        if (watch < 0 || ::inotify_add_watch(watch, dir.constData(), IN_CREATE) < 0) ::_exit(3);
        (void)!::write(ready[1], "x", 1);
        QByteArray opened;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0) ::_exit(4);
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->len == 0) continue;
                const QByteArray name(event->name);
                if (name == "ende") {
                    (void)!::write(report[1], opened.constData(), static_cast<size_t>(opened.size()));
                    ::_exit(0);
                }
                const int fd = ::open((dir + '/' + name).constData(), O_RDONLY | O_NOFOLLOW);
                if (fd >= 0) opened += name + '\n';
            }
        }
    }
    ::close(ready[1]);
    ::close(report[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    const mode_t before = kivra::setUserFileMask(007);
    for (int round = 0; round < 40; ++round) {
        QString error;
        EXPECT_TRUE(writeWholeFile(letter, "privat " + QByteArray::number(round), &error))
            << error.toStdString();
        // A new file made with the umask 077 of a private session.
        kivra::setUserFileMask(077);
        EXPECT_TRUE(writeWholeFile(folder + QStringLiteral("/neu%1.txt").arg(round), "geheim", &error));
        kivra::setUserFileMask(007);
    }
    kivra::setUserFileMask(before);
    writeFileBytes(folder + QStringLiteral("/ende"), "");
    QByteArray opened;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        opened.append(buffer, n);
    ::close(report[0]);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(watcher, &status, 0), watcher);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(opened, QByteArray()) << "opened by the other account: " << opened.constData();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(letter).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// An existing file written in place (a report appended to, or emptied and written anew) is opened
// as the rest of the file layer opens: through the user's own link, never through another
// account's, and never when the file is another account's; a file refused keeps every byte, also
// where it would have been emptied. The other account's files and links are handed over as root.
TEST(WholeFile, AnExistingFileIsWrittenInPlaceOnlyAsTheUsersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files and links to another account";
    struct Case {
        const char* what;
        bool link;           // the name is a link to the user's private file
        uid_t owner;         // of the link, or of the file the name holds
        int flags;           // O_APPEND or O_TRUNC
        bool written;        // the bytes reach the file
        const char* refusal; // "%1": the name, "%2": the link
    };
    constexpr uid_t kMine = 0;
    const Case cases[] = {
        {"the user's own file, appended to", false, kMine, O_APPEND, true, nullptr},
        {"the user's own link, appended through", true, kMine, O_APPEND, true, nullptr},
        {"the user's own link, emptied through", true, kMine, O_TRUNC, true, nullptr},
        {"another account's link, appended", true, 1001, O_APPEND, false,
         "'%2' ist eine Verknüpfung eines anderen Kontos und wird nicht verfolgt: Die Datei '%1' wird nicht "
         "geschrieben."},
        {"another account's link, emptied", true, 1001, O_TRUNC, false,
         "'%2' ist eine Verknüpfung eines anderen Kontos und wird nicht verfolgt: Die Datei '%1' wird nicht "
         "geschrieben."},
        {"another account's file all may write, appended", false, 1001, O_APPEND, false,
         "Die Datei '%1' gehört einem anderen Konto und wird nicht geschrieben."},
        {"another account's file all may write, emptied", false, 1001, O_TRUNC, false,
         "Die Datei '%1' gehört einem anderen Konto und wird nicht geschrieben."},
    };
    const QString folder = makeFolder(QStringLiteral("anhaengen"));
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString diary = folder + QStringLiteral("/tagebuch%1.txt").arg(++number);
        const QString name = folder + QStringLiteral("/bericht%1.txt").arg(number);
        writeFileBytes(c.link ? diary : name, "privat");
        const QByteArray held = QFile::encodeName(c.link ? diary : name);
        ASSERT_EQ(::chmod(held.constData(), c.link ? 0600 : 0666), 0);
        if (c.link) {
            ASSERT_TRUE(QFile::link(diary, name));
            ASSERT_EQ(::lchown(QFile::encodeName(name).constData(), c.owner, static_cast<gid_t>(-1)), 0);
        } else {
            ASSERT_EQ(::chown(held.constData(), c.owner, static_cast<gid_t>(-1)), 0);
        }
        QString error;
        const int fd = openOwnFileForWriting(name, c.flags, &error);
        if (c.written) {
            ASSERT_GE(fd, 0) << error.toStdString();
            EXPECT_EQ(::write(fd, "+neu", 4), 4);
            ::close(fd);
            EXPECT_EQ(readFileBytes(QFile::decodeName(held)),
                      c.flags == O_APPEND ? QByteArray("privat+neu") : QByteArray("+neu"));
            continue;
        }
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(error, QString::fromUtf8(c.refusal).arg(name, name));
        EXPECT_EQ(readFileBytes(QFile::decodeName(held)), QByteArray("privat"));
    }
}

// Rights pass from the file a restore or a copy replaces only where that file is the user's word
// on the name: a file of his with that one name, and then never with more for the group or the
// others than the new file gets. In a family folder (setgid, group-writable) the other account
// hard-links the user's family letter under the name of his deleted private file, or renames the
// letter onto it; the private file restored or copied stays private. Under the umasks 022, 002
// and 007; the other account is a child process that takes account 1002 (root only).
TEST(WholeFile, RightsPassOnOnlyFromTheUsersFileOfOneNameAndNeverWiden) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
    const SharedTempFolder top("kivra-rechte");
    ASSERT_TRUE(top.made());
    enum Stands { OwnOneName, LinkedLetter, RenamedLetter };
    const struct {
        const char* what;
        Stands stands;
        mode_t folderMode;
        mode_t entry; // the mode the private file had when it was backed up or copied
    } cases[] = {
        {"the user's own file of one name, opened to the family since", OwnOneName, 03770, 0600},
        {"the family letter hard-linked under the name", LinkedLetter, 03770, 0600},
        {"the family letter hard-linked under the name, a file for all to read", LinkedLetter, 03770, 0644},
        {"the family letter renamed onto the name", RenamedLetter, 02770, 0600},
    };
    const auto asOtherAccount = [](const std::function<bool()>& act) {
        const pid_t child = test::forkChild();
        if (child == 0) ::_exit(becomeGroupMember() && act() ? 0 : 1);
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const struct {
        const char* name;
        bool takesUmask; // a copy takes its source's mode as it is
        std::function<bool(const QString& source, const QString& target)> write;
    } writers[] = {
        {"a restore", true,
         [&](const QString& source, const QString& target) {
             return packedAndUnpacked(source, top.path() + QStringLiteral("/sicherung.zip"), target);
         }},
        {"a copy set", false, copiedBySet},
        {"a restore's staged file moved into its place", true,
         [](const QString& source, const QString& target) {
             const QByteArray staging = QFile::encodeName(QFileInfo(source).absolutePath());
             const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
             const int from = ::open(staging.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             const int to = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             // As the unpacking made it: the entry's mode as a new file of the folder gets it.
             struct stat st {};
             ::stat(QFile::encodeName(source).constData(), &st);
             const int made =
                 createPrivateFileAt(from, "neu", O_WRONLY, newFileRightsAt(to, st.st_mode & 0777));
             const bool written = made >= 0 && ::write(made, "privat", 6) == 6;
             ::close(made);
             passOnRights(to, "steuer.doc", from, "neu");
             const bool moved = written && ::renameat(from, "neu", to, "steuer.doc") == 0;
             ::close(from);
             ::close(to);
             return moved;
         }},
    };
    int number = 0;
    for (const mode_t mask : {022, 002, 007}) {
        for (const auto& c : cases) {
            for (const auto& w : writers) {
                char umask[8];
                std::snprintf(umask, sizeof umask, "%03o", unsigned(mask));
                SCOPED_TRACE(std::string(w.name) + ", " + c.what + ", umask " + umask);
                const QString base = top.path() + QStringLiteral("/%1").arg(++number);
                const QString folder = base + QStringLiteral("/familie");
                const QString source = base + QStringLiteral("/quelle/steuer.doc");
                ASSERT_TRUE(QDir().mkpath(folder));
                ASSERT_TRUE(QDir().mkpath(QFileInfo(source).absolutePath()));
                ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
                const QByteArray dir = QFile::encodeName(folder);
                ASSERT_EQ(::chown(dir.constData(), static_cast<uid_t>(-1), kFamilyGroup), 0);
                ASSERT_EQ(::chmod(dir.constData(), c.folderMode), 0);
                writeFileBytes(source, "privat");
                ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), c.entry), 0);
                const QString target = folder + QStringLiteral("/steuer.doc");
                const QString letter = folder + QStringLiteral("/brief.doc");
                writeFileBytes(c.stands == OwnOneName ? target : letter, "an die Familie");
                const QByteArray given = QFile::encodeName(c.stands == OwnOneName ? target : letter);
                ASSERT_EQ(::chown(given.constData(), static_cast<uid_t>(-1), kFamilyGroup), 0);
                ASSERT_EQ(::chmod(given.constData(), 0660), 0);
                const QByteArray from = QFile::encodeName(letter), to = QFile::encodeName(target);
                if (c.stands == LinkedLetter)
                    ASSERT_TRUE(
                        asOtherAccount([&] { return ::link(from.constData(), to.constData()) == 0; }));
                if (c.stands == RenamedLetter)
                    ASSERT_TRUE(
                        asOtherAccount([&] { return ::rename(from.constData(), to.constData()) == 0; }));

                const mode_t before = kivra::setUserFileMask(mask);
                const bool written = w.write(source, target);
                kivra::setUserFileMask(before);
                ASSERT_TRUE(written);
                EXPECT_EQ(readFileBytes(target), "privat");
                struct stat st {};
                ASSERT_EQ(::stat(to.constData(), &st), 0);
                // What a new file of the entry's mode gets there, the user's group bits kept
                // where his own file had fewer.
                const mode_t made = w.takesUmask ? c.entry & ~mask : c.entry;
                EXPECT_EQ(st.st_mode & 07777, c.stands == OwnOneName ? (0660 & (made | 0700)) : made);
                if (c.stands == LinkedLetter) EXPECT_EQ(readFileBytes(letter), "an die Familie");
            }
        }
    }
}

// A letter on a stick shows a mode the stick does not keep: 0755 on an exFAT stick, 0777 on one
// shown as root's, 0644 through bindfs with fixed modes. Copied by a copy set, or packed and
// unpacked again by a restore, into a family folder (setgid, group-writable) on a disk: over the
// user's own family letter or the other member's, the family keeps the 0660 it had, whatever the
// umask; with nothing to replace it gets what a new file gets, never an execute bit that would
// make the letter a program there, nor takes the execute bits of a member's script it replaces,
// nor keeps those an earlier copy from the stick left on the user's own letter.
// Under the umasks 022, 002, 007 and 077.
TEST(WholeFile, AFileFromAStickTakesNoModeFromItAndLeavesTheFamilyItsRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
    const SharedTempFolder top("kivra-stickrechte");
    ASSERT_TRUE(top.made());
    int number = 0;
    for (const auto& [kind, what] : {std::pair{StickMount::ExfatStick, "exFAT stick"},
                                     std::pair{StickMount::ShownAsRoots, "stick shown as root's"},
                                     std::pair{StickMount::FixedModes, "fixed modes (bindfs)"}}) {
        StickMount stick(kind);
        if (!stick.available()) {
            std::printf("skipped '%s': %s\n", what, qPrintable(stick.skipReason()));
            continue;
        }
        const QString source = stick.path() + QStringLiteral("/Briefe/brief.doc");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(source).absolutePath()));
        writeFileBytes(source, "vom Stick");
        const struct {
            const char* name;
            std::function<bool(const QString& target)> write;
        } writers[] = {
            {"a copy set", [&](const QString& target) { return copiedBySet(source, target); }},
            {"a restore",
             [&](const QString& target) {
                 return packedAndUnpacked(source, top.path() + QStringLiteral("/sicherung.zip"), target);
             }},
        };
        enum Replaced { Own, OwnMadeAProgram, Members, MembersScript, None };
        for (const auto& w : writers) {
            for (const Replaced replaced : {Own, OwnMadeAProgram, Members, MembersScript, None}) {
                for (const mode_t mask : {022, 002, 007, 077}) {
                    SCOPED_TRACE(std::string(what) + ", " + w.name +
                                 (replaced == Own               ? ", the user's letter"
                                  : replaced == OwnMadeAProgram ? ", the user's letter made a program"
                                  : replaced == Members         ? ", the member's letter"
                                  : replaced == MembersScript   ? ", the member's script"
                                                                : ", no letter") +
                                 ", umask " + QString::number(mask, 8).toStdString());
                    const QString folder = top.path() + QStringLiteral("/%1").arg(++number);
                    const QByteArray dir = QFile::encodeName(folder);
                    ASSERT_EQ(::mkdir(dir.constData(), 0700), 0);
                    ASSERT_EQ(::chown(dir.constData(), static_cast<uid_t>(-1), kFamilyGroup), 0);
                    ASSERT_EQ(::chmod(dir.constData(), 02770), 0);
                    const QString target = folder + QStringLiteral("/brief.doc");
                    const QByteArray to = QFile::encodeName(target);
                    if (replaced != None) {
                        writeFileBytes(target, "an die Familie");
                        const bool own = replaced == Own || replaced == OwnMadeAProgram;
                        ASSERT_EQ(::chown(to.constData(), own ? ::geteuid() : kGroupMember, kFamilyGroup), 0);
                        ASSERT_EQ(
                            ::chmod(to.constData(), replaced == Own || replaced == Members ? 0660 : 0770), 0);
                    }
                    const mode_t before = kivra::setUserFileMask(mask);
                    const bool written = w.write(target);
                    kivra::setUserFileMask(before);
                    ASSERT_TRUE(written);
                    EXPECT_EQ(readFileBytes(target), "vom Stick");
                    struct stat st {};
                    ASSERT_EQ(::stat(to.constData(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, replaced == None ? 0666 & ~mask : 0660);
                    EXPECT_EQ(st.st_gid, kFamilyGroup);
                }
            }
        }
    }
}

// What the program removes by a name it made (an office's stored copy, a database's journal) goes
// only when the name holds a plain file of the user's: another account's file, a link, a folder
// and, where one name is asked for, a file with a second name all stay as they are.
TEST(OwnFiles, ANameIsRemovedOnlyWhileItHoldsAFileOfTheUsersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another account";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("Ziel.txt");
    writeFileBytes(target, "Ziel");
    const struct {
        const char* what;
        std::function<void(const QString& at)> make;
        bool singleName, removed;
    } rows[] = {
        {"own file", [](const QString& at) { writeFileBytes(at, "x"); }, false, true},
        {"own file, one name asked", [](const QString& at) { writeFileBytes(at, "x"); }, true, true},
        {"another account's file",
         [](const QString& at) {
             writeFileBytes(at, "x");
             ASSERT_EQ(::chown(QFile::encodeName(at).constData(), test::kGroupMember, test::kGroupMember), 0);
         },
         false, false},
        {"link to an own file", [&](const QString& at) { ASSERT_TRUE(QFile::link(target, at)); }, false,
         false},
        {"folder", [](const QString& at) { ASSERT_TRUE(QDir().mkdir(at)); }, false, false},
        {"second name, one name asked",
         [&](const QString& at) { ASSERT_EQ(::link(QFile::encodeName(target), QFile::encodeName(at)), 0); },
         true, false},
        {"second name",
         [&](const QString& at) { ASSERT_EQ(::link(QFile::encodeName(target), QFile::encodeName(at)), 0); },
         false, true},
        {"nothing there", [](const QString&) {}, false, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString at = dir.filePath(QStringLiteral("Name%1").arg(++n));
        row.make(at);
        EXPECT_EQ(removeOwnFileAt(at, row.singleName), row.removed);
        struct stat st {};
        const bool stands = ::lstat(QFile::encodeName(at).constData(), &st) == 0;
        EXPECT_EQ(stands, !row.removed && std::string(row.what) != "nothing there");
        EXPECT_EQ(readFileBytes(target), "Ziel");
    }
}

// A file the run made is removed by its name only while the name still holds it: a file put in
// its place, or a link to it, stays.
TEST(OwnFiles, AMadeFileIsRemovedOnlyWhileItsNameHoldsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        std::function<void(const QString& made, const QString& at)> then;
        bool removed, leftAtName;
    } rows[] = {
        {"the name holds it", [](const QString&, const QString&) {}, true, false},
        {"another file in its place",
         [](const QString& made, const QString& at) {
             ASSERT_TRUE(QFile::rename(at, made + ".weg"));
             writeFileBytes(at, "fremd");
         },
         false, true},
        {"a link to it in its place",
         [](const QString& made, const QString& at) {
             ASSERT_TRUE(QFile::rename(at, made + ".weg"));
             ASSERT_TRUE(QFile::link(made + ".weg", at));
         },
         false, true},
        {"its name gone", [](const QString&, const QString& at) { ASSERT_TRUE(QFile::remove(at)); }, false,
         false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString at = dir.filePath(QStringLiteral("Kopie%1.tmp").arg(++n));
        const int fd = ::open(QFile::encodeName(at).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        row.then(dir.filePath(QStringLiteral("Kopie%1").arg(n)), at);
        EXPECT_EQ(removeWhileHolds(QFile::encodeName(at), fd), row.removed);
        ::close(fd);
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(at).constData(), &st) == 0, row.leftAtName);
    }
}

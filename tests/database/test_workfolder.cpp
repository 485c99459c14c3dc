// The repair's compaction on the file systems users keep data on, killed at each of its steps,
// and on a full disk; the work folder's own rules beside another account's names.

#include "common/comRegistry.h"
#include "database/comDBMMaintenance.h"
#include "platform/dao/Dao.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comWholeFile.h"
#include "platform/variant/comWorkFolder.h"
#include "support/DbFixture.h"
#include "support/ForkedChild.h"
#include "support/ScriptedAnswerer.h"
#include "support/StickMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// A kill at one system call of the compaction: the call's name, a part of the path it acts on,
// and whether the program dies before the call or right after it. Set only in a child.
struct KillPoint {
    const char* call;
    const char* path;
    bool after;
};
const KillPoint* killPoint = nullptr;

QByteArray pathOf(int dirFd, const char* name) {
    if (name && (name[0] == '/' || dirFd == AT_FDCWD)) return QByteArray(name);
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    char target[4096] = {};
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    QByteArray path(target, n > 0 ? n : 0);
    if (name && *name) path += '/' + QByteArray(name);
    return path;
}

// 1 to die now, 2 to die after the call, 0 to go on.
int killsAt(const char* call, const QByteArray& path) {
    if (!killPoint || std::strcmp(killPoint->call, call) != 0 || !path.contains(killPoint->path)) return 0;
    if (!killPoint->after) ::raise(SIGKILL);
    return 2;
}

template <typename F> F* real(const char* name) {
    return reinterpret_cast<F*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int mkdirat(int dir, const char* name, mode_t mode) {
    static auto* call = real<int(int, const char*, mode_t)>("mkdirat");
    const int kill = killPoint ? killsAt("mkdirat", pathOf(dir, name)) : 0;
    const int result = call(dir, name, mode);
    if (kill) ::raise(SIGKILL);
    return result;
}

extern "C" int unlinkat(int dir, const char* name, int flags) {
    static auto* call = real<int(int, const char*, int)>("unlinkat");
    const int kill = killPoint ? killsAt("unlinkat", pathOf(dir, name)) : 0;
    const int result = call(dir, name, flags);
    if (kill) ::raise(SIGKILL);
    return result;
}

extern "C" int link(const char* from, const char* to) {
    static auto* call = real<int(const char*, const char*)>("link");
    const int kill = killPoint ? killsAt("link", QByteArray(to)) : 0;
    const int result = call(from, to);
    if (kill) ::raise(SIGKILL);
    return result;
}

extern "C" int rename(const char* from, const char* to) {
    static auto* call = real<int(const char*, const char*)>("rename");
    const int kill = killPoint ? killsAt("rename", QByteArray(to)) : 0;
    const int result = call(from, to);
    if (kill) ::raise(SIGKILL);
    return result;
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static auto* call = real<int(int, const char*, int, const char*)>("renameat");
    const int kill = killPoint ? killsAt("renameat", pathOf(toDir, to)) : 0;
    const int result = call(fromDir, from, toDir, to);
    if (kill) ::raise(SIGKILL);
    return result;
}

extern "C" int fsync(int fd) {
    static auto* call = real<int(int)>("fsync");
    const int kill = killPoint ? killsAt("fsync", pathOf(fd, nullptr)) : 0;
    const int result = call(fd);
    if (kill) ::raise(SIGKILL);
    return result;
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
    static auto* call = real<ssize_t(int, const void*, size_t)>("write");
    const int kill = killPoint ? killsAt("write", pathOf(fd, nullptr)) : 0;
    const ssize_t result = call(fd, buffer, size);
    if (kill) ::raise(SIGKILL);
    return result;
}

namespace {

constexpr int kPersons = 100;

// A database at path whose pages hold many deleted rows: a compaction has work to do.
void makeDatabase(const QString& path) {
    dao::Workspace ws;
    dao::DatabasePtr db = ws.CreateDatabase(path);
    makeTable(db, "PERSONEN", {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 200}}, {"KEY"});
    ws.BeginTrans();
    for (int i = 1; i <= 500; ++i)
        db->Execute("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, ?)",
                    {Variant::fromLong(i), QString(150, QChar('a' + i % 26))}, dao::dbFailOnError);
    ws.CommitTrans();
    db->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE KEY > %1").arg(kPersons));
    db->Close();
}

qint32 persons(const QString& path) {
    dao::Workspace ws;
    dao::DatabasePtr db = ws.OpenDatabase(path);
    dao::RecordsetPtr rs = db->OpenRecordset("SELECT COUNT(*) AS N FROM PERSONEN", dao::dbOpenSnapshot);
    const qint32 n = rs->value("N").toLong();
    rs->Close();
    db->Close();
    return n;
}

// What of the compaction's names stands in folder.
QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({".komprimiert_*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The file systems of the table: where the database lies, and the seams a stick's kind would set.
enum Ground { Ext4, Ext4Refusing, ExfatStick, FixedModesMount };

struct GroundNow {
    std::unique_ptr<StickMount> stick;
    QString folder;

    explicit GroundNow(Ground ground) {
        if (ground == ExfatStick || ground == FixedModesMount) {
            stick = std::make_unique<StickMount>(ground == ExfatStick ? StickMount::ExfatStick
                                                                      : StickMount::FixedModes);
            if (!stick->available()) return;
            folder = stick->path() + "/Kartei";
        } else {
            folder = dataFolder() + "/Kartei";
        }
        QDir().mkpath(folder);
        setRenameFlagsRefusedForTests(ground == Ext4Refusing);
        setModesNotKeptForTests(ground == Ext4Refusing);
    }
    ~GroundNow() {
        setRenameFlagsRefusedForTests(false);
        setModesNotKeptForTests(false);
    }
    bool available() const { return !folder.isEmpty(); }
};

const char* groundName(Ground ground) {
    switch (ground) {
    case Ext4:
        return "ext4";
    case Ext4Refusing:
        return "ext4, rename flags refused and modes not kept";
    case ExfatStick:
        return "an exFAT stick";
    case FixedModesMount:
        return "fixed modes (bindfs)";
    }
    return "";
}

} // namespace

// The repair's compaction runs on every file system a user keeps data on, under every umask, and
// leaves nothing of its own behind: the compacted database in place, the old one as its copy.
TEST(WorkFolder, TheRepairRunsOnEveryFileSystemAndLeavesNothing) {
    for (const Ground ground : {Ext4, Ext4Refusing, ExfatStick, FixedModesMount}) {
        GroundNow at(ground);
        if (!at.available()) {
            std::printf("skipped '%s': %s\n", groundName(ground), qPrintable(at.stick->skipReason()));
            continue;
        }
        for (const unsigned mask : {022u, 002u, 007u}) {
            SCOPED_TRACE(QStringLiteral("%1, umask %2")
                             .arg(QLatin1String(groundName(ground)))
                             .arg(mask, 3, 8, QChar('0'))
                             .toStdString());
            const unsigned before = setUserFileMask(mask);
            const QString path = at.folder + "/kivra.mdb";
            QFile::remove(path);
            QFile::remove(compactCopyPath(path));
            makeDatabase(path);
            const qint64 size = QFileInfo(path).size();
            ScriptedAnswerer answers;
            EXPECT_TRUE(comDBMCompactDatabase("Hauptdatenbank", path))
                << answers.texts().join('\n').toStdString();
            EXPECT_EQ(answers.texts(), QStringList());
            EXPECT_LT(QFileInfo(path).size(), size);
            EXPECT_EQ(QFileInfo(compactCopyPath(path)).size(), size);
            EXPECT_EQ(persons(path), kPersons);
            EXPECT_EQ(leftovers(at.folder), QStringList());
            EXPECT_EQ(comDBMCompactLeftover(path), "");
            setUserFileMask(before);
        }
    }
}

namespace {

// The steps a compaction can be killed at, in their order.
const KillPoint kKills[] = {
    {"mkdirat", "/.komprimiert_", true},         // the work folder made, nothing in it yet
    {"write", "/.kivra-arbeitsordner", false},   // its bookkeeping made, still empty
    {"fsync", "/.komprimiert_", false},          // the compacted pages written, not yet on the disk
    {"link", ".kopie", true},                    // the database's second name in the folder
    {"renameat", ".mdb", true},                  // the compacted database in place
    {"unlinkat", "/.kivra-arbeitsordner", true}, // the bookkeeping gone, the folder not yet
};

const char* killName(const KillPoint& k) {
    static const char* const names[] = {
        "after the work folder's making",           "before its bookkeeping is written",
        "before the compacted file is synced",      "after the database's second name",
        "after the compacted file is put in place", "after the bookkeeping's removal"};
    return names[&k - kKills];
}

// Compacts path in a program of its own, killed at k. Whether it was killed.
bool compactKilledAt(const QString& path, const KillPoint& k) {
    const pid_t pid = test::forkChild();
    if (pid == 0) {
        killPoint = &k;
        comDBMCompactDatabase("Hauptdatenbank", path);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

// However the repair is killed, the next start, here, after the stick was mounted again (a new
// device, new inode numbers), at another mount point, or through kivra.mdb as a link to where
// the database lies, sweeps what the compaction left: every person is in the database, and not
// one folder or file of the compaction is left.
TEST(WorkFolder, AKilledRepairIsSweptByTheNextStartWhereverTheFolderComesBack) {
    enum Comes { Here, MountedAgain, MountedElsewhere };
    const struct {
        Ground ground;
        Comes comes;
        bool linked; // kivra.mdb in the data folder a link to the database on the ground
        const char* what;
    } rows[] = {
        {Ext4, Here, false, "ext4"},
        {Ext4, Here, true, "ext4, kivra.mdb a link into another folder"},
        {ExfatStick, MountedAgain, false, "an exFAT stick mounted again"},
        {ExfatStick, MountedElsewhere, false, "an exFAT stick mounted again at another mount point"},
        {ExfatStick, MountedAgain, true, "kivra.mdb a link onto an exFAT stick mounted again"},
    };
    for (const auto& row : rows) {
        GroundNow at(row.ground);
        if (!at.available()) {
            std::printf("skipped '%s': %s\n", row.what, qPrintable(at.stick->skipReason()));
            continue;
        }
        const QString real = row.linked ? at.folder + "/woanders/echt.mdb" : at.folder + "/kivra.mdb";
        const QString named = row.linked ? dataFolder() + "/kivra.mdb" : real;
        QDir().mkpath(QFileInfo(real).path());
        for (const KillPoint& k : kKills) {
            SCOPED_TRACE(std::string(row.what) + ", killed " + killName(k));
            QFile::remove(named);
            QFile::remove(real);
            QFile::remove(compactCopyPath(real));
            makeDatabase(real);
            if (row.linked) {
                ASSERT_TRUE(QFile::link(real, named));
            }
            EXPECT_TRUE(compactKilledAt(named, k));
            QString folder = QFileInfo(real).path();
            QString start = named;
            if (row.comes != Here) {
                ASSERT_TRUE(at.stick->remount(row.comes == MountedElsewhere ? "stick1" : QString()));
                at.folder = at.stick->path() + "/Kartei";
                folder = at.folder + (row.linked ? "/woanders" : "");
                if (!row.linked) start = at.folder + "/kivra.mdb";
            }
            // The start of the program after it.
            ScriptedAnswerer answers;
            EXPECT_EQ(comDBMCompactLeftover(start), "");
            EXPECT_EQ(leftovers(folder), QStringList());
            EXPECT_EQ(leftovers(QFileInfo(named).path()), QStringList());
            EXPECT_EQ(persons(start), kPersons);
            EXPECT_EQ(answers.texts(), QStringList());
            if (row.comes == MountedElsewhere) {
                // Back where it was for the next row of kills.
                ASSERT_TRUE(at.stick->remount("stick"));
                at.folder = at.stick->path() + "/Kartei";
            }
        }
        QFile::remove(dataFolder() + "/kivra.mdb");
    }
}

// A disk without room for the compacted copy: the words say what the copy needs and that the
// database is unchanged; nothing of the compaction is left.
TEST(WorkFolder, ARepairWithoutRoomSaysWhatItNeedsAndLeavesTheDatabaseAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "a small file system is mounted as root";
    const QString small = dataFolder() + "/klein";
    QDir().mkpath(small);
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", small}) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::shared_ptr<void> unmount(nullptr, [&small](void*) { QProcess::execute("umount", {small}); });
    const QString path = small + "/kivra.mdb";
    {
        // Nearly a megabyte of rows: the compacted copy cannot fit beside it.
        dao::Workspace ws;
        dao::DatabasePtr db = ws.CreateDatabase(path);
        makeTable(db, "PERSONEN", {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 200}}, {"KEY"});
        ws.BeginTrans();
        for (int i = 1; i <= 4000; ++i)
            db->Execute("INSERT INTO PERSONEN (KEY, NAME) VALUES (?, ?)",
                        {Variant::fromLong(i), QString(150, QChar('a' + i % 26))}, dao::dbFailOnError);
        ws.CommitTrans();
        db->Close();
    }
    ASSERT_GT(QFileInfo(path).size(), 600 * 1024);
    const QByteArray before = readFileBytes(path);
    ScriptedAnswerer answers;
    answers.answer(1);
    EXPECT_FALSE(comDBMCompactDatabase("Hauptdatenbank", path));
    ASSERT_EQ(answers.texts().size(), 1);
    const QString said = answers.texts().first();
    EXPECT_TRUE(said.startsWith("Die Datenbank '" + path +
                                "' kann nicht komprimiert werden: Auf dem Datenträger ist nicht genug Platz "
                                "frei. Die komprimierte Kopie braucht etwa so viel freien Platz, wie die "
                                "Datenbank groß ist (1 MB), frei sind nur "))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(" MB. Die Datenbank ist unverändert.")) << said.toStdString();
    EXPECT_EQ(answers.seen().first().icon, QMessageBox::Warning);
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(leftovers(small), QStringList());
    EXPECT_FALSE(QFileInfo::exists(compactCopyPath(path)));
}

// A share or FUSE mount that shows the user's new folders as another account's: no work folder
// is made there, the one tried is named with the owner it showed, and no folder is left behind,
// however often it is tried.
TEST(WorkFolder, WhereNewFoldersShowAnotherOwnerNoneIsMadeAndNoneIsLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount is made as root";
    const QString under = dataFolder() + "/darunter", at = dataFolder() + "/geteilt";
    QDir().mkpath(under);
    QDir().mkpath(at);
    if (QProcess::execute("bindfs", {"--force-user=1001", under, at}) != 0)
        GTEST_SKIP() << "bindfs cannot mount here";
    const std::shared_ptr<void> unmount(nullptr, [&at](void*) { QProcess::execute("umount", {at}); });
    const int parentFd = ::open(QFile::encodeName(at).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(parentFd, 0);
    for (int run = 0; run < 3; ++run) {
        OwnWorkFolder folder;
        errno = 0;
        EXPECT_FALSE(folder.make(parentFd, ".komprimiert_kivra.mdb-"));
        EXPECT_EQ(errno, EPERM);
        EXPECT_TRUE(folder.refusedName().startsWith(".komprimiert_kivra.mdb-"));
        EXPECT_EQ(folder.foreignOwner(), 1001u);
        EXPECT_EQ(leftovers(under), QStringList());
    }
    ::close(parentFd);
}

// An empty folder under the work folder's name is swept only when it is the user's own: another
// account's, a link to an empty folder of the user's and a pipe stay, never waited on.
TEST(WorkFolder, AnEmptyFolderUnderItsNameIsSweptOnlyWhenItIsTheUsersOwn) {
    const QString parent = dataFolder();
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(parentFd, 0);
    const std::shared_ptr<void> closing(nullptr, [parentFd](void*) { ::close(parentFd); });
    const QByteArray prefix = ".komprimiert_kivra.mdb-";
    const QString at = parent + "/" + QFile::decodeName(prefix) + "abc123";
    const QString empty = parent + "/leer";
    const struct {
        const char* what;
        std::function<bool()> plant; // false: cannot be planted here
        bool stays;
    } cases[] = {
        {"the user's own, as a kill leaves it",
         [&] { return ::mkdir(QFile::encodeName(at).constData(), 0700) == 0; }, false},
        {"the user's own that others may enter",
         [&] { return QDir().mkdir(at) && ::chmod(QFile::encodeName(at).constData(), 0755) == 0; }, true},
        {"another account's",
         [&] {
             return ::geteuid() == 0 && QDir().mkdir(at) &&
                    ::lchown(QFile::encodeName(at).constData(), 1001, 1001) == 0;
         },
         true},
        {"a link to an empty folder of the user's",
         [&] { return QDir().mkdir(empty) && QFile::link(empty, at); }, true},
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.plant()) {
            std::printf("skipped '%s': another account's folder is made as root\n", c.what);
            continue;
        }
        struct stat planted {};
        ASSERT_EQ(::lstat(QFile::encodeName(at).constData(), &planted), 0);
        removeOwnWorkFolders(parentFd, prefix.constData(), [](int, const char*) { return true; });
        struct stat after {};
        const bool there = ::lstat(QFile::encodeName(at).constData(), &after) == 0;
        EXPECT_EQ(there, c.stays);
        if (there) {
            EXPECT_EQ(after.st_ino, planted.st_ino);
        }
        if (QFileInfo(at).isDir() && !QFileInfo(at).isSymLink())
            QDir().rmdir(at);
        else
            ::unlink(QFile::encodeName(at).constData());
        if (QFileInfo::exists(empty)) {
            EXPECT_TRUE(QDir().rmdir(empty));
        }
    }
}

// A work folder a running program holds is not swept by another start meanwhile (the program's
// compaction would lose its files under it); once the program is gone, the folder goes.
TEST(WorkFolder, AFolderInUseIsLeftToItsProgramAndSweptOnceItIsGone) {
    const int parentFd = ::open(QFile::encodeName(dataFolder()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(parentFd, 0);
    const QByteArray prefix = ".komprimiert_kivra.mdb-";
    QString at;
    {
        OwnWorkFolder running;
        ASSERT_TRUE(running.make(parentFd, prefix.constData()));
        at = dataFolder() + "/" + QFile::decodeName(running.name());
        writeFileBytes(at + "/kivra.mdb", "Seiten");
        removeOwnWorkFolders(parentFd, prefix.constData(), [](int, const char*) { return true; });
        EXPECT_EQ(readFileBytes(at + "/kivra.mdb"), "Seiten");
    }
    removeOwnWorkFolders(parentFd, prefix.constData(), [](int, const char*) { return true; });
    EXPECT_FALSE(QFileInfo::exists(at));
    ::close(parentFd);
}

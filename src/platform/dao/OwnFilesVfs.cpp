#include "platform/dao/OwnFilesVfs.h"

#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra::dao {

namespace {

constexpr const char* kVfsName = "kivra-eigene";

sqlite3_vfs g_vfs{};
sqlite3_vfs* g_base = nullptr;
// As the base layer calls it.
using OpenCall = int (*)(const char*, int, int);
OpenCall g_systemOpen = nullptr;

// Set while the layer opens a journal or log: the system's open below then checks what it got.
thread_local bool t_checking = false;
thread_local QByteArray t_refused;
// Set while a compaction writes: its target is checked like a journal.
thread_local bool t_ownTargets = false;
// Set while the engine opens a database it may make anew (a new database, a compaction's result).
thread_local bool t_newDatabase = false;

std::function<void(const char*)> g_checkedOpenStep;
// The folder the engine's files below t_folderPath are opened through (FolderByDescriptor).
thread_local int t_folderFd = -1;
thread_local QByteArray t_folderPath;

// The name below the folder of FolderByDescriptor that path names, or nullptr.
const char* belowFolder(const char* path) {
    if (t_folderFd < 0) return nullptr;
    const qsizetype n = t_folderPath.size();
    if (std::strncmp(path, t_folderPath.constData(), static_cast<size_t>(n)) != 0) return nullptr;
    if (path[n] == '\0') return ".";
    if (path[n] != '/' || path[n + 1] == '\0' || std::strchr(path + n + 1, '/')) return nullptr;
    return path + n + 1;
}

bool endsWith(const char* name, const char* ending) {
    const size_t n = std::strlen(name), e = std::strlen(ending);
    return n > e && std::memcmp(name + n - e, ending, e) == 0;
}

// The database whose journal, write-ahead log or index path names, or "" for any other name.
QByteArray companionsDatabase(const char* path) {
    for (const char* ending : kCompanionEndings)
        if (endsWith(path, ending))
            return QByteArray(path, qsizetype(std::strlen(path) - std::strlen(ending)));
    return QByteArray();
}

// Gives fd the rights of the database (the user's own regular file, reached without a link); the
// rights of a plain create with the owner's alone otherwise.
void giveDatabasesRights(int fd, const QByteArray& database) {
    const char* below = belowFolder(database.constData());
    const int db = below ? ::openat(t_folderFd, below, O_PATH | O_NOFOLLOW | O_CLOEXEC)
                         : ::open(database.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (db >= 0 && ::fstat(db, &st) == 0 && S_ISREG(st.st_mode) && showsOwnedByUser(db, st))
        giveRights(fd, rightsOf(db));
    else
        ::fchmod(fd, 0600);
    if (db >= 0) ::close(db);
}

// Gives fd, a database the engine just made, the rights every new file of the user's gets in its
// folder: the umask's (the engine's own 0644 would keep the family from writing where the umask
// lets it), the folder's group where it is setgid, its default access list where it has one.
void giveNewDatabasesRights(int fd, const char* path) {
    if (t_folderFd >= 0 && belowFolder(path)) {
        giveRights(fd, newFileRightsAt(t_folderFd));
        return;
    }
    const char* slash = std::strrchr(path, '/');
    const QByteArray folder = !slash          ? QByteArray(".")
                              : slash == path ? QByteArray("/")
                                              : QByteArray(path, slash - path);
    giveRights(fd, newFileRights(folder));
}

// The engine opens every file through here. The index of a write-ahead log is opened inside a
// read, not through the layer's own open, and is known by its name.
int openChecked(const char* path, int flags, int mode) {
    const bool check = t_checking || endsWith(path, "-shm");
    if (check && g_checkedOpenStep) g_checkedOpenStep(path);
    // Never waiting on what stands at the name: a pipe another account keeps making and removing
    // there between the look before and this open would hold the program in the open for good.
    // Never through a link either: a link at the name leads wherever its maker chose.
    const int given = (check ? flags | O_NOFOLLOW : flags) | O_NONBLOCK;
    const char* below = belowFolder(path);
    const auto systemOpen = [&](int how, int rights) {
        return below ? ::openat(t_folderFd, below, how | O_NOFOLLOW, rights)
                     : g_systemOpen(path, how, rights);
    };
    int fd = -1;
    // Set when this very open made the file: it is the program's own whatever owner the file
    // system shows it with (a stick mounted without uid= shows root's).
    bool made = false;
    // A journal, log or index the engine makes holds the database's pages: it is made with no
    // rights for anybody and given the database's own (its access list too) before the engine
    // writes a byte, not the folder's default list, which may let in whom the user shut out of
    // the database.
    const QByteArray database = check && (flags & O_CREAT) ? companionsDatabase(path) : QByteArray();
    if (!database.isEmpty()) {
        fd = systemOpen(given & ~(O_CREAT | O_EXCL), mode);
        if (fd < 0 && errno == ENOENT) {
            fd = systemOpen(given | O_EXCL, 0);
            made = fd >= 0;
            if (made)
                giveDatabasesRights(fd, database);
            else if (errno == EEXIST && !(flags & O_EXCL))
                fd = systemOpen(given, mode);
        }
    } else if (t_newDatabase && (flags & O_CREAT)) {
        // Made here, with no rights for anybody until it has its own: only a file made by this
        // open gets them, a database found at the name keeps what it has.
        fd = systemOpen(given & ~(O_CREAT | O_EXCL), mode);
        if (fd < 0 && errno == ENOENT) {
            fd = systemOpen(given | O_EXCL, 0600);
            if (fd >= 0)
                giveNewDatabasesRights(fd, path);
            else if (errno == EEXIST && !(flags & O_EXCL))
                fd = systemOpen(given, mode);
        }
    } else {
        fd = systemOpen(given, mode);
    }
    if (fd < 0) {
        if (check && errno == ELOOP) t_refused = QByteArray(path);
        return fd;
    }
    struct stat st {};
    const bool judged = ::fstat(fd, &st) == 0;
    // No database, journal or folder of the engine is a pipe or a socket, whoever made it.
    const bool fits = judged && (check ? (made ? S_ISREG(st.st_mode) : isOwnSingleFile(fd, st))
                                       : !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode));
    if (!fits) {
        ::close(fd);
        if (check) t_refused = QByteArray(path);
        errno = EACCES;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    const bool checked = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL)) ||
                         (t_ownTargets && (flags & SQLITE_OPEN_MAIN_DB));
    if (checked && name) {
        // Seen before the open too, for a base layer whose system calls cannot be replaced.
        bool absent = false;
        if (!isOwnSingleFileAt(QByteArray(name), &absent) && !absent) {
            t_refused = QByteArray(name);
            return SQLITE_CANTOPEN;
        }
    }
    const bool was = t_checking;
    const bool wasNew = t_newDatabase;
    t_checking = checked;
    t_newDatabase = (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_CREATE);
    const int rc = g_base->xOpen(g_base, name, file, flags, outFlags);
    t_checking = was;
    t_newDatabase = wasNew;
    return rc;
}

void registerVfs() {
    sqlite3_initialize();
    sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
    if (!base) return;
    g_base = base;
    g_vfs = *base;
    g_vfs.zName = kVfsName;
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = openFile;
    // The system call the base layer opens through; its index files have no open of their own.
    if (base->iVersion >= 3 && base->xGetSystemCall && base->xSetSystemCall) {
        g_systemOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
        if (g_systemOpen)
            base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openChecked));
    }
    sqlite3_vfs_register(&g_vfs, 1);
}

} // namespace

const char* ownFilesVfs() {
    static std::once_flag once;
    std::call_once(once, registerVfs);
    return kVfsName;
}

OwnTargetsOnly::OwnTargetsOnly() : m_was(t_ownTargets) {
    t_ownTargets = true;
}

OwnTargetsOnly::~OwnTargetsOnly() {
    t_ownTargets = m_was;
}

FolderByDescriptor::FolderByDescriptor(int dir, const QString& path)
    : m_dir(t_folderFd), m_path(t_folderPath) {
    t_folderFd = dir;
    t_folderPath = QFile::encodeName(path);
}

FolderByDescriptor::~FolderByDescriptor() {
    t_folderFd = m_dir;
    t_folderPath = m_path;
}

void setCheckedOpenStep(std::function<void(const char* name)> step) {
    g_checkedOpenStep = std::move(step);
}

QString takeRefusedBesideFile() {
    const QString name = QFile::decodeName(t_refused);
    t_refused.clear();
    return name;
}

QString foreignBesideText(const QString& name) {
    QString text = QStringLiteral("Neben ihr liegt '%1', das keine Datei des Benutzers ist.").arg(name);
    // Whose it is, where the file system keeps owners (a stick shows every file as its mount's
    // account, and the user's folder trust has answered for it). Never advice to take it away: a
    // journal or log may hold changes that belong in the database, and only its owner's program
    // puts them there.
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool another = fd >= 0 && ::fstat(fd, &st) == 0 && !showsOwnedByUser(fd, st);
    if (fd >= 0) ::close(fd);
    if (!another) return text;
    const QString owner = accountWords(st.st_uid);
    text += QStringLiteral(" Sie gehört %1.").arg(owner);
    if (!companionsDatabase(path.constData()).isEmpty())
        text += QStringLiteral(" Sie kann Änderungen enthalten, die noch in die Datenbank gehören: Wird die "
                               "Datenbank einmal unter diesem Konto mit diesem Programm geöffnet, werden sie "
                               "übernommen.");
    return text;
}

} // namespace kivra::dao

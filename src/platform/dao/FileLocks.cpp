// Who holds a lock on a database file, and whether opening it undid a change cut short: asked of
// the kernel for that one file.

#include "platform/dao/FileLocks.h"
#include "platform/dao/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kivra::dao {

namespace {

// The engine's lock bytes (its pending byte, then the reserved byte a writer holds).
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptors this process has open on the file, but skip.
std::vector<int> ownDescriptorsOf(const struct stat& file, int skip = -1) {
    std::vector<int> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return found;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own || fd == skip) continue;
        struct stat st {};
        if (::fstat(int(fd), &st) == 0 && sameFile(st, file)) found.push_back(int(fd));
    }
    ::closedir(dir);
    return found;
}

// A descriptor of the file to ask about its locks. Closing any descriptor of a file ends every
// lock this process holds on it, the engine's among them: one the process has open already is
// borrowed, and one opened here is kept open when another appeared meanwhile.
class LockProbe {
public:
    explicit LockProbe(const QString& path) {
        if (::stat(QFile::encodeName(path).constData(), &m_file) != 0 || !S_ISREG(m_file.st_mode)) return;
        for (const int fd : ownDescriptorsOf(m_file)) {
            struct flock probe {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            // A descriptor made for its path alone takes no lock question.
            if (::fcntl(fd, F_GETLK, &probe) == 0) {
                m_fd = fd;
                return;
            }
        }
        const QString real = QFileInfo(path).canonicalFilePath();
        if (real.isEmpty()) return;
        const int fd = ::open(QFile::encodeName(real).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !sameFile(st, m_file)) {
            ::close(fd);
            return;
        }
        m_fd = fd;
        m_owned = true;
    }
    ~LockProbe() {
        if (m_owned && ownDescriptorsOf(m_file, m_fd).empty()) ::close(m_fd);
    }
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;

    bool valid() const { return m_fd >= 0; }

    // The process holding a lock on [start, start + length) (0: to the end) that a lock of type
    // would meet: 0 for none, -1 for one whose process the system does not tell, -2 for one on a
    // file another computer serves. Other processes only, or this one's too (the engine's locks of
    // another connection of this program).
    pid_t holder(short type, off_t start, off_t length, bool thisProcessToo) const {
        struct flock probe {};
        probe.l_type = type;
        probe.l_whence = SEEK_SET;
        probe.l_start = start;
        probe.l_len = length;
        if (::fcntl(m_fd, thisProcessToo ? F_OFD_GETLK : F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
            return 0;
        if (onNetworkFileSystem()) return -2;
        return probe.l_pid > 0 ? probe.l_pid : -1;
    }

private:
    // A file served by another computer hears of locks taken there, with process numbers of that
    // computer: they name nothing here.
    bool onNetworkFileSystem() const {
        struct statfs fs {};
        if (::fstatfs(m_fd, &fs) != 0) return true;
        switch (quint32(fs.f_type)) {
        case 0x6969:     // NFS
        case 0x517B:     // SMB
        case 0xFF534D42: // CIFS
        case 0xFE534D42: // SMB2
        case 0x01021997: // 9P
        case 0x5346414F: // AFS
        case 0x6B414653: // kAFS
        case 0x73757245: // Coda
        case 0x00C36400: // Ceph
        case 0x564C:     // NCP
        case 0x0BD00BD0: // Lustre
            return true;
        default:
            return false;
        }
    }

    struct stat m_file {};
    int m_fd = -1;
    bool m_owned = false;
};

// A process's program and account as the system names them, in words the messages put after
// "durch". Whatever the process is called goes in once, as it is: no part of it is read as a
// placeholder.
QString describeProcess(pid_t pid) {
    if (pid == -2)
        return QStringLiteral("ein anderes Programm, möglicherweise auf einem anderen Arbeitsplatz");
    if (pid <= 0) return QStringLiteral("ein anderes Programm");
    const QString number = QString::number(pid);
    QString name;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(number));
    if (comm.open(QIODevice::ReadOnly)) name = QString::fromLocal8Bit(comm.read(64)).trimmed();
    // The name is the other program's to choose: what cannot be shown in a line is not shown.
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
    QString account;
    struct stat st {};
    if (::stat(QFile::encodeName(QStringLiteral("/proc/") + number).constData(), &st) == 0) {
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_name)
            account = QString::fromLocal8Bit(found->pw_name);
        else
            account = QString::number(st.st_uid);
    }
    if (!name.isEmpty() && !account.isEmpty())
        return QStringLiteral("das Programm '%1' des Benutzers '%2' (Prozess %3)").arg(name, account, number);
    if (!name.isEmpty()) return QStringLiteral("das Programm '%1' (Prozess %2)").arg(name, number);
    if (!account.isEmpty()) return QStringLiteral("den Prozess %1 des Benutzers '%2'").arg(number, account);
    return QStringLiteral("den Prozess %1").arg(number);
}

// Whether a rollback journal belongs to a transaction that began and never ended. The engine
// writes the header with its magic, or with the magic left zero until its first sync but the
// page size filled in; the end of a transaction deletes the journal, empties it or zeroes the
// whole header (the last kept by another tool's "persist" mode, which is no change left over).
bool journalOfUnfinishedChange(const QString& journal) {
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    const int fd = ::open(QFile::encodeName(journal).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[28] = {};
    struct stat st {};
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    ::close(fd);
    if (!read) return false;
    const bool magicWritten = std::equal(std::begin(magic), std::end(magic), std::begin(head));
    const bool pageSizeWritten = head[24] != 0 || head[25] != 0 || head[26] != 0 || head[27] != 0;
    return magicWritten || pageSizeWritten;
}

// The journal lies beside the file the engine opened: the real one, where a link leads to it.
QString journalOf(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    return (real.isEmpty() ? path : real) + QStringLiteral("-journal");
}

QMutex undoneMutex;
QStringList undone;

} // namespace

QString lockHolder(const QString& path) {
    const LockProbe probe(path);
    if (!probe.valid()) return QString();
    // A writer first (it is what keeps a change out), then any other process, then this one.
    pid_t pid = probe.holder(F_RDLCK, 0, 0, false);
    if (pid == 0) pid = probe.holder(F_WRLCK, 0, 0, false);
    if (pid == 0) pid = probe.holder(F_WRLCK, 0, 0, true);
    return pid == 0 ? QString() : describeProcess(pid);
}

bool unfinishedJournalBeside(const QString& path) {
    if (!journalOfUnfinishedChange(journalOf(path))) return false;
    // While a writer holds its reserved byte the journal is its live one, not one left behind.
    const LockProbe probe(path);
    return probe.valid() && probe.holder(F_RDLCK, kReservedByte, 1, true) == 0;
}

bool journalSettled(const QString& path) {
    return !journalOfUnfinishedChange(journalOf(path));
}

void noteUndoneChange(const QString& path) {
    const QMutexLocker lock(&undoneMutex);
    if (!undone.contains(path)) undone.append(path);
}

QStringList takeUndoneChanges() {
    const QMutexLocker lock(&undoneMutex);
    return std::exchange(undone, QStringList());
}

} // namespace kivra::dao

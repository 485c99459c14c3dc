#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kivra::zip {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString libzipReason(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Calls the progress only when the percent changed.
struct ProgressState {
    const Progress* progress = nullptr;
    int last = -1;
    void report(int percent) {
        percent = std::clamp(percent, 0, 100);
        if (!progress || !*progress || percent == last) return;
        last = percent;
        (*progress)(percent);
    }
};

void onLibzipProgress(zip_t*, double done, void* state) {
    static_cast<ProgressState*>(state)->report(static_cast<int>(done * 100.0));
}

// What a walk leaves out, by device and inode, so another spelling of a path cannot slip past.
// A file is looked at only when its name is one of theirs: a folder of thousands of files is not
// asked for each one again.
struct SkipSet {
    std::vector<std::pair<dev_t, ino_t>> ids;
    QSet<QString> fileNames;
    bool holdsFile(const QFileInfo& info) const {
        return fileNames.contains(info.fileName()) && holds(info.absoluteFilePath());
    }
    bool holds(const QString& path) const {
        if (ids.empty()) return false;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
        for (const auto& [dev, ino] : ids)
            if (dev == st.st_dev && ino == st.st_ino) return true;
        return false;
    }
};

bool ownLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode) &&
           st.st_uid == ::geteuid();
}

void collectInto(const QString& folder, const QString& prefix, bool recurse,
                 const std::function<bool(const QString&)>& accept, const SkipSet& skip,
                 QList<FileEntry>& files) {
    QDir dir(folder);
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    QList<QFileInfo> folders;
    for (const QFileInfo& info : infos) {
        if (info.isSymLink() && info.isDir()) continue;
        // A link to a file is packed as the file it names (the database may be one), but only
        // the user's own: one that another account put into a shared folder would pack a file
        // of the user's from anywhere into an archive that account may read.
        if (info.isSymLink() && !ownLink(info.absoluteFilePath())) continue;
        if (info.isDir()) {
            if (recurse && !skip.holds(info.absoluteFilePath())) folders.append(info);
            continue;
        }
        if (!info.isFile()) continue; // devices, sockets, dangling links
        if (accept && !accept(info.fileName())) continue;
        if (skip.holdsFile(info)) continue;
        files.append({info.absoluteFilePath(), prefix + info.fileName()});
    }
    for (const QFileInfo& sub : folders)
        collectInto(sub.absoluteFilePath(), prefix + sub.fileName() + QLatin1Char('/'), recurse, accept, skip,
                    files);
}

bool isDriveName(const QString& name) {
    return name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter() && name[0].unicode() < 128;
}

// The folders and the file name of an entry, or false when it would leave the target.
bool splitEntryName(const QString& raw, QStringList& parts) {
    QString name = raw;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || isDriveName(name)) return false;
    parts.clear();
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return false;
        parts.append(part);
    }
    return true;
}

bool isLinkEntry(zip_t* za, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

} // namespace

// The mask the user's new files get. Read from the kernel's record, since asking umask() for it
// sets it, for a moment, for every thread.
unsigned userFileMask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return static_cast<mode_t>(mask & 0777);
        }
    }
    return 022;
}

namespace {

// A restored file is never more open than its entry says (a private file stays private), nor
// than the user's new files are; an entry without rights of its own gets the user's usual mode.
mode_t fileModeOf(zip_t* za, zip_uint64_t index, mode_t mask) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    mode_t mode = 0666;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0777) != 0)
        mode = (attributes >> 16) & 0777;
    return mode & ~mask;
}

// A descriptor closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The folder below top (named root) that folders names, walked (and with create made) one name
// at a time without following a link: a folder swapped for a link on the way stops the walk
// rather than lead the entry outside the target. -1 (errno kept) with detail naming the place.
int openFolders(int top, const QByteArray& root, const QStringList& folders, bool create, QString& detail) {
    int dir = ::fcntl(top, F_DUPFD_CLOEXEC, 0);
    QByteArray path = root;
    for (const QString& folder : folders) {
        if (dir < 0) break;
        const QByteArray part = QFile::encodeName(folder);
        path += '/' + part;
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(dir, part.constData(), flags);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(dir, part.constData(), 0777) == 0 || errno == EEXIST)
                next = ::openat(dir, part.constData(), flags);
            else
                detail = QFile::decodeName(path) + QStringLiteral(": ") + systemReason(errno);
        }
        const int error = errno;
        ::close(dir);
        dir = next;
        errno = error;
    }
    if (dir < 0 && detail.isEmpty()) detail = QFile::decodeName(path);
    return dir;
}

// A new hidden ".NAME.kivzip-XXXXXX" beside name in dir, only the user's to read; its name in
// dir in temporary.
int temporaryAt(int dir, const QByteArray& name, QByteArray* temporary) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = '.' + name + ".kivzip-";
        for (int i = 0; i < 6; ++i)
            candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd =
            ::openat(dir, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *temporary = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void keepHeapTop() {
    static const bool once = [] { return ::mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024) == 1; }();
    (void)once;
}

} // namespace

qint64 freeSpace(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return -1;
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

qint64 unpackedSize(const QString& archive) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za) return -1;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += static_cast<qint64>(st.size);
    }
    zip_discard(za);
    return total;
}

namespace {

quint64 littleEndian(const uchar* p, int bytes) {
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

bool readAt(int fd, quint64 offset, void* into, size_t size) {
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += static_cast<quint64>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Where each entry's local header starts and its compressed data ends, read from the central
// directory as a reader finds them; false when the directory cannot be read.
struct EntrySpan {
    quint64 begin = 0;
    quint64 end = 0;
    QString name;
};

enum class Directory { Unreadable, Read, Miscounted };

// The spans of the directory at directoryOffset, directorySize bytes long, walked to its end:
// a reader takes every entry there, whatever count the end record gives (a count of 16 bits
// wraps round beyond 65,535), so a directory holding another number than count is Miscounted
// (walked then tells how many it holds).
Directory directorySpans(int fd, quint64 size, quint64 count, quint64 directorySize, quint64 directoryOffset,
                         std::vector<EntrySpan>& spans, quint64* walked = nullptr) {
    spans.clear();
    if (directoryOffset > size || directorySize > size - directoryOffset) return Directory::Unreadable;
    if (count > directorySize / 46) return Directory::Unreadable;
    std::vector<uchar> directory(static_cast<size_t>(directorySize));
    if (directorySize > 0 && !readAt(fd, directoryOffset, directory.data(), directory.size()))
        return Directory::Unreadable;
    size_t pos = 0;
    quint64 i = 0;
    for (; pos + 46 <= directory.size() && littleEndian(&directory[pos], 4) == 0x02014b50; ++i) {
        const uchar* h = &directory[pos];
        quint64 compressed = littleEndian(h + 20, 4);
        quint64 uncompressed = littleEndian(h + 24, 4);
        quint64 offset = littleEndian(h + 42, 4);
        const size_t nameLength = littleEndian(h + 28, 2);
        const size_t extraLength = littleEndian(h + 30, 2);
        const size_t commentLength = littleEndian(h + 32, 2);
        if (pos + 46 + nameLength + extraLength + commentLength > directory.size())
            return Directory::Unreadable;
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(h + 46), static_cast<qsizetype>(nameLength));
        // The 64-bit values stand in the extra field in this order, each only where its short
        // field is full.
        const uchar* extra = h + 46 + nameLength;
        for (size_t e = 0; e + 4 <= extraLength;) {
            const quint64 id = littleEndian(extra + e, 2);
            const size_t length = littleEndian(extra + e + 2, 2);
            if (e + 4 + length > extraLength) break;
            if (id == 0x0001) {
                const uchar* v = extra + e + 4;
                size_t left = length;
                for (quint64* field : {&uncompressed, &compressed, &offset}) {
                    if (*field != 0xffffffff) continue;
                    if (left < 8) break;
                    *field = littleEndian(v, 8);
                    v += 8;
                    left -= 8;
                }
            }
            e += 4 + length;
        }
        // The local header's own name and extra lengths decide where the data begins.
        uchar local[30];
        quint64 header = 30;
        if (offset <= size && readAt(fd, offset, local, sizeof local) && littleEndian(local, 4) == 0x04034b50)
            header += littleEndian(local + 26, 2) + littleEndian(local + 28, 2);
        // A size that runs past the largest offset ends there rather than wrapping round to
        // before its start.
        const quint64 max = std::numeric_limits<quint64>::max();
        const quint64 end =
            offset > max - header || compressed > max - offset - header ? max : offset + header + compressed;
        spans.push_back({offset, end, name});
        pos += 46 + nameLength + extraLength + commentLength;
    }
    if (walked) *walked = i;
    if (i < count) return Directory::Unreadable;
    return i == count ? Directory::Read : Directory::Miscounted;
}

// Whether two spans share bytes; detail names the first two that do.
bool spansOverlap(std::vector<EntrySpan>& spans, QString* detail) {
    std::stable_sort(spans.begin(), spans.end(),
                     [](const EntrySpan& a, const EntrySpan& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].begin >= spans[i - 1].end) continue;
        if (detail)
            *detail = QStringLiteral("'") + spans[i - 1].name + QStringLiteral("', '") + spans[i].name +
                      QLatin1Char('\'');
        return true;
    }
    return false;
}

// Whether any directory a reader may take from the archive has entries that share bytes. A
// reader may take any end record in the last 64 KiB (one may stand in another's comment), and
// the 64-bit record wherever its locator stands before the end record, whatever the short one
// says: each of them is looked at, not only the last. So many that they would make the check
// itself read the archive over and over count as a refusal, and so does a directory that holds
// another number of entries than its end record gives. reason then says why, in a sentence.
bool anyDirectoryOverlaps(int fd, QString* detail, QString* reason = nullptr) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 22) return false;
    const auto size = static_cast<quint64>(st.st_size);
    // The end record lies within the last 64 KiB and 22 bytes (its comment is at most 64 KiB).
    const quint64 tailSize = std::min<quint64>(size, 65535 + 22);
    std::vector<uchar> tail(tailSize);
    if (!readAt(fd, size - tailSize, tail.data(), tailSize)) return false;
    constexpr int kMostDirectories = 16;
    int directories = 0;
    std::vector<EntrySpan> spans;
    auto check = [&](quint64 count, quint64 directorySize, quint64 directoryOffset) {
        if (directoryOffset > size || directorySize > size - directoryOffset || count > directorySize / 46)
            return false;
        const auto overlapping = [&](const QString& names) {
            if (detail) *detail = names;
            if (reason)
                *reason = QStringLiteral("Seine Einträge überlappen sich (") + names + QLatin1Char(')');
            return true;
        };
        if (++directories > kMostDirectories) return overlapping(QStringLiteral("zu viele Verzeichnisse"));
        quint64 walked = 0;
        switch (directorySpans(fd, size, count, directorySize, directoryOffset, spans, &walked)) {
        case Directory::Unreadable:
            return false;
        case Directory::Miscounted:
            if (detail) *detail = QString::number(walked);
            if (reason)
                *reason = QStringLiteral("Sein Verzeichnis hält ") + QString::number(walked) +
                          QStringLiteral(" Einträge, sein Ende nennt ") + QString::number(count);
            return true;
        case Directory::Read:
            break;
        }
        QString names;
        return spansOverlap(spans, &names) && overlapping(names);
    };
    for (qint64 at = static_cast<qint64>(tailSize) - 22; at >= 0; --at) {
        if (littleEndian(&tail[static_cast<size_t>(at)], 4) != 0x06054b50) continue;
        const uchar* end = &tail[static_cast<size_t>(at)];
        const quint64 endOffset = size - tailSize + static_cast<quint64>(at);
        const quint64 count = littleEndian(end + 10, 2);
        const quint64 directorySize = littleEndian(end + 12, 4);
        const quint64 directoryOffset = littleEndian(end + 16, 4);
        uchar locator[20];
        const bool located = endOffset >= 20 && readAt(fd, endOffset - 20, locator, sizeof locator) &&
                             littleEndian(locator, 4) == 0x07064b50;
        // Full short fields only say "see the 64-bit record"; read as sizes they would be 4 GiB.
        const bool full = count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff;
        if (!(located && full) && check(count, directorySize, directoryOffset)) return true;
        uchar end64[56];
        if (located &&
            littleEndian(locator + 8, 8) <= static_cast<quint64>(std::numeric_limits<off_t>::max()) &&
            readAt(fd, littleEndian(locator + 8, 8), end64, sizeof end64) &&
            littleEndian(end64, 4) == 0x06064b50 &&
            check(littleEndian(end64 + 32, 8), littleEndian(end64 + 40, 8), littleEndian(end64 + 48, 8)))
            return true;
    }
    return false;
}

} // namespace

bool entriesOverlap(const QString& archive, QString* detail) {
    const int fd = ::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool overlap = anyDirectoryOverlaps(fd, detail);
    ::close(fd);
    return overlap;
}

bool collectFiles(const QString& folder, bool recurse, const std::function<bool(const QString&)>& accept,
                  const QStringList& skip, QList<FileEntry>& files, QString* error) {
    const QFileInfo info(folder);
    if (!info.isDir() || !QDir(folder).isReadable()) {
        if (error)
            *error = QStringLiteral("Der Ordner '") + folder + QStringLiteral("' kann nicht gelesen werden.");
        return false;
    }
    SkipSet skipped;
    for (const QString& path : skip) {
        struct stat st {};
        if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
            skipped.ids.emplace_back(st.st_dev, st.st_ino);
            const QFileInfo named(path);
            skipped.fileNames.insert(named.fileName());
            skipped.fileNames.insert(QFileInfo(named.canonicalFilePath()).fileName());
        }
    }
    collectInto(info.absoluteFilePath(), QString(), recurse, accept, skipped, files);
    return true;
}

int openListedFile(const QString& folder, const QString& relative, struct stat* opened) {
    QList<QByteArray> parts;
    for (const QByteArray& part : QFile::encodeName(relative).split('/'))
        if (!part.isEmpty() && part != ".") parts.append(part);
    if (parts.isEmpty() || parts.contains("..")) {
        errno = EINVAL;
        return -1;
    }
    int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeKeepingErrno = [](int fd) {
        const int error = errno;
        ::close(fd);
        errno = error;
    };
    for (qsizetype i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        const int next =
            ::openat(dir, parts.at(i).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        closeKeepingErrno(dir);
        dir = next;
    }
    if (dir < 0) return -1;
    const char* name = parts.last().constData();
    int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) {
        // Followed from the link's own inode, proved the user's, so that a link swapped in after
        // the check is never the one followed.
        const int link = ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        char target[PATH_MAX];
        ssize_t length = -1;
        if (link >= 0 && ::fstat(link, &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == ::geteuid())
            length = ::readlinkat(link, "", target, sizeof target - 1);
        if (link >= 0) closeKeepingErrno(link);
        if (length > 0) {
            target[length] = '\0';
            fd = ::openat(dir, target, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } else {
            errno = ELOOP;
        }
    }
    closeKeepingErrno(dir);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (opened) *opened = st;
    return fd;
}

namespace {

// The first file that could not be packed, and why; libzip itself says no more than that one
// failed.
struct PackFailure {
    QString path;
    QString reason;
    void note(const QString& file, const QString& why) {
        if (path.isEmpty()) {
            path = file;
            reason = why;
        }
    }
};

// One file to pack, read through a descriptor opened only when libzip reads it (a folder of
// thousands of files would otherwise hold thousands of descriptors) and by a walk that follows
// no link but the user's own: a name swapped for a link after the listing packs nothing it
// leads to. A file whose opens find two different files is refused.
struct FileSource {
    QString folder;
    QString relative;
    QString path;
    PackFailure* failure = nullptr;
    int fd = -1;
    bool seen = false;
    struct stat st {};
    zip_error_t error{};

    bool open() {
        struct stat now {};
        const int opened = openListedFile(folder, relative, &now);
        if (opened < 0) {
            const int why = errno;
            failure->note(path, why == ELOOP ? QStringLiteral("eine Verknüpfung eines anderen Kontos")
                                             : systemReason(why));
            zip_error_set(&error, ZIP_ER_OPEN, why);
            return false;
        }
        if (seen && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
            ::close(opened);
            failure->note(path, QStringLiteral("sie wurde während der Sicherung ausgetauscht"));
            zip_error_set(&error, ZIP_ER_CHANGED, 0);
            return false;
        }
        fd = opened;
        st = now;
        seen = true;
        return true;
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // The file's facts, from the open descriptor, or from one opened for the question.
    bool facts() {
        if (fd >= 0 || seen) return true;
        if (!open()) return false;
        close();
        return true;
    }
};

zip_int64_t fileSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* s = static_cast<FileSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return s->fd >= 0 || s->open() ? 0 : -1;
    case ZIP_SOURCE_READ: {
        ssize_t n = 0;
        do
            n = ::read(s->fd, data, static_cast<size_t>(std::min<zip_uint64_t>(length, SSIZE_MAX)));
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            s->failure->note(s->path, systemReason(errno));
            zip_error_set(&s->error, ZIP_ER_READ, errno);
            return -1;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        s->close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* out = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s->error);
        if (!out || !s->facts()) return -1;
        zip_stat_init(out);
        out->size = static_cast<zip_uint64_t>(s->st.st_size);
        out->mtime = s->st.st_mtime;
        out->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto* out = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &s->error);
        if (!out || !s->facts()) return -1;
        out->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
        out->host_system = ZIP_OPSYS_UNIX;
        out->external_file_attributes = (static_cast<zip_uint32_t>(s->st.st_mode) & 0xffff) << 16;
        return sizeof(zip_file_attributes_t);
    }
    case ZIP_SOURCE_SEEK: {
        const off_t at = ::lseek(s->fd, 0, SEEK_CUR);
        const zip_int64_t to = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(at), static_cast<zip_uint64_t>(s->st.st_size), data, length, &s->error);
        if (to < 0) return -1;
        if (::lseek(s->fd, static_cast<off_t>(to), SEEK_SET) < 0) {
            zip_error_set(&s->error, ZIP_ER_SEEK, errno);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return ::lseek(s->fd, 0, SEEK_CUR);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        s->close();
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive being written: a file this program made itself (O_EXCL, the user's usual mode
// set on its descriptor) beside the archive's name, put at that name only when whole. Over a
// placeholder it is exchanged with the name in one step and kept there only when what it took
// the place of is still the placeholder first seen, the user's own empty file; libzip's own
// temporary took the rights of whatever stood at the name, another account's file too.
struct ArchiveTarget {
    int dir = -1;
    QByteArray name;
    QByteArray temporary;
    int fd = -1;
    bool placeholder = false;
    dev_t dev = 0;
    ino_t ino = 0;
    QString failure;
    zip_error_t error{};

    bool fail(int code, int system, const QString& why) {
        if (failure.isEmpty()) failure = why;
        zip_error_set(&error, code, system);
        return false;
    }
    bool begin() {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            // The shape of libzip's own temporaries, which the leftover sweep of backups knows.
            QByteArray candidate = name + '.';
            for (int i = 0; i < 6; ++i)
                candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
            fd = ::openat(dir, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
            if (fd >= 0)
                temporary = candidate;
            else if (errno != EEXIST)
                return fail(ZIP_ER_TMPOPEN, errno, systemReason(errno));
        }
        if (fd < 0) return fail(ZIP_ER_TMPOPEN, EEXIST, systemReason(EEXIST));
        ::fchmod(fd, 0666 & ~static_cast<mode_t>(userFileMask()));
        return true;
    }
    bool ownTemporary() const {
        struct stat held {};
        struct stat named {};
        return fd >= 0 && ::fstat(fd, &held) == 0 &&
               ::fstatat(dir, temporary.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }
    bool isPlaceholder(const char* at) const {
        struct stat st {};
        return ::fstatat(dir, at, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
               st.st_dev == dev && st.st_ino == ino;
    }
    bool commit() {
        if (::fsync(fd) != 0) return fail(ZIP_ER_WRITE, errno, systemReason(errno));
        if (!ownTemporary()) return fail(ZIP_ER_RENAME, 0, QStringLiteral("die Datei wurde ausgetauscht"));
        if (placeholder) {
            if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_EXCHANGE) != 0)
                return fail(ZIP_ER_RENAME, errno, systemReason(errno));
            if (!isPlaceholder(temporary.constData())) {
                // Put back what stands there now: the archive goes with the rollback.
                ::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_EXCHANGE);
                return fail(ZIP_ER_EXISTS, 0,
                            QStringLiteral("an seiner Stelle steht nicht mehr die leere Datei "
                                           "dieses Programms"));
            }
            ::unlinkat(dir, temporary.constData(), 0);
        } else if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_NOREPLACE) != 0) {
            return fail(ZIP_ER_RENAME, errno, systemReason(errno));
        }
        temporary.clear();
        ::fsync(dir);
        ::close(fd);
        fd = -1;
        return true;
    }
    void rollback() {
        if (!temporary.isEmpty() && ownTemporary()) ::unlinkat(dir, temporary.constData(), 0);
        temporary.clear();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

zip_int64_t archiveTarget(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* t = static_cast<ArchiveTarget*>(state);
    switch (command) {
    case ZIP_SOURCE_STAT:
        // A new archive: nothing to read.
        zip_error_set(&t->error, ZIP_ER_READ, ENOENT);
        return -1;
    case ZIP_SOURCE_BEGIN_WRITE:
        return t->begin() ? 0 : -1;
    case ZIP_SOURCE_WRITE:
        if (!writeAll(t->fd, static_cast<const char*>(data), static_cast<size_t>(length))) {
            t->fail(ZIP_ER_WRITE, errno, systemReason(errno));
            return -1;
        }
        return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
        struct stat st {};
        const off_t at = ::lseek(t->fd, 0, SEEK_CUR);
        if (::fstat(t->fd, &st) != 0) return -1;
        const zip_int64_t to = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(at), static_cast<zip_uint64_t>(st.st_size), data, length, &t->error);
        if (to < 0) return -1;
        if (::lseek(t->fd, static_cast<off_t>(to), SEEK_SET) < 0) {
            zip_error_set(&t->error, ZIP_ER_SEEK, errno);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return ::lseek(t->fd, 0, SEEK_CUR);
    case ZIP_SOURCE_COMMIT_WRITE:
        return t->commit() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        t->rollback();
        return 0;
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&t->error, data, length);
    case ZIP_SOURCE_FREE:
        t->rollback();
        if (t->dir >= 0) ::close(t->dir);
        zip_error_fini(&t->error);
        delete t;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&t->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

PackResult pack(const QString& archive, const QList<FileEntry>& files, int level, const Progress& progress,
                bool overPlaceholder) {
    PackResult result;
    if (files.isEmpty()) return result;
    const auto cannotCreate = [&](const QString& why) {
        result.error =
            QStringLiteral("Das Archiv '") + archive + QStringLiteral("' kann nicht angelegt werden: ") + why;
        return result;
    };
    // Each entry's compressor takes a few hundred kilobytes and gives them back; trimmed off the
    // heap every time, they came back as fresh pages to be faulted in and zeroed, which doubled
    // the time of a folder of small files. The heap keeps them while the archive is written.
    keepHeapTop();
    const QFileInfo where(archive);
    auto* target = new ArchiveTarget;
    zip_error_init(&target->error);
    target->name = QFile::encodeName(where.fileName());
    target->dir =
        ::open(QFile::encodeName(where.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    const bool named =
        target->dir >= 0 && ::fstatat(target->dir, target->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int lookError = errno;
    QString refusal;
    if (target->dir < 0)
        refusal = systemReason(lookError);
    else if (overPlaceholder && (!named || !S_ISREG(st.st_mode) || st.st_size != 0 ||
                                 st.st_uid != ::geteuid() || st.st_nlink != 1))
        refusal = libzipReason(ZIP_ER_EXISTS);
    else if (!overPlaceholder && named)
        refusal = libzipReason(ZIP_ER_EXISTS);
    target->placeholder = overPlaceholder;
    target->dev = st.st_dev;
    target->ino = st.st_ino;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out =
        refusal.isEmpty() ? zip_source_function_create(archiveTarget, target, &error) : nullptr;
    zip_t* za = out ? zip_open_from_source(out, ZIP_CREATE | ZIP_EXCL, &error) : nullptr;
    if (!za) {
        if (refusal.isEmpty()) refusal = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (out)
            zip_source_free(out);
        else
            archiveTarget(target, nullptr, 0, ZIP_SOURCE_FREE);
        return cannotCreate(refusal);
    }
    zip_error_fini(&error);
    PackFailure failure;
    ProgressState state{&progress};
    zip_register_progress_callback_with_state(za, 0.005, onLibzipProgress, nullptr, &state);
    for (const FileEntry& f : files) {
        auto* file = new FileSource;
        zip_error_init(&file->error);
        file->path = f.path;
        file->failure = &failure;
        // The entry's name is its path below the folder walked; an entry named otherwise is
        // opened in its own folder.
        if (f.path.endsWith(QLatin1Char('/') + f.name)) {
            file->folder = f.path.left(f.path.size() - f.name.size() - 1);
            file->relative = f.name;
        } else {
            const QFileInfo info(f.path);
            file->folder = info.absolutePath();
            file->relative = info.fileName();
        }
        zip_error_t sourceError;
        zip_error_init(&sourceError);
        zip_source_t* source = zip_source_function_create(fileSource, file, &sourceError);
        if (!source) fileSource(file, nullptr, 0, ZIP_SOURCE_FREE);
        zip_int64_t index = -1;
        if (source) {
            index = zip_file_add(za, f.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) zip_source_free(source);
        }
        if (index < 0 || zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                                  static_cast<zip_uint32_t>(level)) != 0) {
            result.error = QStringLiteral("Die Datei '") + f.path +
                           QStringLiteral("' kann nicht gepackt werden: ") +
                           QString::fromUtf8(source ? zip_strerror(za) : zip_error_strerror(&sourceError));
            zip_error_fini(&sourceError);
            zip_discard(za);
            return result;
        }
        zip_error_fini(&sourceError);
    }
    state.report(0);
    if (zip_close(za) != 0) {
        if (!failure.path.isEmpty())
            result.error = QStringLiteral("Die Datei '") + failure.path +
                           QStringLiteral("' kann nicht gelesen werden: ") + failure.reason;
        else
            result.error =
                QStringLiteral("Das Archiv '") + archive +
                QStringLiteral("' kann nicht geschrieben werden: ") +
                (target->failure.isEmpty() ? QString::fromUtf8(zip_strerror(za)) : target->failure);
        zip_discard(za);
        return result;
    }
    state.report(100);
    result.files = files.size();
    return result;
}

UnpackResult unpack(const QString& archive, const QString& targetFolder, const UnpackOptions& options) {
    UnpackResult result;
    const auto cannotRead = [&](const QString& why) {
        result.error =
            QStringLiteral("Das Archiv '") + archive + QStringLiteral("' kann nicht gelesen werden: ") + why;
        return result;
    };
    // One open of the archive for the check and for libzip: a name renamed between two opens
    // would hand libzip another file than the one checked.
    const Fd source(::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.ok()) return cannotRead(systemReason(errno));
    int code = 0;
    const int reader = ::fcntl(source.get(), F_DUPFD_CLOEXEC, 0);
    zip_t* za = reader >= 0 ? zip_fdopen(reader, 0, &code) : nullptr;
    if (!za) {
        if (reader >= 0) ::close(reader);
        return cannotRead(reader >= 0 ? libzipReason(code) : systemReason(errno));
    }
    // One stream read as many entries writes far more than the archive holds: free room would
    // be the only limit.
    QString refusal;
    if (anyDirectoryOverlaps(source.get(), nullptr, &refusal)) {
        result.error = QStringLiteral("Das Archiv '") + archive + QStringLiteral("' wird nicht entpackt: ") +
                       refusal + QLatin1Char('.');
        zip_discard(za);
        return result;
    }
    const QByteArray root = QFile::encodeName(QFileInfo(targetFolder).absoluteFilePath());
    Fd top;
    if (options.targetFolderFd >= 0) {
        top = Fd(::fcntl(options.targetFolderFd, F_DUPFD_CLOEXEC, 0));
    } else if (QDir().mkpath(targetFolder)) {
        top = Fd(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!top.ok()) {
        result.error =
            QStringLiteral("Der Ordner '") + targetFolder + QStringLiteral("' kann nicht angelegt werden.");
        zip_discard(za);
        return result;
    }
    result.opened = true;
    auto refuse = [&](Refusal why, const QString& name, const QString& detail) {
        if (options.refused) options.refused(why, name, detail);
    };

    const zip_int64_t count = zip_get_num_entries(za, 0);
    double totalBytes = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            totalBytes += static_cast<double>(st.size);
    }
    // Both the new files and, until the end, the old ones need their room.
    struct statvfs fs {};
    const qint64 room = ::fstatvfs(top.get(), &fs) == 0
                            ? static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize)
                            : -1;
    if (room >= 0 && totalBytes > static_cast<double>(room)) {
        result.error = QStringLiteral("Das Archiv '") + archive + QStringLiteral("' braucht entpackt ") +
                       QString::number(static_cast<qint64>(totalBytes)) +
                       QStringLiteral(" Bytes, im Ordner '") + targetFolder +
                       QStringLiteral("' sind aber nur ") + QString::number(room) +
                       QStringLiteral(" Bytes frei.");
        result.files = 0;
        zip_discard(za);
        return result;
    }
    const mode_t mask = userFileMask();
    ProgressState progress{&options.progress};
    progress.report(0);
    double doneBytes = 0;
    std::vector<char> buffer(1 << 18);
    struct PendingEntry {
        QString name;
        QStringList folders;
        QByteArray temporary; // in its folder
        QByteArray leaf;
        QByteArray target; // the whole path, for messages
    };
    std::vector<PendingEntry> pending;
    // A write that failed is the disk's or the folder's, not the entry's: every later entry
    // would fail the same way, each with a line of its own.
    const auto stopAfterWriteFailure = [&] {
        result.error =
            QStringLiteral("Das Entpacken des Archivs '") + archive +
            QStringLiteral("' wurde nach dem ersten Schreibfehler abgebrochen; die übrigen Einträge "
                           "wurden nicht entpackt.");
    };

    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        const char* rawName = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        if (!rawName || zip_stat_index(za, index, 0, &st) != 0) continue;
        const QString name = QString::fromUtf8(rawName);
        QStringList parts;
        if (!splitEntryName(name, parts)) {
            refuse(Refusal::Outside, name, QString());
            continue;
        }
        const bool isFolder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        if (parts.isEmpty()) continue;
        // One spelling per target: "a/./b" and "a\\b" name the file that "a/b" names.
        const QString plainName = parts.join(QLatin1Char('/'));
        if (!isFolder && options.accept && !options.accept(plainName)) continue;
        if (isLinkEntry(za, index)) {
            refuse(Refusal::Link, name, QString());
            continue;
        }
        const QStringList folders = isFolder ? parts : parts.mid(0, parts.size() - 1);
        QString detail;
        const Fd dir(openFolders(top.get(), root, folders, true, detail));
        if (!dir.ok()) {
            refuse(Refusal::NotFolder, name, detail);
            continue;
        }
        if (isFolder) continue;

        const QByteArray leaf = QFile::encodeName(parts.last());
        QByteArray target = root;
        for (const QString& folder : folders)
            target += '/' + QFile::encodeName(folder);
        target += '/' + leaf;
        const QString targetName = QFile::decodeName(target);
        struct stat existing {};
        if (::fstatat(dir.get(), leaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(existing.st_mode)) {
                refuse(Refusal::NotFolder, name, targetName);
                continue;
            }
            if (options.replace && !options.replace(targetName, name)) continue;
        }

        // A held entry, and one waiting for the common sync, outlives its descriptor under its
        // temporary name, so it never takes the caller's kind of temporary file, which a cleanup
        // may count as abandoned once its lock is gone. The caller's kind is made by path.
        const bool hold = options.holdBack.contains(plainName);
        const bool byPath = options.createTemporary && !hold && !options.syncOnce;
        QByteArray temporary;
        const int fd =
            byPath ? options.createTemporary(target, &temporary) : temporaryAt(dir.get(), leaf, &temporary);
        if (fd < 0) {
            refuse(Refusal::WriteFailed, name, targetName + QStringLiteral(": ") + systemReason(errno));
            stopAfterWriteFailure();
            break;
        }
        const auto dropTemporary = [&] {
            if (byPath)
                ::unlink(temporary.constData());
            else
                ::unlinkat(dir.get(), temporary.constData(), 0);
        };
        bool ok = true;
        Refusal why = Refusal::Damaged;
        QString reason;
        uLong crc = crc32(0L, Z_NULL, 0);
        zip_uint64_t bytes = 0;
        zip_file_t* file = zip_fopen_index(za, index, 0);
        if (!file) {
            ok = false;
            reason = QString::fromUtf8(zip_strerror(za));
        }
        while (ok) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                ok = false;
                reason = QString::fromUtf8(zip_file_strerror(file));
                break;
            }
            if (n == 0) break;
            // An entry that grows beyond the size it declares is stopped there, not at the disk's end.
            if ((st.valid & ZIP_STAT_SIZE) && bytes + static_cast<zip_uint64_t>(n) > st.size) {
                ok = false;
                reason = QStringLiteral("größer als angegeben");
                break;
            }
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
            bytes += static_cast<zip_uint64_t>(n);
            if (!writeAll(fd, buffer.data(), static_cast<size_t>(n))) {
                ok = false;
                why = Refusal::WriteFailed;
                reason = targetName + QStringLiteral(": ") + systemReason(errno);
            }
            doneBytes += static_cast<double>(n);
            if (totalBytes > 0) progress.report(static_cast<int>(doneBytes * 100.0 / totalBytes));
        }
        if (file) zip_fclose(file);
        if (ok && (((st.valid & ZIP_STAT_SIZE) && bytes != st.size) ||
                   ((st.valid & ZIP_STAT_CRC) && crc != st.crc))) {
            ok = false;
            reason = QStringLiteral("Prüfsumme");
        }
        if (ok) {
            ::fchmod(fd, fileModeOf(za, index, mask));
            if (st.valid & ZIP_STAT_MTIME) {
                const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
                ::futimens(fd, times);
            }
            if (!options.syncOnce && ::fsync(fd) != 0) {
                ok = false;
                why = Refusal::WriteFailed;
                reason = targetName + QStringLiteral(": ") + systemReason(errno);
            }
        }
        if (::close(fd) != 0 && ok) {
            ok = false;
            why = Refusal::WriteFailed;
            reason = targetName + QStringLiteral(": ") + systemReason(errno);
        }
        if (ok && hold) {
            const qsizetype cut = target.lastIndexOf('/');
            result.held.append({plainName, targetName, QFile::decodeName(target.left(cut + 1) + temporary)});
            ++result.files;
            continue;
        }
        if (ok && options.syncOnce) {
            pending.push_back({name, folders, temporary, leaf, target});
            continue;
        }
        if (ok && ::renameat(byPath ? AT_FDCWD : dir.get(), temporary.constData(), dir.get(),
                             leaf.constData()) != 0) {
            ok = false;
            why = Refusal::WriteFailed;
            reason = targetName + QStringLiteral(": ") + systemReason(errno);
        }
        if (!ok) {
            dropTemporary();
            refuse(why, name, reason);
            if (why == Refusal::WriteFailed) {
                stopAfterWriteFailure();
                break;
            }
            continue;
        }
        ++result.files;
    }
    if (options.syncOnce && (!pending.empty() || !result.held.isEmpty())) {
        const bool synced = ::syncfs(top.get()) == 0;
        const int syncError = errno;
        bool told = false;
        for (const PendingEntry& entry : pending) {
            QString detail;
            const Fd dir(openFolders(top.get(), root, entry.folders, false, detail));
            const int error =
                !synced     ? syncError
                : !dir.ok() ? errno
                : ::renameat(dir.get(), entry.temporary.constData(), dir.get(), entry.leaf.constData()) == 0
                    ? 0
                    : errno;
            if (error == 0) {
                ++result.files;
                continue;
            }
            if (dir.ok()) ::unlinkat(dir.get(), entry.temporary.constData(), 0);
            // Said once: a failed sync fails every entry alike.
            if (told && !synced) continue;
            told = true;
            refuse(Refusal::WriteFailed, entry.name,
                   QFile::decodeName(entry.target) + QStringLiteral(": ") + systemReason(error));
        }
        if (!synced && !pending.empty()) stopAfterWriteFailure();
    }
    progress.report(100);
    zip_discard(za);
    return result;
}

} // namespace kivra::zip

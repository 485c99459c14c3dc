#include "platform/zip/ZipArchive.h"
#include "platform/variant/comFileRights.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWrittenNames.h"
#include "platform/zip/FolderWalk.h"
#include "platform/zip/ZipShared.h"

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

using namespace detail;

namespace {

// What a walk leaves out, by device and inode, so another spelling of a path cannot slip past.
// A file is looked at only when its name is one of theirs: a folder of thousands of files is not
// asked for each one again.
struct SkipSet {
    std::vector<std::pair<dev_t, ino_t>> ids;
    QSet<QString> fileNames;
    bool holdsFolder(const FolderId& id) const {
        for (const auto& [dev, ino] : ids)
            if (dev == id.dev && ino == id.ino) return true;
        return false;
    }
    bool holdsFileAt(int dir, const QByteArray& name, const QString& decoded) const {
        struct stat st {};
        if (!fileNames.contains(decoded) || ::fstatat(dir, name.constData(), &st, 0) != 0) return false;
        return holdsFolder({st.st_dev, st.st_ino});
    }
};

void collectInto(const std::shared_ptr<const FolderWalk>& walk, int dir, const FolderId& id,
                 const QString& prefix, bool recurse, const std::function<bool(const QString&)>& accept,
                 const SkipSet& skip, QList<FolderId>& way, QList<FileEntry>& files,
                 QList<LeftOutFolder>* leftOut) {
    const QString here = walk->top() + (prefix.isEmpty() ? QString() : QLatin1Char('/') + prefix.chopped(1));
    QList<WalkEntry> entries;
    if (!listFolderAt(dir, entries)) {
        if (leftOut) leftOut->append({here, fileErrorReason(errno)});
        return;
    }
    way.append(id);
    QList<WalkEntry> folders;
    for (const WalkEntry& e : std::as_const(entries)) {
        const QString name = QFile::decodeName(e.name);
        if (e.isFolder || !e.leftOut.isEmpty()) {
            if (!recurse) continue;
            if (!e.leftOut.isEmpty()) {
                if (leftOut) leftOut->append({here + QLatin1Char('/') + name, e.leftOut});
            } else if (skip.holdsFolder(e.id)) {
                continue;
            } else if (way.contains(e.id)) {
                // A link back into the way walked would walk it for ever.
                if (leftOut) leftOut->append({here + QLatin1Char('/') + name, folderLeftOutReason(EEXIST)});
            } else {
                folders.append(e);
            }
            continue;
        }
        if (!e.isFile) continue;
        if (accept && !accept(name)) continue;
        if (skip.holdsFileAt(dir, e.name, name)) continue;
        files.append({here + QLatin1Char('/') + name, prefix + name, walk, id});
    }
    for (const WalkEntry& sub : std::as_const(folders)) {
        const QString name = QFile::decodeName(sub.name);
        FolderId reached;
        const Fd folder(openSubfolder(dir, sub.name, true, &reached));
        const int error = !folder.ok() ? errno : (reached == sub.id ? 0 : EXDEV);
        if (error != 0) {
            if (leftOut) leftOut->append({here + QLatin1Char('/') + name, folderLeftOutReason(error)});
            continue;
        }
        collectInto(walk, folder.get(), sub.id, prefix + name + QLatin1Char('/'), recurse, accept, skip, way,
                    files, leftOut);
    }
    way.removeLast();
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

unsigned userFileMask() {
    return kivra::userFileMask();
}

namespace {

// Whether the entry holds a mode of its own (written on a system that keeps modes).
bool hasModeOf(zip_t* za, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    return zip_file_get_external_attributes(za, index, 0, &system, &attributes) == 0 &&
           system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0777) != 0;
}

// A restored file is never more open than its entry says (a private file stays private), nor
// than the user's new files are; an entry without rights of its own gets the user's usual mode.
mode_t fileModeOf(zip_t* za, zip_uint64_t index, mode_t mask) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    mode_t mode = 0666;
    if (hasModeOf(za, index) && zip_file_get_external_attributes(za, index, 0, &system, &attributes) == 0)
        mode = (attributes >> 16) & 0777;
    return mode & ~mask;
}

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

} // namespace

qint64 freeSpace(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return -1;
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

qint64 freeSpaceAt(int folderFd) {
    struct statvfs fs {};
    if (::fstatvfs(folderFd, &fs) != 0) return -1;
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

namespace {

// The archive's directory, opened without waiting on what stands under its name (it may lie in
// a folder others write: a pipe there is never waited on); nullptr when it cannot be read.
zip_t* openDirectory(const QString& archive) {
    int code = 0;
    const int fd = openWithoutWaiting(AT_FDCWD, QFile::encodeName(archive).constData(), O_RDONLY);
    if (fd < 0) return nullptr;
    zip_t* za = zip_fdopen(fd, 0, &code);
    if (!za) ::close(fd);
    return za;
}

} // namespace

bool declaredEntries(const QString& archive, QList<DeclaredEntry>& entries) {
    entries.clear();
    zip_t* za = openDirectory(archive);
    if (!za) return false;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        const char* rawName = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        if (!rawName || zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
        const QString name = QString::fromUtf8(rawName);
        QStringList parts;
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')) ||
            !splitEntryName(name, parts) || parts.isEmpty())
            continue;
        entries.append({parts.join(QLatin1Char('/')), static_cast<qint64>(st.size)});
    }
    zip_discard(za);
    return true;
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
    const int fd = openWithoutWaiting(AT_FDCWD, QFile::encodeName(archive).constData(), O_RDONLY);
    if (fd < 0) return false;
    const bool overlap = anyDirectoryOverlaps(fd, detail);
    ::close(fd);
    return overlap;
}

bool collectFiles(const QString& folder, bool recurse, const std::function<bool(const QString&)>& accept,
                  const QStringList& skip, QList<FileEntry>& files, QString* error,
                  QList<LeftOutFolder>* leftOut) {
    const QFileInfo info(folder);
    auto walk = std::make_shared<const FolderWalk>(info.absoluteFilePath());
    QList<WalkEntry> probe;
    if (!walk->ok() || !listFolderAt(walk->topFd(), probe)) {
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
    QList<FolderId> way;
    collectInto(walk, walk->topFd(), walk->topId(), QString(), recurse, accept, skipped, way, files, leftOut);
    return true;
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
    const Fd source(openWithoutWaiting(AT_FDCWD, QFile::encodeName(archive).constData(),
                                       O_RDONLY | (options.ownArchiveOnly ? O_NOFOLLOW | O_NONBLOCK : 0)));
    if (!source.ok() && errno == ELOOP) return cannotRead(QStringLiteral("Es ist eine Verknüpfung"));
    if (!source.ok()) return cannotRead(systemReason(errno));
    if (options.ownArchiveOnly) {
        struct stat st {};
        if (::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode) || !showsOwnedByUser(source.get(), st))
            return cannotRead(QStringLiteral("Es ist keine Datei des Benutzers"));
    }
    // Reading the directory of many thousand entries, and each entry's local header for the
    // check below, waits on the disk once per entry: one blocking step.
    int code = 0;
    int openErrno = 0;
    zip_t* za = nullptr;
    bool overlapping = false;
    QString refusal;
    const auto openAndCheck = [&] {
        const int reader = ::fcntl(source.get(), F_DUPFD_CLOEXEC, 0);
        if (reader < 0) {
            openErrno = errno;
            return;
        }
        za = zip_fdopen(reader, 0, &code);
        if (!za) {
            ::close(reader);
            return;
        }
        // One stream read as many entries writes far more than the archive holds: free room
        // would be the only limit.
        overlapping = anyDirectoryOverlaps(source.get(), nullptr, &refusal);
    };
    if (options.runBlocking)
        options.runBlocking(openAndCheck);
    else
        openAndCheck();
    if (!za) return cannotRead(openErrno == 0 ? libzipReason(code) : systemReason(openErrno));
    if (options.stopped && options.stopped()) {
        result.stopped = true;
        zip_discard(za);
        return result;
    }
    if (overlapping) {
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
    const qint64 room = freeSpaceAt(top.get());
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
    ProgressState progress{&options.progress};
    progress.report(0);
    double doneBytes = 0;
    std::vector<char> buffer(1 << 18);
    constexpr zip_uint64_t kReadInPlaceBytes = 64 * 1024;
    struct PendingEntry {
        QString name;
        QStringList folders;
        QByteArray temporary; // in its folder
        QByteArray leaf;
        QByteArray target; // the whole path, for messages
    };
    std::vector<PendingEntry> pending;
    // Where each entry put in place lies: a second entry a case-blind target keeps as the same
    // file is refused, not written over the first.
    WrittenNames written;
    QHash<QString, QString> entryAt;
    const auto placed = [&written, &entryAt](const QString& entry, const QString& at) {
        written.add(at);
        entryAt.insert(at, entry);
    };
    const auto refuseSameName = [&](const QString& entry, const QString& at) {
        const QString earlier = written.takenBy(at);
        if (earlier.isEmpty()) return false;
        refuse(Refusal::SameName, entry, entryAt.value(earlier));
        return true;
    };
    // A write that failed is the disk's or the folder's, not the entry's: every later entry
    // would fail the same way, each with a line of its own.
    const auto stopAfterWriteFailure = [&] {
        result.error =
            QStringLiteral("Das Entpacken des Archivs '") + archive +
            QStringLiteral("' wurde nach dem ersten Schreibfehler abgebrochen; die übrigen Einträge "
                           "wurden nicht entpackt.");
    };

    // The window's turn, and whether the user stopped the unpacking in it.
    const auto turn = [&options, &result] {
        if (options.turn) options.turn();
        if (options.stopped && options.stopped()) result.stopped = true;
        return result.stopped;
    };
    for (zip_int64_t i = 0; i < count; ++i) {
        if (turn()) break;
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
            if (refuseSameName(name, targetName)) continue;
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
            reason = zipReason(zip_get_error(za));
        }
        // A piece of a large entry waits on the disk for its compressed bytes (a second on a
        // loaded machine): the read runs beside the window where the caller can. A small
        // entry's one short read stays in place, where a thread would cost more than the read.
        const bool beside = options.runBlocking && file && (st.valid & ZIP_STAT_COMP_SIZE) &&
                            st.comp_size > kReadInPlaceBytes;
        while (ok) {
            zip_int64_t n = 0;
            const auto readPiece = [&] { n = zip_fread(file, buffer.data(), buffer.size()); };
            if (beside)
                options.runBlocking(readPiece);
            else
                readPiece();
            if (n < 0) {
                ok = false;
                reason = zipReason(zip_file_get_error(file));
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
            if (ok && turn()) break;
        }
        if (file) zip_fclose(file);
        if (result.stopped) {
            ::close(fd);
            if (options.discard)
                options.discard(dropTemporary);
            else
                dropTemporary();
            break;
        }
        if (ok && (((st.valid & ZIP_STAT_SIZE) && bytes != st.size) ||
                   ((st.valid & ZIP_STAT_CRC) && crc != st.crc))) {
            ok = false;
            reason = QStringLiteral("Prüfsumme");
        }
        if (ok) {
            // What a plain create of the entry's mode gives in its folder (the folder's default
            // access list where it has one); a file of the user's own, which this one replaces,
            // passes on its mode, group and list: whom the user shut out stays shut out.
            // Only a mode the archive holds limits what a replaced file passes on: an entry of
            // another system's archive has none.
            const mode_t entryMode = fileModeOf(za, index, 0);
            const bool held = hasModeOf(za, index);
            giveRights(fd,
                       rightsForReplacing(dir.get(), leaf.constData(), newFileRightsAt(dir.get(), entryMode),
                                          modeLimitOf(held ? static_cast<int>(entryMode) : -1)));
            if (!hold && held) result.modes.insert(plainName, entryMode);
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
        if (ok && refuseSameName(name, targetName)) {
            dropTemporary();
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
        placed(name, targetName);
        ++result.files;
    }
    if (result.stopped) {
        // Nothing waiting for the sync goes into place.
        const auto dropPending = [&] {
            for (const PendingEntry& entry : pending) {
                QString detail;
                const Fd dir(openFolders(top.get(), root, entry.folders, false, detail));
                if (dir.ok()) ::unlinkat(dir.get(), entry.temporary.constData(), 0);
            }
        };
        if (options.discard)
            options.discard(dropPending);
        else
            dropPending();
        pending.clear();
    } else if (options.syncOnce && (!pending.empty() || !result.held.isEmpty())) {
        bool synced = false;
        int syncError = 0;
        const auto sync = [&] {
            synced = ::syncfs(top.get()) == 0;
            syncError = errno;
        };
        if (options.runBlocking)
            options.runBlocking(sync);
        else
            sync();
        bool told = false;
        // Once synced, every entry goes into place: a stop now would leave the folder half old,
        // half new.
        for (const PendingEntry& entry : pending) {
            if (options.turn) options.turn();
            QString detail;
            const Fd dir(openFolders(top.get(), root, entry.folders, false, detail));
            const QString targetName = QFile::decodeName(entry.target);
            if (synced && dir.ok() && refuseSameName(entry.name, targetName)) {
                ::unlinkat(dir.get(), entry.temporary.constData(), 0);
                continue;
            }
            const int error =
                !synced     ? syncError
                : !dir.ok() ? errno
                : ::renameat(dir.get(), entry.temporary.constData(), dir.get(), entry.leaf.constData()) == 0
                    ? 0
                    : errno;
            if (error == 0) {
                placed(entry.name, targetName);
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

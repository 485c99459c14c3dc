#include "common/comFileHandling.h"

#include "common/comBesideRun.h"
#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comTempFiles.h"
#include "common/comText.h"
#include "platform/variant/Variant.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comFileRights.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comWholeFile.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

QByteArray encodedPath(const QString& local) {
    return QFile::encodeName(local);
}

bool isDriveLetter(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

bool isFullPath(const QString& path) {
    return path.startsWith(QLatin1Char('/')) || path.mid(1, 2) == QLatin1String(":\\");
}

bool localPath(const QString& path, QString& local, RuntimeError* error) {
    auto fail = [&](int number) {
        if (error) *error = runtimeError(number);
        local.clear();
        return false;
    };
    if (path.isEmpty()) return fail(52);
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return fail(52);
    // A drive letter or a network share stored on another system names nothing here; taking
    // "C:\Daten" as a relative name would make a folder "C:" in the current folder.
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && isDriveLetter(path[0])) return fail(76);
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(QLatin1String("//"))) return fail(76);
    local = p;
    return true;
}

bool FileExists(const QString& path) {
    if (IsEmptyOrNull(path)) return false;
    QString local;
    struct stat st {};
    if (localPath(path, local) && ::stat(encodedPath(local).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return true;
    writeTrace(QStringLiteral("Die Datei '") + path + QStringLiteral("' existiert nicht!"));
    return false;
}

bool PathExists(const QString& path) {
    if (path.trimmed().isEmpty()) return false;
    QString local;
    RuntimeError error;
    if (!localPath(path, local, &error)) {
        if (error.number == 52) writeLog(errorLogLine(QStringLiteral("PathExists"), error));
        return false;
    }
    struct stat st {};
    if (::stat(encodedPath(local).constData(), &st) == 0) return true;
    if (errno != ENOENT && errno != ENOTDIR)
        writeLog(errorLogLine(QStringLiteral("PathExists"), runtimeErrorFromErrno(errno)));
    return false;
}

bool MakePath(const QString& path) {
    writeTrace(QStringLiteral("MakePath '") + path + QStringLiteral("'"));
    bool ok = false;
    QString local;
    if (!path.startsWith(QLatin1Char('[')) && localPath(path, local)) {
        ok = true;
        QString walked = local.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
        const QStringList parts = local.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            walked += part;
            const QByteArray name = encodedPath(walked);
            if (::mkdir(name.constData(), 0777) == 0) {
                // The new folder's name lives in its parent: synced, a power cut cannot take the
                // folder with the files then copied into it (a backup on a stick).
                const qsizetype cut = walked.lastIndexOf(QLatin1Char('/'));
                const QByteArray parent =
                    cut > 0 ? encodedPath(walked.left(cut)) : QByteArray(cut == 0 ? "/" : ".");
                const int dir = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dir >= 0) {
                    ::fsync(dir);
                    ::close(dir);
                }
            } else {
                struct stat st {};
                // An existing folder is fine; a file in its place is not.
                if (errno != EEXIST || ::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                    ok = false;
                    break;
                }
            }
            walked += QLatin1Char('/');
        }
    }
    writeTrace(QStringLiteral("MakePath - ") + Variant(ok).toString());
    return ok;
}

void FileDelete(const QString& path, bool showError) {
    QString local;
    RuntimeError error;
    bool failed = !localPath(path, local, &error);
    if (!failed && ::unlink(encodedPath(local).constData()) != 0) {
        error = runtimeErrorFromErrno(errno);
        failed = true;
    }
    if (failed) {
        if (showError)
            showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {error.description}),
                        msgCritical);
        writeTrace(QStringLiteral("FileDelete('") + path + QStringLiteral("') Fehler ") +
                   QString::number(error.number) + QStringLiteral(": '") + error.description +
                   QLatin1Char('\''));
        return;
    }
    struct stat st {};
    if (::lstat(encodedPath(local).constData(), &st) != 0)
        writeLog(QStringLiteral("Die Datei '") + path + QStringLiteral("' wurde gelöscht!"));
}

namespace {

// Closes a descriptor and removes a half-written copy on every way out of FileCopy.
struct CopyGuard {
    int in = -1;
    int out = -1;
    QByteArray tempName;
    ~CopyGuard() {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        if (!tempName.isEmpty()) ::unlink(tempName.constData());
    }
};

[[noreturn]] void throwErrno(int errnum) {
    throw RuntimeException(runtimeErrorFromErrno(errnum));
}

bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies the open file source to dst (see FileCopy). With stop, a stop asked before the bytes
// are all there ends the copy (false): its temporary is removed, the target stays as it was.
bool copyOpened(int source, const QString& dst, unsigned modeMask = 0, const WorkerStop* stop = nullptr);

} // namespace

FileCopyChunks& fileCopyChunks() {
    static FileCopyChunks chunks;
    return chunks;
}

void FileCopy(const QString& source, const QString& target) {
    writeLog(QStringLiteral("FileCopy '") + source + QStringLiteral("' -> '") + target + QLatin1Char('\''));
    QString src, dst;
    RuntimeError error;
    if (!localPath(source, src, &error) || !localPath(target, dst, &error)) throw RuntimeException(error);

    // The source may lie in a folder others write: a pipe put under its name is never waited on.
    const int in = openWithoutWaiting(AT_FDCWD, encodedPath(src).constData(), O_RDONLY);
    if (in < 0) throwErrno(errno);
    try {
        copyOpened(in, dst);
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

namespace {

// Logs a copy of an open file and gives its target's local path (on the window's thread: the log
// is not written from the copy's).
QString copyTargetOf(const QString& sourceName, const QString& target) {
    writeLog(QStringLiteral("FileCopy '") + sourceName + QStringLiteral("' -> '") + target +
             QLatin1Char('\''));
    QString dst;
    RuntimeError error;
    if (!localPath(target, dst, &error)) throw RuntimeException(error);
    return dst;
}

} // namespace

void FileCopyOpened(int source, const QString& sourceName, const QString& target, unsigned modeMask) {
    copyOpened(source, copyTargetOf(sourceName, target), modeMask);
}

bool FileCopyOpenedBeside(int source, const QString& sourceName, const QString& target,
                          const std::function<bool()>& turn, unsigned modeMask) {
    const QString dst = copyTargetOf(sourceName, target);
    bool placed = false;
    comRunBeside([&](const WorkerStop& stop) { placed = copyOpened(source, dst, modeMask, &stop); }, turn);
    return placed;
}

namespace {

// A copy whose bytes are all there under its hidden name, its rights and times set, its
// descriptor (and with it the lock) still held: placed, it takes the target's name.
struct WrittenCopy {
    int out = -1;
    QByteArray temp;
    QByteArray target;
    QByteArray folder;
    qint64 bytes = 0;
};

// Writes the copy of the open file source for dst under a hidden name beside it (see FileCopy);
// false when a stop ended it before the bytes were all there (its temporary removed, the target
// as it was). The bytes are only started on their way to the disk: placeCopy syncs them.
bool writeCopy(int source, const QString& dst, unsigned modeMask, const WorkerStop* stop, WrittenCopy& made,
               const FolderRights* known = nullptr) {
    CopyGuard guard;
    guard.in = ::fcntl(source, F_DUPFD_CLOEXEC, 0);
    if (guard.in < 0) throwErrno(errno);
    struct stat st {};
    if (::fstat(guard.in, &st) != 0) throwErrno(errno);
    if (!S_ISREG(st.st_mode)) throw RuntimeException(runtimeError(75));
    struct stat tst {};
    const QByteArray targetName = encodedPath(dst);
    if (::stat(targetName.constData(), &tst) == 0 && S_ISDIR(tst.st_mode))
        throw RuntimeException(runtimeError(75));

    // The copy grows under a hidden name beside the target and replaces it only when whole.
    const qsizetype slash = dst.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? dst.left(slash + 1) : QString();
    // Locked while it grows, so that a later run removes it only once this program has died.
    removeAbandonedTemporariesOnce(folder);
    // The folder's group and default list, looked at once for the temporary and the copy's rights
    // (once for a whole copy set where the set knows them).
    const QByteArray folderName = encodedPath(folder.isEmpty() ? QStringLiteral(".") : folder);
    const FolderRights inFolder = known ? *known : folderRights(folderName);
    const NewFileRights hidden = inFolder.forMode(0600);
    QByteArray temp;
    guard.out = createLockedTemporary(encodedPath(dst), &temp, 0600, QByteArray(), &hidden);
    if (guard.out < 0) throwErrno(errno == ENOENT ? ENOTDIR : errno);
    guard.tempName = temp;

    // The bytes go in chunks, the stop looked at after each: a file of gigabytes (or a slow
    // stick) ends soon after a stop, not at its end. Each chunk starts on its way to the disk as
    // it is done, and the one before it is waited for: the copy goes at the disk's pace instead
    // of filling the memory with gigabytes that the sync at the end would then write, past
    // stopping, for minutes on a slow stick.
    const FileCopyChunks& chunks = fileCopyChunks();
    const off_t chunk = std::max<off_t>(1, chunks.bytes);
    off_t written = 0;
    off_t chunkStart = 0;
    off_t chunkBefore = 0;
    const auto stopAsked = [&](off_t moved) {
        written += moved;
        if (written - chunkStart < chunk) return false;
        ::sync_file_range(guard.out, chunkStart, written - chunkStart, SYNC_FILE_RANGE_WRITE);
        if (chunkStart > chunkBefore)
            ::sync_file_range(guard.out, chunkBefore, chunkStart - chunkBefore,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER);
        chunkBefore = chunkStart;
        chunkStart = written;
        if (chunks.passed) chunks.passed();
        return stop && stop->load();
    };
    // The kernel copies the bytes itself where it can (no trip through this program; on some
    // file systems it shares the blocks). Files that report no size (those of /proc) and file
    // systems that cannot do it take the plain reads and writes from where it stopped.
    off_t copied = 0;
    while (copied < st.st_size) {
        const ssize_t n = ::copy_file_range(guard.in, nullptr, guard.out, nullptr,
                                            static_cast<size_t>(std::min(st.st_size - copied, chunk)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        copied += n;
        if (stopAsked(n)) return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(guard.in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno);
        }
        if (n == 0) break;
        if (!writeAll(guard.out, buffer, n)) throwErrno(errno);
        if (stopAsked(n)) return false;
    }
    // From here the copy is past stopping: what is left (its rights, times, the sync and the
    // rename) finishes it.
    if (stop && stop->load()) return false;
    // The source's rights, or in a folder with a default access list what a plain create with
    // them gives there: whom the folder's list leaves out is not let in by the copy.
    // A target of the user's own passes on its mode, group and access list, within the source's
    // mode (the umask takes nothing from a file that replaces one); another member's passes on
    // its mode within that and its group (see rightsForReplacing). A source on a file system
    // that keeps no modes (a stick shows every letter 0777 or 0755) has none to give: its copy
    // gets what a new file gets, no execute bit that would make a letter a program here, and a
    // file it replaces keeps what it had.
    const int held = heldMode(guard.in, st);
    NewFileRights rights = inFolder.forMode((held >= 0 ? unsigned(held) : 0666u) & ~modeMask);
    if (rights.acl.isEmpty() && held >= 0) rights.mode = unsigned(held) & ~modeMask;
    giveRights(guard.out, rightsForReplacing(AT_FDCWD, targetName.constData(), rights, modeLimitOf(held)));
    // Copies keep the source's time: FilesCopyChanged compares times to find changed files.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(guard.out, times) != 0) throwErrno(errno);
    // The rest of the bytes start on their way to the disk now: the sync before the rename then
    // finds them written (for a set of small files, most of them by the time it comes).
    if (written > chunkStart)
        ::sync_file_range(guard.out, chunkStart, written - chunkStart, SYNC_FILE_RANGE_WRITE);
    made.out = guard.out;
    made.temp = temp;
    made.target = targetName;
    made.folder = folderName;
    made.bytes = written;
    guard.out = -1;
    guard.tempName.clear();
    return true;
}

// Closes fd, a written copy's own descriptor, of a copy that does not go into place, and removes
// its temporary only while the name still holds that file: in a shared folder the name may hold
// another account's file by now.
void dropCopy(const QByteArray& temp, int fd) {
    if (fd < 0) return;
    removeWhileHolds(temp, fd);
    ::close(fd);
}

// Syncs the written copy and puts it in its target's place (the folder's own sync left to the
// caller); the copy's descriptor is closed and, unless it took the name, its temporary removed,
// whatever the outcome. 0, or the errno of the step that failed.
int placeCopy(WrittenCopy& copy, bool synced = false) {
    const int out = copy.out;
    copy.out = -1;
    // On the disk before it takes the name: a power cut after the rename must not leave an empty
    // file where the copy (a backup on a stick) was said to be.
    if (!synced && ::fsync(out) != 0) {
        const int error = errno;
        dropCopy(copy.temp, out);
        return error;
    }
    // A second descriptor keeps the lock from the close, which reports the last write errors,
    // until the rename has put the file in place.
    const int lockHolder = ::dup(out);
    if (::close(out) != 0) {
        const int closeError = errno;
        dropCopy(copy.temp, lockHolder);
        return closeError;
    }
    // Only the file made takes the target's place: in a shared folder the temporary's name may
    // hold another account's file by now.
    if (lockHolder >= 0 && !nameHolds(copy.temp, lockHolder)) {
        ::close(lockHolder);
        return EEXIST;
    }
    const bool renamed = ::rename(copy.temp.constData(), copy.target.constData()) == 0;
    const int renameError = errno;
    if (!renamed) {
        dropCopy(copy.temp, lockHolder);
        return renameError;
    }
    if (lockHolder >= 0) ::close(lockHolder);
    return 0;
}

// The new names of a folder live in the folder: a copy is on the disk only once its folder is.
// 0, or the errno of the open or the sync (a failing stick answers EIO here after renames that
// went through).
int syncFolder(const QByteArray& folder) {
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    const int error = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    return error;
}

bool copyOpened(int source, const QString& dst, unsigned modeMask, const WorkerStop* stop) {
    WrittenCopy copy;
    if (!writeCopy(source, dst, modeMask, stop, copy)) return false;
    if (const int error = placeCopy(copy)) throwErrno(error);
    if (const int error = syncFolder(copy.folder)) throwErrno(error);
    return true;
}

} // namespace

RuntimeError sameNameError(const QString& earlier) {
    return RuntimeError{58, sameNameOnTargetText(earlier)};
}

void FileCopySet::refuseSameName(const QString& target) const {
    const QString earlier = m_placed.takenBy(target);
    if (!earlier.isEmpty()) throw RuntimeException(sameNameError(earlier));
}

struct FileCopySet::Waiting {
    WrittenCopy copy;
    QString sourceName;
};

FileCopySet::FileCopySet(std::function<bool()> turn)
    : m_turn(std::move(turn)), m_maxFiles(maxWaitingFiles()) {}

FileCopySet::~FileCopySet() {
    try {
        finish();
    } catch (...) {
        // The failures were told to onFailed; what is left waiting goes.
    }
    for (Waiting& w : m_waiting)
        dropCopy(w.copy.temp, w.copy.out);
}

bool FileCopySet::copy(int source, const QString& sourceName, const QString& target, unsigned modeMask) {
    if (m_stopped) return false;
    struct stat st {};
    if (::fstat(source, &st) != 0) throwErrno(errno);
    // A file of one chunk has no look at the stop inside it either.
    const FileCopyChunks& chunks = fileCopyChunks();
    if (!S_ISREG(st.st_mode) || st.st_size >= std::min<qint64>(smallFileBytes, chunks.bytes)) {
        // A big file goes beside the window on its own, after the small ones before it.
        if (!finish()) return false;
        QString local;
        const bool named = localPath(target, local);
        if (named) refuseSameName(local);
        if (!FileCopyOpenedBeside(source, sourceName, target, m_turn, modeMask)) return false;
        if (named) m_placed.add(local);
        return true;
    }
    const QString dst = copyTargetOf(sourceName, target);
    refuseSameName(dst);
    Waiting waiting;
    waiting.sourceName = sourceName;
    // A folder's rights for its files are looked at once a set: a set copies thousands of files
    // into a few folders.
    const qsizetype slash = dst.lastIndexOf(QLatin1Char('/'));
    const QByteArray folder = encodedPath(slash >= 0 ? dst.left(slash + 1) : QStringLiteral("."));
    auto known = m_folders.find(folder);
    if (known == m_folders.end()) known = m_folders.insert(folder, folderRights(folder));
    if (!writeCopy(source, dst, modeMask, nullptr, waiting.copy, &known.value())) return false;
    if (chunks.passed) chunks.passed();
    if (m_waiting.isEmpty()) m_since.start();
    m_bytes += waiting.copy.bytes;
    m_waiting.append(std::move(waiting));
    if (m_waiting.size() >= m_maxFiles || m_bytes >= maxWaitingBytes || m_since.elapsed() >= maxWaitingMs)
        finish();
    return true;
}

qsizetype FileCopySet::maxWaitingFiles() {
    // Each waiting copy holds its descriptor (and with it its lock): half of what the process may
    // hold, the rest left to the program and the set's sources.
    struct rlimit limit {};
    const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    return static_cast<qsizetype>(std::clamp<rlim_t>(open / 2, 64, 8192));
}

bool FileCopySet::finish() {
    if (m_waiting.isEmpty()) return !m_stopped;
    QList<Waiting> batch;
    batch.swap(m_waiting);
    m_bytes = 0;
    // The copies are whole: they are placed past stopping. A stop asked meanwhile is kept for the
    // next file, which is then not begun.
    QList<int> errors(batch.size(), 0);
    QStringList sameName(batch.size());
    const bool stopped = comRunBeside(
        [this, &batch, &errors, &sameName](const WorkerStop&) {
            // One sync of the file system makes the whole batch durable (each file's own sync
            // waited for the journal once a file); a failed one falls back to each file's own.
            const bool synced = batch.size() > 1 && ::syncfs(batch.first().copy.out) == 0;
            QList<QByteArray> folders;
            for (qsizetype i = 0; i < batch.size(); ++i) {
                // Two targets of the batch that a case-blind stick keeps as one: the first stays.
                const QString target = QFile::decodeName(batch[i].copy.target);
                sameName[i] = m_placed.takenBy(target);
                if (!sameName[i].isEmpty()) {
                    dropCopy(batch[i].copy.temp, batch[i].copy.out);
                    batch[i].copy.out = -1;
                    errors[i] = EEXIST;
                    continue;
                }
                errors[i] = placeCopy(batch[i].copy, synced);
                if (errors[i] == 0) m_placed.add(target);
                if (errors[i] == 0 && !folders.contains(batch[i].copy.folder))
                    folders.append(batch[i].copy.folder);
            }
            // A folder that cannot be synced fails every copy placed in it.
            for (const QByteArray& folder : std::as_const(folders))
                if (const int error = syncFolder(folder))
                    for (qsizetype i = 0; i < batch.size(); ++i)
                        if (errors[i] == 0 && batch[i].copy.folder == folder) errors[i] = error;
        },
        m_turn);
    if (stopped) m_stopped = true;
    for (qsizetype i = 0; i < batch.size(); ++i)
        if (errors[i] != 0 && onFailed)
            onFailed(batch[i].sourceName,
                     sameName[i].isEmpty() ? runtimeErrorFromErrno(errors[i]) : sameNameError(sameName[i]));
    return !m_stopped;
}

bool FileCopyOne(const QString& source, const QString& target, int mode) {
    writeTrace(QStringLiteral("FileCopyOne '") + source + QStringLiteral("' -> '") + target +
               QLatin1Char('\''));
    if (!FileExists(source)) return false;
    QString dst;
    struct stat st {};
    const bool targetExists = localPath(target, dst) && ::lstat(encodedPath(dst).constData(), &st) == 0;
    bool copy = true;
    if (targetExists && mode != 2) {
        copy = mode != 3 &&
               askYesNo(msgText(QStringLiteral("Soll die bereits existierende Datei '$0' mit der Datei '$1' "
                                               "überschrieben werden?"),
                                {target, source}));
    }
    bool ok = false;
    if (copy) {
        try {
            FileCopy(source, target);
            ok = ::stat(encodedPath(dst).constData(), &st) == 0;
        } catch (const RuntimeException& e) {
            writeTrace(errorLogLine(QStringLiteral("FileCopyOne"), e.error()));
        }
    }
    writeTrace(QStringLiteral("FileCopyOne - Ende (") +
               (ok ? QStringLiteral("OK") : QStringLiteral("Fehler")) + QLatin1Char(')'));
    return ok;
}

namespace {

QString decodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return fromWindows1252(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

QString readContent(const QString& path, const QList<TemplateVariable>* variables) {
    writeTrace(QStringLiteral("FileContent('") + path + QStringLiteral("')"));
    if (!FileExists(path)) {
        showMessage(msgText(QStringLiteral("Datei '$0' nicht gefunden!"), {path}), msgCritical);
        return QString();
    }
    QString local;
    localPath(path, local);
    QFile file(local);
    if (!openWithoutWaiting(file, local)) {
        writeLog(errorLogLine(QStringLiteral("FileContent"), runtimeErrorFromErrno(errno)));
        return QString();
    }
    const QByteArray bytes = file.readAll();
    const QString text = decodeText(bytes);
    if (!variables) {
        // Reading an empty file whole has always been an error of its own.
        if (text.isEmpty()) writeLog(errorLogLine(QStringLiteral("FileContent"), runtimeError(62)));
        return text;
    }
    QString out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        out += replacePlaceholders(text.mid(start, end - start), *variables);
        out += QLatin1String("\r\n");
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return out;
}

} // namespace

QString FileContent(const QString& path) {
    return readContent(path, nullptr);
}

QString FileContent(const QString& path, const QList<TemplateVariable>& variables) {
    return readContent(path, &variables);
}

QString FileRead(QIODevice& file, int length, bool stopAtLineEnd, bool trim) {
    QByteArray bytes;
    char c = 0;
    if (length == -1) {
        // A line end is CR LF, LF or CR alone; whatever follows belongs to the next line.
        for (int i = 0; i < 2 && file.getChar(&c); ++i) {
            if (c == '\0') continue;
            const bool secondHalf = !bytes.isEmpty() && bytes.back() == '\r' && c == '\n';
            if (bytes.isEmpty() ? (c == '\r' || c == '\n') : secondHalf) {
                bytes.append(c);
                if (c == '\n') break;
            } else {
                file.ungetChar(c);
                break;
            }
        }
    } else if (stopAtLineEnd) {
        for (int i = 0; i < length && file.getChar(&c); ++i) {
            if (c == '\0') continue;
            if (c == '\r' || c == '\n') {
                file.ungetChar(c);
                break;
            }
            bytes.append(c);
        }
    } else {
        for (int i = 0; i < length && file.getChar(&c); ++i)
            if (c != '\0') bytes.append(c);
    }
    QString text = fromWindows1252(bytes);
    if (debugMode) {
        writeTrace(QStringLiteral("FileRead: '") + text + QStringLiteral("' - Länge = ") +
                   QString::number(text.size()));
        QString codes = QStringLiteral("   ASCII: ");
        for (const char b : bytes)
            codes += QString::number(static_cast<unsigned char>(b)) + QLatin1Char(' ');
        writeTrace(codes);
    }
    if (trim) {
        qsizetype a = 0, e = text.size();
        while (a < e && text[a] == QLatin1Char(' '))
            ++a;
        while (e > a && text[e - 1] == QLatin1Char(' '))
            --e;
        text = text.mid(a, e - a);
    }
    return oemToAnsiUmlauts(text);
}

void terminateDoubleNull(QString& text) {
    const QChar nul(0);
    if (text.endsWith(QString(2, nul))) return;
    text += text.endsWith(nul) ? QString(1, nul) : QString(2, nul);
}

QString cutAtNull(const QString& text) {
    QString t = text.left(text.indexOf(QChar(0))); // the whole text without a NUL
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

bool sameFileOnDisk(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace kivra

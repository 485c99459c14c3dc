// Copying many files: FilesCopy (all files of a pattern, our own stand-in for the shell's copy)
// and FilesCopyChanged (only missing or newer files), with the folder listings they share.

#include "common/comFileHandling.h"

#include "common/comBusyCancelScope.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comTempFiles.h"
#include "platform/variant/Variant.h"
#include "platform/variant/comWholeFile.h"
#include "platform/zip/FolderWalk.h"
#include "platform/zip/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

// Flags of the copy, as the program has always numbered them.
constexpr qint32 kNoConfirmation = 16;
constexpr qint32 kRenameOnCollision = 8;
constexpr qint32 kFilesOnly = 128;

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Splits "folder/pattern" at its last separator; a bare pattern lies in the current folder.
void splitPattern(const QString& source, QString& folder, QString& pattern) {
    qsizetype cut = source.size() - 1;
    while (cut >= 0 && !isSeparator(source[cut]))
        --cut;
    folder = cut < 0 ? QStringLiteral(".") : (cut == 0 ? source.left(1) : source.left(cut));
    pattern = source.mid(cut + 1);
}

bool hasWildcard(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// Case-insensitive match of "*" and "?" with backtracking over the last star.
bool globMatch(const QString& name, const QString& pattern) {
    qsizetype n = 0, p = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

struct Entry {
    QString name;
    QString path;          // as shown in the log
    bool isFile = false;   // a regular file, through a link of the user's own too
    bool isFolder = false; // a folder, through the user's own link to a folder of his too
    zip::FolderId id;      // of a folder, as listed
    QString leftOut;       // a link to a folder that is not followed: why
};

// The windows' turn after each file of a copy, and while one is copied; true once the running
// command was stopped (by the user, or as the program is being ended): the copy then ends
// between two chunks of the file or before its next file.
bool turnStops() {
    return comBusyCancelScope::letEventsRun() || comBusyCancelScope::endRequested();
}

// Copies a listed file of the folder dir through a descriptor opened without following another
// account's link (the name may have been swapped for one since the listing), as a file of the
// set; false when a stop ended it before it was whole (the target as it was). Throws
// RuntimeException.
bool copyListed(FileCopySet& set, int dir, const Entry& item, const QString& target) {
    const zip::Fd fd(zip::openFileIn(dir, QFile::encodeName(item.name)));
    if (!fd.ok()) throw RuntimeException(errno == EINVAL ? runtimeError(75) : runtimeErrorFromErrno(errno));
    return set.copy(fd.get(), item.path, target);
}

// A folder's identity, to leave it out of a walk whatever the spelling that reaches it.
struct FolderId {
    bool known = false;
    zip::FolderId id;
    static FolderId of(const QString& path) {
        FolderId out;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out.known = true;
            out.id = {st.st_dev, st.st_ino};
        }
        return out;
    }
    bool names(const zip::FolderId& other) const { return known && id == other; }
};

// The entries of the open folder dir (path names it in the log) in name order; false when it
// cannot be listed.
bool listAt(int dir, const QString& path, QList<Entry>& entries, bool withHidden) {
    QList<zip::WalkEntry> listed;
    if (!zip::listFolderAt(dir, listed)) return false;
    for (const zip::WalkEntry& w : std::as_const(listed)) {
        Entry e;
        e.name = QFile::decodeName(w.name);
        if (!withHidden && e.name.startsWith(QLatin1Char('.'))) continue;
        e.path = path.endsWith(QLatin1Char('/')) ? path + e.name : path + QLatin1Char('/') + e.name;
        e.isFile = w.isFile;
        e.isFolder = w.isFolder;
        e.id = w.id;
        e.leftOut = w.leftOut;
        entries.append(e);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return true;
}

// The entries of a folder by its path (its own walk); false when it cannot be listed.
bool listFolder(const QString& folder, QList<Entry>& entries, bool withHidden, RuntimeError* error) {
    const zip::FolderWalk walk(folder);
    if (!walk.ok()) {
        if (error)
            *error = walk.error() == ENOTDIR || walk.error() == ENOENT ? runtimeError(76) : runtimeError(70);
        return false;
    }
    if (listAt(walk.topFd(), folder, entries, withHidden)) return true;
    if (error) *error = runtimeError(70);
    return false;
}

bool entryExists(const QString& path, bool* isFolder = nullptr) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if (isFolder) *isFolder = S_ISDIR(st.st_mode);
    return true;
}

bool makeFolders(const QString& local) {
    bool isFolder = false;
    if (entryExists(local, &isFolder)) return isFolder;
    return MakePath(local);
}

QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// "<name> - Kopie.<ext>", then "<name> - Kopie (2).<ext>" ... the first free name.
QString collisionName(const QString& folder, const QString& name, bool isFolder) {
    const qsizetype dot = isFolder ? -1 : name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QStringLiteral(" - Kopie") : QStringLiteral(" - Kopie (%1)").arg(n);
        const QString candidate = joined(folder, base + suffix + ext);
        if (!entryExists(candidate)) return candidate;
    }
}

void logNotCopied(const QString& name, const RuntimeError& error) {
    writeLog(QStringLiteral("Die Datei '") + name + QStringLiteral("' konnte NICHT kopiert werden! \r\n") +
             QStringLiteral("Fehler ") + QString::number(error.number) + QStringLiteral(": '") +
             error.description + QLatin1Char('\''));
}

// The hidden temporaries a killed copy left in the target folders a run walks: once its source
// file is gone no later copy of that file meets them, so each run sweeps every target folder it
// comes to, once, through the folder's descriptor. Only the user's own abandoned temporaries go
// (never one a running copy still holds); an archive's mark is the backup's to clear.
// A folder reached again under another spelling (a case-blind stick keeps "fotos" as "Fotos") is
// not swept again: through a FUSE stick's other spelling the locks of the temporaries this run
// still waits to place do not show, and they would go as abandoned.
class TargetSweep {
public:
    void operator()(const QString& folder) {
        if (m_swept.contains(folder)) return;
        m_swept.insert(folder);
        if (!m_names.takenBy(folder).isEmpty()) return;
        m_names.add(folder);
        const zip::Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.ok()) removeAbandonedTemporariesAt(dir.get(), nullptr, {}, {}, isArchiveMarkName);
    }

private:
    QSet<QString> m_swept;
    WrittenNames m_names;
};

class TreeCopy {
public:
    // skip: the copy's own target folder, which may lie inside its source (the restore list's
    // default "[Kartei]\Backup" has that shape): walked, it would be copied into itself.
    TreeCopy(qint32 flags, const FolderId& skip, FilesCopyTally& tally)
        : m_flags(flags), m_skip(skip), m_tally(tally) {
        m_set.onFailed = [this](const QString& path, const RuntimeError& error) {
            --m_tally.copied;
            fail(path, error);
        };
    }
    // Places the copies that wait; the result then counts them too.
    void finish() {
        if (!m_set.finish()) m_tally.stopped = true;
    }
    qint32 result() const { return m_first.number; }
    bool stopped() const { return m_tally.stopped; }
    void sweep(const QString& folder) { m_sweep(folder); }

    // Copies an entry of the open folder dir, whose identity is dirId.
    void copyItem(int dir, const zip::FolderId& dirId, const Entry& item, const QString& targetFolder) {
        if (m_tally.stopped) return;
        m_sweep(targetFolder);
        if (!item.leftOut.isEmpty()) {
            leftOut(item.path, item.leftOut);
            return;
        }
        if (!item.isFile && !item.isFolder) return; // devices, sockets, dangling links
        if (item.isFolder && m_skip.names(item.id)) return;
        QString target = joined(targetFolder, item.name);
        bool targetIsFolder = false;
        if (entryExists(target, &targetIsFolder)) {
            const QString earlier = item.isFile ? m_set.placedUnder(target) : QString();
            if (m_flags & kRenameOnCollision) {
                target = collisionName(targetFolder, item.name, item.isFolder);
            } else if (!earlier.isEmpty()) {
                fail(item.path, sameNameError(earlier));
                return;
            } else if (item.isFolder != targetIsFolder) {
                fail(item.path, runtimeError(75));
                return;
            } else if (item.isFile && !(m_flags & kNoConfirmation)) {
                if (!askYesNo(msgText(QStringLiteral("Soll die bereits existierende Datei '$0' mit der Datei "
                                                     "'$1' überschrieben werden?"),
                                      {target, item.path})))
                    return;
            }
        }
        if (item.isFile) {
            try {
                if (copyListed(m_set, dir, item, target))
                    ++m_tally.copied;
                else
                    m_tally.stopped = true;
            } catch (const RuntimeException& e) {
                fail(item.path, e.error());
            }
            if (!m_tally.stopped && turnStops()) m_tally.stopped = true;
            return;
        }
        m_way.append(dirId);
        copyFolder(dir, item, target);
        m_way.removeLast();
    }

private:
    void copyFolder(int parent, const Entry& item, const QString& target) {
        // A link back into the way walked would copy it for ever.
        if (m_way.contains(item.id)) {
            leftOut(item.path, zip::folderLeftOutReason(EEXIST));
            return;
        }
        // A folder copied into itself would grow while it is read.
        const QString self = QFileInfo(item.path).canonicalFilePath();
        const QString into = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
        if (into == self || into.startsWith(self + QLatin1Char('/'))) {
            fail(item.path, runtimeError(75));
            return;
        }
        // Entered only while it is still the folder listed.
        zip::FolderId reached;
        const zip::Fd folder(zip::openSubfolder(parent, QFile::encodeName(item.name), true, &reached));
        if (!folder.ok() || !(reached == item.id)) {
            leftOut(item.path, zip::folderLeftOutReason(folder.ok() ? EXDEV : errno));
            return;
        }
        if (!makeFolders(target)) {
            fail(item.path, runtimeError(75));
            return;
        }
        m_sweep(target);
        QList<Entry> entries;
        if (!listAt(folder.get(), item.path, entries, true)) {
            fail(item.path, runtimeError(70));
            return;
        }
        for (const Entry& e : entries) {
            if (m_tally.stopped) break;
            copyItem(folder.get(), item.id, e, target);
        }
    }

    void fail(const QString& path, const RuntimeError& error) {
        logNotCopied(path, error);
        if (m_first.number == 0) m_first = error;
    }

    void leftOut(const QString& path, const QString& why) {
        logFolderLeftOut(path, why);
        if (m_first.number == 0) m_first = runtimeError(75);
    }

    qint32 m_flags;
    FolderId m_skip;
    FilesCopyTally& m_tally;
    RuntimeError m_first;
    QList<zip::FolderId> m_way;
    TargetSweep m_sweep;
    FileCopySet m_set{turnStops};
};

qint32 copyFlags(qint32 mode, bool withSubfolders) {
    qint32 flags = mode;
    switch (mode) {
    case 0:
    case 2:
        flags = kNoConfirmation;
        break;
    case 1:
        flags = 0;
        break;
    case 3:
        flags = kRenameOnCollision;
        break;
    default:
        return mode;
    }
    return withSubfolders ? flags : flags | kFilesOnly;
}

qint32 runFilesCopy(const QString& source, const QString& target, qint32 flags, FilesCopyTally& tally) {
    QString src, dst;
    RuntimeError error;
    if (!localPath(source, src, &error) || !localPath(target, dst, &error)) return error.number;
    while (src.size() > 1 && src.endsWith(QLatin1Char('/')))
        src.chop(1);
    if (!makeFolders(dst)) return 75;

    QString folder, pattern;
    splitPattern(src, folder, pattern);
    TreeCopy copy(flags, FolderId::of(dst), tally);
    copy.sweep(dst);
    // Every level is walked from the pattern's folder, held open from here on.
    const zip::FolderWalk walk(folder);
    if (!walk.ok()) return runtimeErrorFromErrno(walk.error()).number;
    QList<Entry> entries;
    if (!listAt(walk.topFd(), folder, entries, true)) return runtimeError(70).number;
    if (!hasWildcard(pattern)) {
        // A plain name copies that file, or that folder with everything in it.
        const auto named = std::find_if(entries.cbegin(), entries.cend(),
                                        [&pattern](const Entry& e) { return e.name == pattern; });
        if (named == entries.cend()) return runtimeErrorFromErrno(ENOENT).number;
        if (!named->isFile && !named->isFolder && named->leftOut.isEmpty()) return 75;
        copy.copyItem(walk.topFd(), walk.topId(), *named, dst);
        copy.finish();
        return copy.result();
    }
    for (const Entry& e : entries) {
        if (copy.stopped()) break;
        if (!matchesFilePattern(e.name, pattern)) continue;
        if ((e.isFolder || !e.leftOut.isEmpty()) && (flags & kFilesOnly)) continue;
        copy.copyItem(walk.topFd(), walk.topId(), e, dst);
    }
    copy.finish();
    return copy.result();
}

double dayNumberOf(const struct timespec& t) {
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(t.tv_sec);
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return joinDayAndTime(dateSerial(d.year(), d.month(), d.day()),
                          timeSerial(tm.hour(), tm.minute(), tm.second()));
}

void showProgress(QWidget* box, double percent) {
    if (box) box->setProperty("text", Variant(percent).toString());
}

// Copies the missing and newer files of the open folder dir (path names it) that match pattern
// into target; the number not copied.
qint32 copyChangedAt(FileCopySet& set, TargetSweep& sweep, int dir, const QString& path,
                     const QString& pattern, const QString& target, QWidget* progressBox, qint32 total,
                     qint32 index, FilesCopyTally& tally) {
    QString dst;
    RuntimeError error;
    if (!localPath(target, dst, &error)) {
        writeLog(errorLogLine(QStringLiteral("FilesCopyChanged"), error) + QStringLiteral(" - '") + path +
                 QStringLiteral("' -> '") + target + QLatin1Char('\''));
        return 1;
    }
    if (!PathExists(target)) MakePath(target);
    bool isFolder = false;
    if (!entryExists(dst, &isFolder) || !isFolder) {
        writeLog(errorLogLine(QStringLiteral("FilesCopyChanged"), runtimeError(75)) + QStringLiteral(" - '") +
                 target + QLatin1Char('\''));
        return 1;
    }
    sweep(dst);
    QList<Entry> entries;
    if (!listAt(dir, path, entries, false)) {
        writeLog(errorLogLine(QStringLiteral("FilesCopyChanged"), runtimeError(70)) + QStringLiteral(" - '") +
                 path + QLatin1Char('\''));
        return 1;
    }
    const double files = std::max<qsizetype>(
        1, std::count_if(entries.cbegin(), entries.cend(), [](const Entry& e) { return e.isFile; }));
    const double step = 100.0 / std::max(1, total);
    const int at = std::max(1, index);

    qint32 failures = 0;
    int done = 0;
    for (const Entry& e : entries) {
        if (!e.isFile || !matchesFilePattern(e.name, pattern)) continue;
        struct stat from {
        }, to{};
        const int source = zip::openFileIn(dir, QFile::encodeName(e.name), &from);
        const int openError = errno;
        if (source < 0 && openError != ENOENT) {
            logNotCopied(e.name, openError == EINVAL ? runtimeError(75) : runtimeErrorFromErrno(openError));
            ++failures;
        } else if (source < 0) {
            showMessage(
                msgText(QStringLiteral("Die zuvor existierende Datei '$0' wurde zum Kopieren nicht mehr "
                                       "gefunden!"),
                        {e.path}),
                msgCritical);
            ++failures;
        } else if (const QString earlier = set.placedUnder(joined(dst, e.name)); !earlier.isEmpty()) {
            // The target's name holds a file this run copied under another spelling: its time
            // tells nothing of this one, which is not copied over it.
            logNotCopied(e.path, sameNameError(earlier));
            ++failures;
            ::close(source);
        } else {
            const QString toPath = joined(dst, e.name);
            // Anything but a file in the target's place is no copy: FileCopy then reports it.
            const bool exists =
                ::stat(QFile::encodeName(toPath).constData(), &to) == 0 && S_ISREG(to.st_mode);
            // Times count to the second, as the files' times always did on the old systems.
            const bool newer = exists && from.st_mtim.tv_sec > to.st_mtim.tv_sec;
            if (newer)
                writeTrace(QStringLiteral("Die Datei '") + e.path + QStringLiteral("' (") +
                           dateToText(dayNumberOf(from.st_mtim)) +
                           QStringLiteral(") ist neuer als die Zieldatei '") + toPath +
                           QStringLiteral("' (") + dateToText(dayNumberOf(to.st_mtim)) + QLatin1Char(')'));
            if (!exists || newer) {
                writeTrace(QStringLiteral("FileCopy ") + e.path + QStringLiteral(", ") + toPath);
                try {
                    if (set.copy(source, e.path, toPath))
                        ++tally.copied;
                    else
                        tally.stopped = true;
                } catch (const RuntimeException& ex) {
                    logNotCopied(e.name, ex.error());
                    ++failures;
                }
                writeTrace(QStringLiteral("FileCopy beendet"));
            } else {
                set.keep(toPath);
            }
            ::close(source);
            if (tally.stopped) break;
        }
        ++done;
        showProgress(progressBox, step * (at - 1) + step * (done / files));
        if (turnStops()) {
            tally.stopped = true;
            break;
        }
    }
    return failures;
}

// A folder below the top of a walk.
struct Subfolder {
    QString relative; // "" for the top
    QString path;     // as shown in the log
    QByteArray name;
    zip::FolderId id;
};

// The subfolders of the open folder dir: its own first, then those below each in turn. Folders
// not walked are logged and counted in leftOut.
void collectSubfolders(int dir, const Subfolder& here, const FolderId& skip, QList<zip::FolderId>& way,
                       QList<Subfolder>& out, qint32& leftOut) {
    const auto left = [&leftOut](const QString& path, const QString& why) {
        logFolderLeftOut(path, why);
        ++leftOut;
    };
    QList<Entry> entries;
    if (!listAt(dir, here.path, entries, true)) {
        left(here.path, fileErrorReason(errno));
        return;
    }
    way.append(here.id);
    QList<Subfolder> found;
    for (const Entry& e : std::as_const(entries)) {
        if (!e.leftOut.isEmpty()) {
            left(e.path, e.leftOut);
        } else if (!e.isFolder || skip.names(e.id)) {
            continue;
        } else if (way.contains(e.id)) {
            left(e.path, zip::folderLeftOutReason(EEXIST));
        } else {
            found.append({here.relative.isEmpty() ? e.name : here.relative + QLatin1Char('/') + e.name,
                          e.path, QFile::encodeName(e.name), e.id});
        }
    }
    out += found;
    for (const Subfolder& sub : std::as_const(found)) {
        zip::FolderId reached;
        const zip::Fd folder(zip::openSubfolder(dir, sub.name, true, &reached));
        if (!folder.ok() || !(reached == sub.id)) {
            left(sub.path, zip::folderLeftOutReason(folder.ok() ? EXDEV : errno));
            continue;
        }
        collectSubfolders(folder.get(), sub, skip, way, out, leftOut);
    }
    way.removeLast();
}

} // namespace

void logFolderLeftOut(const QString& path, const QString& why) {
    writeLog(msgText(QStringLiteral("Fehler: Der Ordner '$0' wurde nicht gesichert: $1!"), {path, why}));
}

bool isProgramTemporary(const QString& name) {
    return name.startsWith(QLatin1String(kCompactTempPrefix)) ||
           isLockedTemporaryName(QFile::encodeName(name).constData());
}

bool matchesFilePattern(const QString& name, const QString& pattern) {
    if (isProgramTemporary(name)) return false;
    if (globMatch(name, pattern)) return true;
    // "*.*" and "x.*" take names without a dot too.
    return pattern.endsWith(QLatin1String(".*")) && globMatch(name, pattern.left(pattern.size() - 2));
}

qint32 FilesCopy(const QString& source, const QString& target, bool withSubfolders, qint32 mode,
                 FilesCopyTally* tally) {
    writeTrace(QStringLiteral("FilesCopy - Start: ") + source + QStringLiteral(" nach ") + target);
    FilesCopyTally own;
    FilesCopyTally& counted = tally ? *tally : own;
    counted = {};
    const qint32 result = runFilesCopy(source, target, copyFlags(mode, withSubfolders), counted);
    if (result > 0)
        writeLog(QStringLiteral("FilesCopy() '") + source + QStringLiteral("' nach '") + target +
                 QStringLiteral("' nicht erfolgreich!  (Fehler ") + QString::number(result) +
                 QLatin1Char(')'));
    writeTrace(QStringLiteral("FilesCopy - Ende"));
    return result;
}

qint32 FilesCopyChanged(const QString& source, const QString& target, bool recurse, QWidget* progressBox,
                        qint32 total, qint32 index, FilesCopyTally* tally) {
    FilesCopyTally own;
    FilesCopyTally& counted = tally ? *tally : own;
    counted = {};
    writeTrace(QStringLiteral("FilesCopyChanged - Start: ") + source + QStringLiteral(" nach ") + target);
    QString top = target;
    if (!top.isEmpty() && !isSeparator(top.back())) top += QLatin1Char('/');
    qint32 failures = 0;
    // The copies that could not be placed once they were whole.
    qint32 unplaced = 0;
    FileCopySet set(turnStops);
    TargetSweep sweep;
    set.onFailed = [&](const QString& path, const RuntimeError& error) {
        logNotCopied(path, error);
        --counted.copied;
        ++unplaced;
    };
    QString src, folder, pattern;
    RuntimeError error;
    if (!localPath(source, src, &error)) {
        writeLog(errorLogLine(QStringLiteral("FilesCopyChanged"), error) + QStringLiteral(" - '") + source +
                 QStringLiteral("' -> '") + target + QLatin1Char('\''));
        writeTrace(QStringLiteral("FilesCopyChanged - Ende"));
        return 1;
    }
    splitPattern(src, folder, pattern);
    // Every level is walked from the pattern's folder, held open from here on.
    const zip::FolderWalk walk(folder);
    if (!walk.ok()) {
        writeLog(errorLogLine(QStringLiteral("FilesCopyChanged"),
                              walk.error() == ENOENT || walk.error() == ENOTDIR ? runtimeError(76)
                                                                                : runtimeError(70)) +
                 QStringLiteral(" - '") + folder + QLatin1Char('\''));
        failures = 1;
    } else if (recurse) {
        // The target inside the source is no source: each run would copy it into itself again.
        QString localTarget;
        if (localPath(target, localTarget) && !PathExists(localTarget)) MakePath(localTarget);
        const FolderId skip = FolderId::of(localTarget);
        QList<Subfolder> folders{{QString(), folder, QByteArray(), walk.topId()}};
        QList<zip::FolderId> way;
        collectSubfolders(walk.topFd(), folders.first(), skip, way, folders, failures);
        const qint32 n = static_cast<qint32>(folders.size());
        for (qint32 i = 1; i <= n && !counted.stopped; ++i) {
            const Subfolder& f = folders[i - 1];
            // Entered only while each level is still the folder listed.
            const zip::Fd dir = walk.openFolder(f.relative, &f.id);
            if (!dir.ok()) {
                logFolderLeftOut(f.path, zip::folderLeftOutReason(errno));
                ++failures;
            } else {
                failures +=
                    copyChangedAt(set, sweep, dir.get(), f.path, pattern,
                                  f.relative.isEmpty() ? top : top + f.relative, progressBox, n, i, counted);
            }
            if (counted.stopped) break;
            showProgress(progressBox, 100.0 * i / n);
            if (turnStops()) counted.stopped = true;
        }
    } else {
        failures =
            copyChangedAt(set, sweep, walk.topFd(), folder, pattern, top, progressBox, total, index, counted);
    }
    if (!set.finish()) counted.stopped = true;
    failures += unplaced;
    writeTrace(QStringLiteral("FilesCopyChanged - Ende"));
    return failures;
}

void collectFolders(const QString& folder, QStringList& list) {
    if (list.isEmpty()) list.append(folder);
    QString parent = folder;
    QStringList names;
    listSubfolders(parent, names);
    QStringList found;
    for (const QString& name : names) {
        found.append(parent + name);
        list.append(found.last());
    }
    for (const QString& sub : found)
        collectFolders(sub, list);
}

qint32 listSubfolders(QString& folder, QStringList& names) {
    if (folder.isEmpty() || !isSeparator(folder.back())) folder += QLatin1Char('/');
    QString local;
    QList<Entry> entries;
    if (localPath(folder, local)) listFolder(local, entries, true, nullptr);
    qint32 count = 0;
    for (const Entry& e : entries) {
        if (!e.isFolder) continue;
        names.append(e.name);
        ++count;
    }
    return count;
}

qint32 countFolderFiles(const QString& folder) {
    QString local;
    QList<Entry> entries;
    if (!localPath(folder, local) || !listFolder(local, entries, false, nullptr)) return 0;
    return static_cast<qint32>(
        std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.isFile; }));
}

} // namespace kivra

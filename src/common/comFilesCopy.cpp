// Copying many files: FilesCopy (all files of a pattern, our own stand-in for the shell's copy)
// and FilesCopyChanged (only missing or newer files), with the folder listings they share.

#include "common/comFileHandling.h"

#include "common/comBusyCancelScope.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comTempFiles.h"
#include "platform/variant/Variant.h"
#include "platform/zip/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cerrno>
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
    QString path;
    QString folder;        // the folder listed
    bool isFile = false;   // a regular file, through a link of the user's own too
    bool isFolder = false; // a real folder, never a link to one
};

// Whether a link is the user's: one another account put into a shared folder may name any file
// of the user's, which a copy would then carry to wherever the copy goes.
bool ownLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// Copies a listed file through a descriptor opened without following another account's link
// (the name may have been swapped for one since the listing). Throws RuntimeException.
void copyListed(const Entry& item, const QString& target) {
    const int fd = zip::openListedFile(item.folder, item.name);
    if (fd < 0) throw RuntimeException(errno == EINVAL ? runtimeError(75) : runtimeErrorFromErrno(errno));
    try {
        FileCopyOpened(fd, item.path, target);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// A folder's identity, to leave it out of a walk whatever the spelling that reaches it.
struct FolderId {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    static FolderId of(const QString& path) {
        FolderId id;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            id.known = true;
            id.dev = st.st_dev;
            id.ino = st.st_ino;
        }
        return id;
    }
    bool names(const QString& path) const {
        struct stat st {};
        return known && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_dev == dev &&
               st.st_ino == ino;
    }
};

// The entries of a folder in name order; false when the folder cannot be listed.
bool listFolder(const QString& folder, QList<Entry>& entries, bool withHidden, RuntimeError* error) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(folder);
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = runtimeError(76);
        return false;
    }
    QDir dir(folder);
    if (!dir.isReadable()) {
        if (error) *error = runtimeError(70);
        return false;
    }
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (withHidden) filters |= QDir::Hidden;
    const QFileInfoList infos = dir.entryInfoList(filters, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : infos) {
        Entry e;
        e.name = info.fileName();
        e.path = info.filePath();
        e.folder = folder;
        e.isFile = info.isFile() && (!info.isSymLink() || ownLink(e.path));
        e.isFolder = info.isDir() && !info.isSymLink();
        entries.append(e);
    }
    return true;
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
    return QDir().mkpath(local);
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

class TreeCopy {
public:
    // skip: the copy's own target folder, which may lie inside its source (the restore list's
    // default "[Kartei]\Backup" has that shape): walked, it would be copied into itself.
    TreeCopy(qint32 flags, const FolderId& skip) : m_flags(flags), m_skip(skip) {}
    qint32 result() const { return m_first.number; }

    void copyItem(const Entry& item, const QString& targetFolder) {
        if (!item.isFile && !item.isFolder) return; // links to folders, devices, sockets
        if (item.isFolder && m_skip.names(item.path)) return;
        QString target = joined(targetFolder, item.name);
        bool targetIsFolder = false;
        if (entryExists(target, &targetIsFolder)) {
            if (m_flags & kRenameOnCollision) {
                target = collisionName(targetFolder, item.name, item.isFolder);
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
                copyListed(item, target);
            } catch (const RuntimeException& e) {
                fail(item.path, e.error());
            }
            return;
        }
        copyFolder(item.path, target);
    }

private:
    void copyFolder(const QString& folder, const QString& target) {
        // A folder copied into itself would grow while it is read.
        const QString self = QFileInfo(folder).canonicalFilePath();
        const QString into = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
        if (into == self || into.startsWith(self + QLatin1Char('/'))) {
            fail(folder, runtimeError(75));
            return;
        }
        if (!makeFolders(target)) {
            fail(folder, runtimeError(75));
            return;
        }
        QList<Entry> entries;
        RuntimeError error;
        if (!listFolder(folder, entries, true, &error)) {
            fail(folder, error);
            return;
        }
        for (const Entry& e : entries)
            copyItem(e, target);
    }

    void fail(const QString& path, const RuntimeError& error) {
        logNotCopied(path, error);
        if (m_first.number == 0) m_first = error;
    }

    qint32 m_flags;
    FolderId m_skip;
    RuntimeError m_first;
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

qint32 runFilesCopy(const QString& source, const QString& target, qint32 flags) {
    QString src, dst;
    RuntimeError error;
    if (!localPath(source, src, &error) || !localPath(target, dst, &error)) return error.number;
    while (src.size() > 1 && src.endsWith(QLatin1Char('/')))
        src.chop(1);
    if (!makeFolders(dst)) return 75;

    QString folder, pattern;
    splitPattern(src, folder, pattern);
    TreeCopy copy(flags, FolderId::of(dst));
    if (!hasWildcard(pattern)) {
        // A plain name copies that file, or that folder with everything in it.
        struct stat st {};
        if (::stat(QFile::encodeName(src).constData(), &st) != 0) return runtimeErrorFromErrno(errno).number;
        Entry item;
        item.name = QFileInfo(src).fileName();
        item.path = src;
        item.folder = folder;
        item.isFile = S_ISREG(st.st_mode);
        item.isFolder = S_ISDIR(st.st_mode) && !QFileInfo(src).isSymLink();
        if (!item.isFile && !item.isFolder) return 75;
        copy.copyItem(item, dst);
        return copy.result();
    }
    QList<Entry> entries;
    if (!listFolder(folder, entries, true, &error)) return error.number;
    for (const Entry& e : entries) {
        if (!matchesFilePattern(e.name, pattern)) continue;
        if (e.isFolder && (flags & kFilesOnly)) continue;
        copy.copyItem(e, dst);
    }
    return copy.result();
}

double dayNumberOf(const struct timespec& t) {
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(t.tv_sec);
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return dateSerial(d.year(), d.month(), d.day()) + timeSerial(tm.hour(), tm.minute(), tm.second());
}

void showProgress(QWidget* box, double percent) {
    if (box) box->setProperty("text", Variant(percent).toString());
}

qint32 copyChangedFolder(const QString& source, const QString& target, QWidget* progressBox, qint32 total,
                         qint32 index) {
    QString src, dst;
    RuntimeError error;
    if (!localPath(source, src, &error) || !localPath(target, dst, &error)) {
        writeLog(errorLogLine(QStringLiteral("FilesCopyChanged"), error) + QStringLiteral(" - '") + source +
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
    QString folder, pattern;
    splitPattern(src, folder, pattern);
    QList<Entry> entries;
    if (!listFolder(folder, entries, false, &error)) {
        writeLog(errorLogLine(QStringLiteral("FilesCopyChanged"), error) + QStringLiteral(" - '") + folder +
                 QLatin1Char('\''));
        return 1;
    }
    const double files = std::max(1, countFolderFiles(folder));
    const double step = 100.0 / std::max(1, total);
    const int at = std::max(1, index);

    qint32 failures = 0;
    int done = 0;
    for (const Entry& e : entries) {
        if (!e.isFile || !matchesFilePattern(e.name, pattern)) continue;
        struct stat from {
        }, to{};
        const int source = zip::openListedFile(e.folder, e.name, &from);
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
                    FileCopyOpened(source, e.path, toPath);
                } catch (const RuntimeException& ex) {
                    logNotCopied(e.name, ex.error());
                    ++failures;
                }
                writeTrace(QStringLiteral("FileCopy beendet"));
            }
            ::close(source);
        }
        ++done;
        showProgress(progressBox, step * (at - 1) + step * (done / files));
        comBusyCancelScope::letEventsRun();
    }
    return failures;
}

} // namespace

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

qint32 FilesCopy(const QString& source, const QString& target, bool withSubfolders, qint32 mode) {
    writeTrace(QStringLiteral("FilesCopy - Start: ") + source + QStringLiteral(" nach ") + target);
    const qint32 result = runFilesCopy(source, target, copyFlags(mode, withSubfolders));
    if (result > 0)
        writeLog(QStringLiteral("FilesCopy() '") + source + QStringLiteral("' nach '") + target +
                 QStringLiteral("' nicht erfolgreich!  (Fehler ") + QString::number(result) +
                 QLatin1Char(')'));
    writeTrace(QStringLiteral("FilesCopy - Ende"));
    return result;
}

qint32 FilesCopyChanged(const QString& source, const QString& target, bool recurse, QWidget* progressBox,
                        qint32 total, qint32 index) {
    writeTrace(QStringLiteral("FilesCopyChanged - Start: ") + source + QStringLiteral(" nach ") + target);
    QString top = target;
    if (!top.isEmpty() && !isSeparator(top.back())) top += QLatin1Char('/');
    qint32 failures = 0;
    if (recurse) {
        QString folder, pattern;
        splitPattern(source, folder, pattern);
        QStringList folders;
        collectFolders(folder, folders);
        // The target inside the source is no source: each run would copy it into itself again.
        QString localTarget;
        if (localPath(target, localTarget) && !PathExists(localTarget)) MakePath(localTarget);
        const FolderId skip = FolderId::of(localTarget);
        QString skipped;
        const qint32 n = static_cast<qint32>(folders.size());
        for (qint32 i = 1; i <= n; ++i) {
            const QString& f = folders[i - 1];
            if (f.trimmed().isEmpty()) continue;
            if (!skipped.isEmpty() && f.startsWith(skipped)) continue;
            if (skip.names(f)) {
                skipped = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
                continue;
            }
            QString below = f.mid(folder.size());
            while (!below.isEmpty() && isSeparator(below.front()))
                below.remove(0, 1);
            failures += copyChangedFolder(joined(f, pattern), top + below, progressBox, n, i);
            showProgress(progressBox, 100.0 * i / n);
            comBusyCancelScope::letEventsRun();
        }
    } else {
        failures = copyChangedFolder(source, top, progressBox, total, index);
    }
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

#include "backup/comRestoreJournal.h"

#include "common/comLogFile.h"
#include "common/comMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

const char kStaging[] = ".kivra-wiederherstellung";
const char kHeader[] = "KIVRA-WIEDERHERSTELLUNG 1";
const char kEnd[] = "ENDE";
const char kJournal[] = "journal";
const char kAreas[] = "bereiche";

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString withoutSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool present(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

void syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Every file system a restore touched, made durable at once.
void syncAll(const QStringList& folders) {
    for (const QString& folder : folders) {
        const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        ::syncfs(fd);
        ::close(fd);
    }
}

// One move of the journal: old keeps the file that target had, until the end.
struct JournalEntry {
    QByteArray staged;
    QByteArray target;
    QByteArray old;
    bool existed = false;
};

QByteArray journalLine(const JournalEntry& e) {
    return "D " + e.staged.toPercentEncoding() + ' ' + e.target.toPercentEncoding() + ' ' +
           e.old.toPercentEncoding() + ' ' + (e.existed ? '1' : '0') + '\n';
}

// False when the journal is not whole: it was written under another name and renamed, so a
// torn one is no journal of ours and means nothing was moved yet.
bool readJournal(const QString& path, QList<JournalEntry>& entries) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kHeader) return false;
    bool ended = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line == kEnd) {
            ended = true;
            break;
        }
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 5 || parts.at(0) != "D") return false;
        entries.append({QByteArray::fromPercentEncoding(parts.at(1)),
                        QByteArray::fromPercentEncoding(parts.at(2)),
                        QByteArray::fromPercentEncoding(parts.at(3)), parts.at(4) == "1"});
    }
    return ended;
}

bool makeParent(const QByteArray& target) {
    const QString parent = QFileInfo(QFile::decodeName(target)).absolutePath();
    return QDir().mkpath(parent);
}

// The move of one entry, where it stopped: the old file aside first, then the new one in.
bool forward(const JournalEntry& e) {
    if (!present(e.staged)) return true;
    if (present(e.target) && !present(e.old) && ::rename(e.target.constData(), e.old.constData()) != 0)
        return false;
    return makeParent(e.target) && ::rename(e.staged.constData(), e.target.constData()) == 0;
}

bool undo(const JournalEntry& e) {
    if (present(e.old)) return ::rename(e.old.constData(), e.target.constData()) == 0;
    // Moved in where nothing was: back to its staged place, the cleanup takes it.
    if (!e.existed && !present(e.staged) && present(e.target))
        return ::rename(e.target.constData(), e.staged.constData()) == 0;
    return true;
}

enum class Applied { Finished, Undone, Stuck };

// Finishes the journal's moves, or undoes them all when one fails. Stuck: an old file could not
// be put back either; then the journal and the staging folders stay for the next start.
Applied applyJournal(const QList<JournalEntry>& entries) {
    for (const JournalEntry& e : entries) {
        if (forward(e)) continue;
        const int error = errno;
        writeLog(msgText(QStringLiteral("Fehler: Die Datei '$0' konnte nicht an ihren Platz gebracht werden "
                                        "($1); die Daten-Wiederherstellung wird rückgängig gemacht!"),
                         {QFile::decodeName(e.target), QString::fromLocal8Bit(std::strerror(error))}));
        bool stuck = false;
        for (const JournalEntry& back : entries) {
            if (undo(back)) continue;
            stuck = true;
            writeLog(msgText(QStringLiteral("Fehler: Die Datei '$0' konnte nicht zurückgestellt werden; sie "
                                            "liegt noch unter '$1'!"),
                             {QFile::decodeName(back.target), QFile::decodeName(back.old)}));
        }
        return stuck ? Applied::Stuck : Applied::Undone;
    }
    return Applied::Finished;
}

QStringList readAreas(const QString& path) {
    QStringList areas;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return areas;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QString area = QFile::decodeName(QByteArray::fromPercentEncoding(line));
        // Only staging folders are ever removed, whatever the list says.
        if (QFileInfo(area).fileName() == QLatin1String(kStaging) && QDir::isAbsolutePath(area))
            areas.append(area);
    }
    return areas;
}

// Removes a staging folder but the bookkeeping of the data folder's one; true when it held
// anything of a restore.
bool clearArea(const QString& area, bool keepBookkeeping) {
    QDir dir(area);
    if (!dir.exists()) return false;
    bool held = false;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString name = info.fileName();
        if (keepBookkeeping && (name == QLatin1String(kJournal) || name == QLatin1String(kAreas))) continue;
        held = true;
        if (info.isDir() && !info.isSymLink())
            QDir(info.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(info.absoluteFilePath());
    }
    if (!keepBookkeeping) dir.rmdir(area);
    return held;
}

// Takes the lock of a restore in area: -1 when another program's restore holds it or the
// bookkeeping cannot be written.
int lockArea(const QString& area, bool create) {
    if (create && !QDir().mkpath(area)) return -1;
    const QByteArray path = encoded(area + QLatin1Char('/') + QLatin1String(kAreas));
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        // A cleanup may have removed the list between the open and the lock.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        ::close(fd);
        if (!create) return -1;
    }
}

// Removes every staging folder the list names, the data folder's own last, the journal after
// the staged files so that a program killed here finds the moves done.
void removeAreas(const QString& area, const QStringList& areas, bool& held) {
    for (const QString& other : areas)
        if (other != area && clearArea(other, false)) held = true;
    if (clearArea(area, true)) held = true;
    QFile::remove(area + QLatin1Char('/') + QLatin1String(kJournal));
    syncFolder(area);
    QFile::remove(area + QLatin1Char('/') + QLatin1String(kAreas));
    QDir().rmdir(area);
}

QString areaOf(const QString& dataFolder) {
    return withoutSlash(QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath())) + QLatin1Char('/') +
           QLatin1String(kStaging);
}

RestoreRecovery recoverLocked(const QString& area, int* files) {
    const QStringList areas = readAreas(area + QLatin1Char('/') + QLatin1String(kAreas));
    QList<JournalEntry> entries;
    RestoreRecovery outcome = RestoreRecovery::Nothing;
    if (readJournal(area + QLatin1Char('/') + QLatin1String(kJournal), entries)) {
        const Applied applied = applyJournal(entries);
        syncAll(areas);
        if (files) *files = static_cast<int>(entries.size());
        // Nothing is removed while a file waits in the staging folders to be put back.
        if (applied == Applied::Stuck) return RestoreRecovery::Undone;
        outcome = applied == Applied::Finished ? RestoreRecovery::Finished : RestoreRecovery::Undone;
    }
    bool held = false;
    removeAreas(area, areas, held);
    if (outcome == RestoreRecovery::Nothing && held) outcome = RestoreRecovery::Discarded;
    return outcome;
}

} // namespace

QString restoreStagingName() {
    return QLatin1String(kStaging);
}

RestoreRecovery comBackupRecoverRestore(const QString& dataFolder, int* files) {
    if (files) *files = 0;
    if (dataFolder.trimmed().isEmpty()) return RestoreRecovery::Nothing;
    const QString area = areaOf(dataFolder);
    if (!QFileInfo(area).isDir()) return RestoreRecovery::Nothing;
    const int lock = lockArea(area, false);
    if (lock < 0) {
        // No list: a restore killed before it wrote one left at most an empty folder.
        if (!QFileInfo::exists(area + QLatin1Char('/') + QLatin1String(kAreas))) {
            bool held = clearArea(area, false);
            return held ? RestoreRecovery::Discarded : RestoreRecovery::Nothing;
        }
        return RestoreRecovery::Nothing;
    }
    const RestoreRecovery outcome = recoverLocked(area, files);
    ::close(lock);
    const QString folder = QDir::toNativeSeparators(withoutSlash(dataFolder));
    switch (outcome) {
    case RestoreRecovery::Nothing:
        break;
    case RestoreRecovery::Discarded:
        writeLog(msgText(
            QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wurde verworfen; "
                           "die Dateien sind unverändert."),
            {folder}));
        break;
    case RestoreRecovery::Finished:
        writeLog(msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wurde "
                                        "abgeschlossen ($1 Dateien)."),
                         {folder, files ? *files : 0}));
        break;
    case RestoreRecovery::Undone:
        writeLog(
            msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wurde "
                                   "rückgängig gemacht; die Dateien sind wie vor der Wiederherstellung."),
                    {folder}));
        break;
    }
    return outcome;
}

RestoreTransaction::RestoreTransaction(const QString& dataFolder) : m_area(areaOf(dataFolder)) {
    comBackupRecoverRestore(dataFolder);
    m_lock = lockArea(m_area, true);
    if (m_lock < 0) {
        m_error =
            msgText(QStringLiteral("Im Ordner '$0' läuft bereits eine Daten-Wiederherstellung, oder er kann "
                                   "nicht beschrieben werden!"),
                    {withoutSlash(dataFolder)});
        return;
    }
    ::ftruncate(m_lock, 0);
    m_areas.append(m_area);
    writeAll(m_lock, QFile::encodeName(m_area).toPercentEncoding() + '\n');
    ::fsync(m_lock);
}

RestoreTransaction::~RestoreTransaction() {
    if (m_lock < 0) return;
    bool held = false;
    if (!m_stuck) removeAreas(m_area, m_areas, held);
    ::close(m_lock);
}

QString RestoreTransaction::stageFolder(const QString& root) {
    if (m_lock < 0) return QString();
    const QString area = withoutSlash(QDir::cleanPath(QFileInfo(root).absoluteFilePath())) +
                         QLatin1Char('/') + QLatin1String(kStaging);
    if (!m_areas.contains(area)) {
        // Listed before it is made, so that the next start finds it whenever this program dies.
        if (!writeAll(m_lock, QFile::encodeName(area).toPercentEncoding() + '\n') || ::fsync(m_lock) != 0)
            return QString();
        m_areas.append(area);
    }
    if (!QDir().mkpath(area)) return QString();
    QByteArray stage = encoded(area + QStringLiteral("/neu-XXXXXX"));
    if (!::mkdtemp(stage.data())) return QString();
    return QFile::decodeName(stage);
}

void RestoreTransaction::add(const QString& staged, const QString& target) {
    drop(target);
    m_moves.append({staged, target});
}

void RestoreTransaction::drop(const QString& target) {
    for (qsizetype i = 0; i < m_moves.size(); ++i)
        if (m_moves.at(i).target == target) {
            m_moves.removeAt(i);
            return;
        }
}

bool RestoreTransaction::has(const QString& target) const {
    for (const Move& m : m_moves)
        if (m.target == target) return true;
    return false;
}

bool RestoreTransaction::commit() {
    if (m_lock < 0) return false;
    if (m_moves.isEmpty()) return true;
    QList<JournalEntry> entries;
    QByteArray text = QByteArray(kHeader) + '\n';
    int number = 0;
    for (const Move& m : m_moves) {
        // The old file waits in the staging folder of the new one: the same file system.
        QString area;
        for (const QString& a : m_areas)
            if (m.staged.startsWith(a + QLatin1Char('/')) && a.size() > area.size()) area = a;
        const QString oldFolder = area + QStringLiteral("/alt");
        if (number == 0 || !QFileInfo(oldFolder).isDir()) QDir().mkpath(oldFolder);
        JournalEntry e{encoded(m.staged), encoded(m.target),
                       encoded(oldFolder + QLatin1Char('/') + QString::number(++number)), false};
        e.existed = present(e.target);
        entries.append(e);
        text += journalLine(e);
    }
    text += QByteArray(kEnd) + '\n';
    // Every staged file is on the disk before the journal names it.
    syncAll(m_areas);
    const QString journal = m_area + QLatin1Char('/') + QLatin1String(kJournal);
    const QByteArray temporary = encoded(journal + QStringLiteral(".neu"));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!written || ::rename(temporary.constData(), encoded(journal).constData()) != 0) {
        writeLog(msgText(QStringLiteral("Fehler: Das Journal der Daten-Wiederherstellung '$0' kann nicht "
                                        "geschrieben werden; es wurde nichts verändert!"),
                         {journal}));
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(m_area);
    const Applied applied = applyJournal(entries);
    syncAll(m_areas);
    m_stuck = applied == Applied::Stuck;
    return applied == Applied::Finished;
}

} // namespace kivra

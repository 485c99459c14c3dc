#include "common/comRegistry.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"

#include "common/comIniFile.h"
#include "common/comMessage.h"
#include "common/comTickCount.h"
#include "platform/variant/comWholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kivra {

namespace {

const QString kYes = QStringLiteral("Ja");
const QString kNo = QStringLiteral("Nein");

// The file's layout treats "/" and "\" in names as group separators and keeps no other way to
// hold them, so a name carries them (and the escape character itself) percent-encoded. The file
// encodes "%" once more, which keeps the round trip exact.
QString encodeName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QStringList sectionPath(const QString& keyPath) {
    QStringList parts;
    for (const QString& p : keyPath.split(QLatin1Char('\\')))
        if (!p.isEmpty()) parts.append(encodeName(p));
    return parts;
}

struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const QString& path) {
    FileIdentity id;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

// Every program of the user's that stores into a settings file holds the lock of the file
// beside it (".<name>.kivlock") from its read to its rename, so no store writes over what another
// wrote since its read. The lock file is never removed: a removed one would let two programs
// hold locks on two different files of the same name. It is the user's own, made private, and
// never taken through a link or from another account, whose program could hold the user's
// settings for ever. A lock held longer than kLockWaitMs (a program that hangs with it) is given
// up on: the change stays pending in memory and is written at the next store.
constexpr quint32 kLockWaitMs = 2000;
// At the end nothing comes after: the last store waits longer before the values are lost.
constexpr quint32 kEndWaitMs = 15000;

enum class LockWait { Taken, Busy, Unsupported };

// Takes the lock of fd, waiting at most waitMs. The wait sits in the lock's own queue, where the
// release wakes it at once: a program that looked again every few milliseconds lost the lock to
// busy writers that took it between two looks. The blocking call waits on a thread of its own,
// on a second descriptor of the same open file; when the time is up it is left behind, and lets
// go of the lock the moment it gets it.
LockWait lockWithin(int fd, quint32 waitMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockWait::Taken;
    if (errno != EWOULDBLOCK && errno != EINTR) return LockWait::Unsupported;
    if (waitMs == 0) return LockWait::Busy;
    struct Wait {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool taken = false;
        bool abandoned = false;
    };
    const auto wait = std::make_shared<Wait>();
    const int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (second < 0) return LockWait::Busy;
    try {
        std::thread([wait, second] {
            int result = 0;
            while ((result = ::flock(second, LOCK_EX)) != 0 && errno == EINTR) {
            }
            const std::lock_guard<std::mutex> lock(wait->mutex);
            wait->done = true;
            wait->taken = result == 0;
            if (wait->abandoned && wait->taken) ::flock(second, LOCK_UN);
            ::close(second);
            wait->ended.notify_all();
        }).detach();
    } catch (...) {
        ::close(second);
        return LockWait::Busy;
    }
    // The deadline is read from the program's clock, a slice at a time.
    const quint32 started = tickCount();
    std::unique_lock<std::mutex> lock(wait->mutex);
    for (;;) {
        const quint32 spent = ticksBetween(started, tickCount());
        if (spent >= waitMs) {
            wait->abandoned = true;
            return LockWait::Busy;
        }
        const auto slice = std::chrono::milliseconds(std::min<quint32>(waitMs - spent, 50));
        if (wait->ended.wait_for(lock, slice, [&wait] { return wait->done; }))
            return wait->taken ? LockWait::Taken : LockWait::Unsupported;
    }
}

class SettingsLock {
public:
    enum State { Held, Unlockable, Busy, Foreign };

    explicit SettingsLock(const QString& settingsPath, quint32 waitMs = kLockWaitMs) : m_waitMs(waitMs) {
        const QFileInfo info(settingsPath);
        m_path = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".kivlock");
        QDir().mkpath(info.absolutePath());
        m_state = take();
    }
    ~SettingsLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    // Held, or a folder where no lock file can be made (the write that follows fails on its
    // own and says why): the store goes on.
    bool mayWrite() const { return m_state == Held || m_state == Unlockable; }
    // Why the store waits for the next one.
    QString refusal() const {
        if (m_state == Foreign)
            return reason() +
                   QStringLiteral(" Die Änderungen bleiben nur bis zum Ende des Programms erhalten.");
        return reason() + QStringLiteral(" Die Änderungen werden beim nächsten Speichern geschrieben.");
    }
    // The same without what becomes of the changes.
    QString reason() const {
        if (m_state == Foreign)
            return QStringLiteral("Die Sperrdatei '") + m_path +
                   QStringLiteral("' gehört nicht diesem Benutzer oder ist keine gewöhnliche Datei.");
        const QString seconds =
            m_waitMs == 2000 ? QStringLiteral("zwei") : QString::number((m_waitMs + 999) / 1000);
        return msgText(QStringLiteral("Ein anderes Programm hält die Sperrdatei '$0' seit über $1 Sekunden."),
                       {m_path, seconds});
    }

private:
    State take() {
        const QByteArray name = QFile::encodeName(m_path);
        const quint32 started = tickCount();
        for (int attempt = 0;; ++attempt) {
            int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0) {
                // One there that cannot be opened (a link, another account's file) is not ours to
                // wait on; without one, a folder that takes no file fails the store's own write.
                // The user's own lock file that cannot be written (a settings folder made read-only
                // with all it holds) is locked for reading: the store's write then says why it fails.
                struct stat there {};
                if (::lstat(name.constData(), &there) != 0) return Unlockable;
                if (!S_ISREG(there.st_mode) || there.st_uid != ::geteuid()) return Foreign;
                fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) return Unlockable;
            }
            struct stat held {};
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
                ::close(fd);
                return Foreign;
            }
            // A lock file the user opened to the group would let its members hold the settings.
            if ((held.st_mode & 0077) != 0) ::fchmod(fd, 0600);
            const quint32 spent = ticksBetween(started, tickCount());
            const LockWait waited = lockWithin(fd, spent >= m_waitMs ? 0 : m_waitMs - spent);
            if (waited != LockWait::Taken) {
                ::close(fd);
                // A file system without locks: nothing to hold there.
                return waited == LockWait::Unsupported ? Unlockable : Busy;
            }
            // The name still holds the file locked (no one replaced it meanwhile).
            struct stat named {};
            if (::lstat(name.constData(), &named) == 0 && named.st_dev == held.st_dev &&
                named.st_ino == held.st_ino) {
                m_fd = fd;
                return Held;
            }
            ::close(fd);
            if (attempt > 100) return Busy;
        }
    }

    QString m_path;
    quint32 m_waitMs;
    int m_fd = -1;
    State m_state = Unlockable;
};

// A change not yet in the file: replayed when someone else changes the file meanwhile.
struct PendingChange {
    QStringList groups;
    QString key;
    std::optional<QString> value; // none: removed
};

// The settings file as last read or written, held in memory. The program reads settings in its
// inner loops (a family-tree page reads some twenty), and parsing the file for each read cost
// more than the page. A read looks at the file's status and reads it again once it has changed,
// also when another program changed it.
struct SettingsFile {
    FileIdentity identity;
    comIniFile ini;
    std::vector<PendingChange> pending;
    quint64 lastUse = 0;
};

QMutex settingsMutex;
std::unordered_map<QString, std::unique_ptr<SettingsFile>> settingsFiles;

// A settings file replaced by an export would be written over again at the next store.
const bool settingsHeld = [] {
    addHeldFiles([] {
        QStringList paths;
        QMutexLocker lock(&settingsMutex);
        for (const auto& entry : settingsFiles)
            paths.append(entry.first);
        return paths;
    });
    return true;
}();
int heldWrites = 0;
QSet<QString> reportedFiles;
quint64 useCounter = 0;
int filesParsed = 0;
// Tests and callers switching the configuration folder meet many files; the ones used longest
// ago go, never the one in use, so a large file stays parsed however many others came before.
constexpr size_t kKeptFiles = 8;

void forgetFilesUsedLongAgo(const QString& keep) {
    if (settingsFiles.size() <= kKeptFiles || heldWrites > 0) return;
    while (settingsFiles.size() > kKeptFiles) {
        auto oldest = settingsFiles.end();
        // A file with changes pending (its lock was held by another program) stays.
        for (auto it = settingsFiles.begin(); it != settingsFiles.end(); ++it)
            if (it->first != keep && it->second->pending.empty() &&
                (oldest == settingsFiles.end() || it->second->lastUse < oldest->second->lastUse))
                oldest = it;
        if (oldest == settingsFiles.end()) return;
        settingsFiles.erase(oldest);
    }
}

void apply(comIniFile& ini, const PendingChange& change) {
    if (change.value)
        ini.setValue(change.groups, change.key, *change.value);
    else
        ini.remove(change.groups, change.key);
}

// Under the lock.
SettingsFile& currentSettingsFile(const QString& path) {
    const FileIdentity identity = identityOf(path);
    std::unique_ptr<SettingsFile>& slot = settingsFiles[path];
    if (slot && slot->identity == identity) {
        slot->lastUse = ++useCounter;
        return *slot;
    }
    auto file = std::make_unique<SettingsFile>();
    file->identity = identity;
    file->lastUse = ++useCounter;
    if (identity.exists) {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly)) {
            file->ini = comIniFile(in.readAll());
            ++filesParsed;
        }
    }
    if (slot) {
        file->pending = std::move(slot->pending);
        for (const PendingChange& change : file->pending)
            apply(file->ini, change);
    }
    slot = std::move(file);
    SettingsFile* current = slot.get();
    forgetFilesUsedLongAgo(path);
    return *current;
}

// Under the lock. The file is replaced whole: a reader never meets half of it. Returns false, with
// the reason in error, when the file stays as it was.
bool writeSettingsFile(const QString& path, SettingsFile& file, QString* error) {
    if (file.pending.empty()) return true;
    file.pending.clear();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!writeWholeFile(path, file.ini.toBytes(), error, WriteTarget::Own)) return false;
    file.identity = identityOf(path);
    return true;
}

// Files whose last store failed and whose user has heard so; a store that succeeds again re-arms
// the message.
QSet<QString> failedFiles;

// Under the lock. True the first time a file's store fails since it last succeeded.
bool noteWrite(const QString& path, bool written) {
    if (written) {
        failedFiles.remove(path);
        return false;
    }
    if (failedFiles.contains(path)) return false;
    failedFiles.insert(path);
    return true;
}

// A full disk or a folder without rights: the file keeps its old values, and the user learns once
// that changes are not being kept, instead of finding them gone at the next start.
void reportNotSaved(const QString& why) {
    // Workers of the tree pass read settings too: a box is shown by the window thread only.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [why] { reportNotSaved(why); }, Qt::QueuedConnection);
        return;
    }
    showMessage(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: ") + why, msgExclamation);
}

QString notTextMessage(const QString& path) {
    return QStringLiteral("Die Einstellungsdatei '") + path +
           QStringLiteral("' ist keine Textdatei. Das Programm liest sie nicht und ändert sie nicht; "
                          "es arbeitet mit den Vorgaben.");
}

// Once per file and run: a file that is no text is left as it is, and the user hears why the
// settings do not hold.
void reportNotText(const QString& path) {
    {
        QMutexLocker lock(&settingsMutex);
        if (reportedFiles.contains(path)) return;
        reportedFiles.insert(path);
    }
    showMessage(notTextMessage(path), msgExclamation);
}

void registryChange(const QString& app, const QString& keyPath, const QString& valueName,
                    const std::optional<QString>& text) {
    const QString path = settingsFilePath(app);
    PendingChange change{sectionPath(keyPath), encodeName(valueName), text};
    bool notText = false;
    bool notSaved = false;
    QString why;
    {
        QMutexLocker lock(&settingsMutex);
        SettingsFile* file = &currentSettingsFile(path);
        std::optional<SettingsLock> fileLock;
        // A failed write forgets the change: the file as it was stays parsed, so the reads
        // that follow (a debug start writes back every one) do not parse it again.
        std::optional<comIniFile> before;
        if (file->ini.isText() && heldWrites == 0) {
            const bool same = text && file->ini.value(change.groups, change.key) == *text;
            // Changes kept pending while another program held the lock go with this store.
            if (!same || !file->pending.empty()) {
                // The file is read again under the lock: what another program wrote since the
                // last read stays, this program's own pending changes are replayed on it.
                fileLock.emplace(path);
                file = &currentSettingsFile(path);
                if (!same) before = file->ini;
            }
        }
        if (!file->ini.isText()) {
            notText = true;
        } else {
            const bool changed = text ? file->ini.setValue(change.groups, change.key, *text)
                                      : file->ini.remove(change.groups, change.key);
            if (changed) file->pending.push_back(std::move(change));
            if (fileLock && !file->pending.empty()) {
                if (!fileLock->mayWrite()) {
                    why = fileLock->refusal();
                    notSaved = noteWrite(path, false);
                } else {
                    const bool written = writeSettingsFile(path, *file, &why);
                    if (!written && before) file->ini = std::move(*before);
                    notSaved = noteWrite(path, written);
                }
            }
        }
    }
    if (notText) reportNotText(path);
    if (notSaved) reportNotSaved(why);
}

QString registryReadValue(const QString& app, const QString& keyPath, const QString& valueName) {
    const QString path = settingsFilePath(app);
    std::optional<QString> value;
    bool notText = false;
    {
        QMutexLocker lock(&settingsMutex);
        const SettingsFile& file = currentSettingsFile(path);
        notText = !file.ini.isText();
        value = file.ini.value(sectionPath(keyPath), encodeName(valueName));
    }
    if (notText) reportNotText(path);
    // Only plain text values count; a list or a typed value reads as "".
    if (!value) return QString();
    QString text = *value;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    if (text.trimmed().isEmpty()) return QString();
    return text;
}

} // namespace

int settingsFilesParsed() {
    QMutexLocker lock(&settingsMutex);
    return filesParsed;
}

QString settingsFilePath(const QString& app) {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quandor/") + app + QStringLiteral(".ini");
}

QString GetSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue) {
    QString value = registryReadValue(app, section, key);
    if (IsEmptyOrNull(value)) value = defaultValue;
    if (debugAtStart) {
        writeTrace(QStringLiteral("GetSetting('") + section + QStringLiteral("', '") + key +
                   QStringLiteral("') = '") + value + QStringLiteral("'"));
        registryChange(app, section, key, value);
    }
    return value;
}

void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value) {
    registryChange(app, section, key, value);
    if (debugAtStart)
        writeTrace(QStringLiteral("SaveSetting('") + section + QStringLiteral("', '") + key +
                   QStringLiteral("') = '") + value + QStringLiteral("'"));
}

bool GetSettingBool(const QString& app, const QString& section, const QString& key, bool defaultValue) {
    if (defaultValue) return GetSetting(app, section, key, kYes) != kNo;
    return GetSetting(app, section, key, kNo) == kYes;
}

void SaveSettingBool(const QString& app, const QString& section, const QString& key, bool value) {
    SaveSetting(app, section, key, value ? kYes : kNo);
}

void DeleteSetting(const QString& app, const QString& section, const QString& key) {
    registryChange(app, section, key, std::nullopt);
}

SettingsWriteHold::SettingsWriteHold() {
    QMutexLocker lock(&settingsMutex);
    ++heldWrites;
}

SettingsWriteHold::~SettingsWriteHold() {
    QStringList notSaved;
    {
        QMutexLocker lock(&settingsMutex);
        if (--heldWrites > 0) return;
        std::vector<QString> paths;
        for (const auto& [path, file] : settingsFiles)
            if (!file->pending.empty()) paths.push_back(path);
        for (const QString& path : paths) {
            // Someone else may have written meanwhile: their lines stay, ours are replayed on them.
            const SettingsLock fileLock(path);
            SettingsFile& file = currentSettingsFile(path);
            if (!fileLock.mayWrite()) {
                if (noteWrite(path, false)) notSaved.push_back(fileLock.refusal());
                continue;
            }
            QString why;
            const bool written = writeSettingsFile(path, file, &why);
            // The held changes are forgotten: the file is read again as it stands.
            if (!written) settingsFiles.erase(path);
            if (noteWrite(path, written)) notSaved.push_back(why);
        }
    }
    for (const QString& why : notSaved)
        reportNotSaved(why);
}

namespace {

// A pending change as the user knows it: "<section>\<name> = <value>" (the file's encoding of
// "/" and "\" in names undone).
QString describe(const PendingChange& change) {
    const auto decoded = [](const QString& name) {
        return QString(name)
            .replace(QLatin1String("%2F"), QLatin1String("/"))
            .replace(QLatin1String("%5C"), QLatin1String("\\"))
            .replace(QLatin1String("%25"), QLatin1String("%"));
    };
    QStringList parts;
    for (const QString& group : change.groups)
        parts.append(decoded(group));
    parts.append(decoded(change.key));
    const QString name = parts.join(QLatin1Char('\\'));
    return change.value ? name + QStringLiteral(" = ") + *change.value : name + QStringLiteral(" (entfernt)");
}

} // namespace

QStringList writeSettingsAtEnd(quint32 waitMs) {
    QStringList lost;
    QStringList reasons;
    {
        QMutexLocker lock(&settingsMutex);
        std::vector<QString> paths;
        for (const auto& [path, file] : settingsFiles)
            if (!file->pending.empty()) paths.push_back(path);
        for (const QString& path : paths) {
            const SettingsLock fileLock(path, waitMs);
            SettingsFile& file = currentSettingsFile(path);
            std::vector<PendingChange> pending = file.pending;
            QString why;
            if (!fileLock.mayWrite()) {
                why = fileLock.reason();
            } else if (writeSettingsFile(path, file, &why)) {
                noteWrite(path, true);
                continue;
            }
            for (const PendingChange& change : pending)
                lost.append(describe(change));
            reasons.append(why);
        }
    }
    if (lost.isEmpty()) return lost;
    const QString text =
        msgText(QStringLiteral("Die Einstellungen konnten beim Beenden nicht gespeichert werden: $0\r\n\r\n"
                               "Diese Werte gehen verloren:\r\n\r\n$1"),
                {reasons.join(QLatin1Char(' ')), lost.join(QStringLiteral("\r\n"))});
    writeLog(QStringLiteral("Fehler: ") + text);
    showMessage(text, msgExclamation);
    return lost;
}

QStringList writeSettingsAtEnd() {
    return writeSettingsAtEnd(kEndWaitMs);
}

} // namespace kivra

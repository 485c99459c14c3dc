#include "common/comRegistry.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"

#include "common/comIniFile.h"
#include "common/comMessage.h"
#include "platform/variant/comWholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <memory>
#include <optional>
#include <sys/stat.h>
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
    // Nothing is pending outside a hold.
    if (settingsFiles.size() <= kKeptFiles || heldWrites > 0) return;
    while (settingsFiles.size() > kKeptFiles) {
        auto oldest = settingsFiles.end();
        for (auto it = settingsFiles.begin(); it != settingsFiles.end(); ++it)
            if (it->first != keep &&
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
        SettingsFile& file = currentSettingsFile(path);
        if (!file.ini.isText()) {
            notText = true;
        } else {
            // A failed write forgets the change: the file as it was stays parsed, so the reads
            // that follow (a debug start writes back every one) do not parse it again.
            std::optional<comIniFile> before;
            const bool same = text && file.ini.value(change.groups, change.key) == *text;
            if (heldWrites == 0 && !same) before = file.ini;
            const bool changed = text ? file.ini.setValue(change.groups, change.key, *text)
                                      : file.ini.remove(change.groups, change.key);
            if (changed) {
                file.pending.push_back(std::move(change));
                if (heldWrites == 0) {
                    const bool written = writeSettingsFile(path, file, &why);
                    if (!written && before) file.ini = std::move(*before);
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
            SettingsFile& file = currentSettingsFile(path);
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

} // namespace kivra

#include "common/comRegistry.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <sys/stat.h>

namespace kivra {

namespace {

const QString kYes = QStringLiteral("Ja");
const QString kNo = QStringLiteral("Nein");

// QSettings treats "/" and "\" in names as group separators and keeps no other way to hold them,
// so a name carries them (and the escape character itself) percent-encoded. QSettings encodes
// "%" once more in the file, which keeps the round trip exact.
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

// The stored spelling of a name at the current level, or the given spelling when none matches
// (names compare case-insensitively, as the registry compared them).
QString storedName(const QStringList& names, const QString& encoded) {
    for (const QString& n : names)
        if (n.compare(encoded, Qt::CaseInsensitive) == 0) return n;
    return encoded;
}

QStringList sectionPath(const QString& keyPath) {
    QStringList parts;
    for (const QString& p : keyPath.split(QLatin1Char('\\')))
        if (!p.isEmpty()) parts.append(encodeName(p));
    return parts;
}

// Enters the nested groups of a key path. Without create, false when one is missing.
bool enterKey(QSettings& store, const QString& keyPath, bool create) {
    for (const QString& part : sectionPath(keyPath)) {
        const QStringList groups = store.childGroups();
        const QString name = storedName(groups, part);
        if (!create && !groups.contains(name)) return false;
        store.beginGroup(name);
    }
    return true;
}

void forgetSettingsFile(const QString& path);

void registrySetValue(const QString& app, const QString& keyPath, const QString& valueName,
                      const QString& text) {
    const QString path = settingsFilePath(app);
    QSettings store(path, QSettings::IniFormat);
    enterKey(store, keyPath, true);
    const QString key = storedName(store.childKeys(), encodeName(valueName));
    store.setValue(key, text);
    store.sync();
    forgetSettingsFile(path);
}

// The settings file as last read, held in memory. The program reads settings in its inner
// loops (a family-tree page reads some twenty), and parsing the file for each read cost more
// than the page. A read looks at the file's status and reads it again once it has changed,
// also when another program changed it.
struct SettingsNode {
    QString spelling; // the stored name of the group
    // Names fold case; of names differing only in case the first in the file's order counts,
    // as in a look-up through the file's list of names.
    std::unordered_map<QString, std::unique_ptr<SettingsNode>> groups;
    QHash<QString, QVariant> values;
};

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
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

struct SettingsFile {
    FileIdentity identity;
    SettingsNode root;
};

QMutex settingsMutex;
QHash<QString, std::shared_ptr<const SettingsFile>> settingsFiles;

std::shared_ptr<const SettingsFile> loadSettingsFile(const QString& path, const FileIdentity& identity) {
    auto file = std::make_shared<SettingsFile>();
    file->identity = identity;
    QSettings store(path, QSettings::IniFormat);
    if (store.status() != QSettings::NoError) return file;
    for (const QString& key : store.allKeys()) {
        QStringList parts = key.split(QLatin1Char('/'));
        const QString valueName = parts.takeLast();
        SettingsNode* node = &file->root;
        for (const QString& part : parts) {
            std::unique_ptr<SettingsNode>& child = node->groups[part.toCaseFolded()];
            if (!child) {
                child = std::make_unique<SettingsNode>();
                child->spelling = part;
            }
            // A group that differs only in case from an earlier one is never looked into.
            if (child->spelling != part) {
                node = nullptr;
                break;
            }
            node = child.get();
        }
        if (!node) continue;
        const QString folded = valueName.toCaseFolded();
        if (!node->values.contains(folded)) node->values.insert(folded, store.value(key));
    }
    return file;
}

std::shared_ptr<const SettingsFile> currentSettingsFile(const QString& path) {
    const FileIdentity identity = identityOf(path);
    QMutexLocker lock(&settingsMutex);
    auto it = settingsFiles.find(path);
    if (it != settingsFiles.end() && it.value()->identity == identity) return it.value();
    auto file = identity.exists ? loadSettingsFile(path, identity) : std::make_shared<SettingsFile>();
    // Tests and callers switching the configuration folder leave old files behind.
    if (settingsFiles.size() > 8) settingsFiles.clear();
    settingsFiles.insert(path, file);
    return file;
}

// After our own write: its time stamp may equal the one read before.
void forgetSettingsFile(const QString& path) {
    QMutexLocker lock(&settingsMutex);
    settingsFiles.remove(path);
}

QString registryReadValue(const QString& app, const QString& keyPath, const QString& valueName) {
    const std::shared_ptr<const SettingsFile> file = currentSettingsFile(settingsFilePath(app));
    const SettingsNode* node = &file->root;
    for (const QString& part : sectionPath(keyPath)) {
        auto child = node->groups.find(part.toCaseFolded());
        if (child == node->groups.end()) return QString();
        node = child->second.get();
    }
    const QVariant v = node->values.value(encodeName(valueName).toCaseFolded());
    // Only plain text values count; a list or a typed value reads as "".
    if (v.typeId() != QMetaType::QString) return QString();
    QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    if (text.trimmed().isEmpty()) return QString();
    return text;
}

// An INI file keeps no empty section, so unlike the registry a delete never leaves one behind.
void registryDeleteValue(const QString& app, const QString& keyPath, const QString& valueName) {
    const QString path = settingsFilePath(app);
    if (!QFile::exists(path)) return;
    QSettings store(path, QSettings::IniFormat);
    if (!enterKey(store, keyPath, false)) return;
    const QStringList keys = store.childKeys();
    const QString key = storedName(keys, encodeName(valueName));
    if (!keys.contains(key)) return;
    store.remove(key);
    store.sync();
    forgetSettingsFile(path);
}

} // namespace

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
        registrySetValue(app, section, key, value);
    }
    return value;
}

void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value) {
    registrySetValue(app, section, key, value);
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
    registryDeleteValue(app, section, key);
}

} // namespace kivra

#include "common/comRegistry.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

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

void registrySetValue(const QString& app, const QString& keyPath, const QString& valueName,
                      const QString& text) {
    QSettings store(settingsFilePath(app), QSettings::IniFormat);
    enterKey(store, keyPath, true);
    const QString key = storedName(store.childKeys(), encodeName(valueName));
    store.setValue(key, text);
    store.sync();
}

QString registryQueryValue(QSettings& store, const QString& valueName) {
    const QString key = storedName(store.childKeys(), encodeName(valueName));
    const QVariant v = store.value(key);
    // Only plain text values count; a list or a typed value reads as "".
    if (v.typeId() != QMetaType::QString) return QString();
    QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    if (text.trimmed().isEmpty()) return QString();
    return text;
}

QString registryReadValue(const QString& app, const QString& keyPath, const QString& valueName) {
    const QString path = settingsFilePath(app);
    if (!QFile::exists(path)) return QString();
    QSettings store(path, QSettings::IniFormat);
    if (store.status() != QSettings::NoError) return QString();
    if (!enterKey(store, keyPath, false)) return QString();
    return registryQueryValue(store, valueName);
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

/*
 * Reads and writes the program's own properties in one fixed application and section of the
 * settings store, so callers name only a key; toggling is a read, an inversion and a store in one
 * call.
 */
#include "common/comSetting.h"

#include "common/comConvert.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"

namespace kivra {

namespace {
const QString kApp = QStringLiteral("Kivra");
const QString kSection = QStringLiteral("Eigenschaften");
} // namespace

QString getProperty(const QString& key, const QString& defaultValue) {
    // Read with an empty default, so that a missing value can be told from a stored one and the
    // caller's default is written back only when nothing is there.
    const QString value = GetSetting(kApp, kSection, key, QString());
    if (!IsEmptyOrNull(value)) return value;
    if (defaultValue == noInitDefault) return QString();
    SaveSetting(kApp, kSection, key, defaultValue);
    return defaultValue;
}

void setProperty(const QString& key, const QString& value) {
    SaveSetting(kApp, kSection, key, value);
}

bool getPropertyBool(const QString& key, bool defaultValue) {
    return GetSettingBool(kApp, kSection, key, defaultValue);
}

void setPropertyBool(const QString& key, bool value) {
    SaveSettingBool(kApp, kSection, key, value);
}

bool toggleProperty(const QString& key, bool defaultValue, bool report) {
    const QString read =
        GetSetting(kApp, kSection, key, defaultValue ? QStringLiteral("Ja") : QStringLiteral("Nein"));
    // Whatever is not exactly "Ja" counts as off: a stored "Nein" or "1" both turn to on.
    const bool state = read != QLatin1String("Ja");
    setPropertyBool(key, state);
    if (report)
        showMessage(msgText(QStringLiteral("Die gewählte Eigenschaft '$0' wurde $1."),
                            {key, state ? QStringLiteral("eingeschaltet") : QStringLiteral("ausgeschaltet")}),
                    msgInformation);
    return state;
}

} // namespace kivra

#pragma once

#include <QString>

namespace kivra {

// Program properties: the values of section "Eigenschaften" of the application "Kivra".

// The marker given as a default that means "no default": a missing property reads as "" and
// nothing is written.
inline const QString noInitDefault = QStringLiteral("_NOINIT_");

// A non-blank value unchanged; a blank one writes the default back and returns it (unless the
// default is "_NOINIT_": then "" is returned and nothing written).
QString getProperty(const QString& key, const QString& defaultValue);
void setProperty(const QString& key, const QString& value);
// As GetSettingBool; nothing is written.
bool getPropertyBool(const QString& key, bool defaultValue);
void setPropertyBool(const QString& key, bool value);
// The new state is true exactly when the value read (with "Ja"/"Nein" as default) is not "Ja";
// it is stored and, with report, announced in an information box. Returns the new state.
bool toggleProperty(const QString& key, bool defaultValue, bool report);

} // namespace kivra

#pragma once

#include <QString>

namespace kivra {

// The user's regional settings that the conversions read on every call. The program runs with
// German rules; tests switch them to check the branches for other separators.
struct RegionalSettings {
    QString decimalSeparator = QStringLiteral(",");
    QString thousandsSeparator = QStringLiteral(".");
    // The short date form in Qt's pattern letters (d, dd, M, MM, yy, yyyy).
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
};

// The settings in force now.
RegionalSettings regionalSettings();
// Replaces them (tests); the next conversion sees the change.
void setRegionalSettings(const RegionalSettings& settings);

} // namespace kivra

#pragma once

#include "common/comLogFile.h"
#include "platform/variant/comRegionalSettings.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QStringList>

namespace kivra::test {

// Switches the regional settings for one scope and restores the German ones after it.
class RegionalScope {
public:
    explicit RegionalScope(const QString& shortDateFormat, const QString& decimal = QStringLiteral(","),
                           const QString& thousands = QStringLiteral(".")) {
        RegionalSettings rs;
        rs.shortDateFormat = shortDateFormat;
        rs.decimalSeparator = decimal;
        rs.thousandsSeparator = thousands;
        setRegionalSettings(rs);
    }
    ~RegionalScope() { setRegionalSettings(RegionalSettings()); }
    RegionalScope(const RegionalScope&) = delete;
    RegionalScope& operator=(const RegionalScope&) = delete;
};

} // namespace kivra::test

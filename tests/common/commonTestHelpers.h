#pragma once

#include "common/comLogFile.h"
#include "platform/variant/comRegionalSettings.h"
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

// A program started in debug mode with a trace log in the program folder; lines() reads what
// was traced, without the date and time prefixes.
class TraceCapture {
public:
    TraceCapture() {
        debugMode = true;
        debugAtStart = true;
        traceLog = new comLogFile;
        traceLog->setAddDate(false);
        traceLog->setAddTime(false);
        traceLog->setFilename(path());
    }
    ~TraceCapture() {
        delete traceLog;
        traceLog = nullptr;
        debugMode = false;
        debugAtStart = false;
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    QStringList lines() const {
        QString text = QString::fromUtf8(readFileBytes(path()));
        QStringList l = text.split(QStringLiteral("\r\n"));
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        return l;
    }

private:
    static QString path() { return programFolder() + QStringLiteral("/trace.log"); }
};

} // namespace kivra::test

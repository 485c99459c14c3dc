#pragma once

#include "common/comLogFile.h"
#include "support/TestEnv.h"

#include <QString>
#include <QStringList>

namespace kivra::test {

// Opens the general and trace logs in the test's program folder, in debug mode, without date
// and time, so a test can read back exactly the lines a routine wrote.
class LogCapture {
public:
    LogCapture() {
        generalLog = new comLogFile;
        traceLog = new comLogFile;
        for (comLogFile* log : {generalLog, traceLog}) {
            log->setAddDate(false);
            log->setAddTime(false);
        }
        generalLog->setFilename(programFolder() + QStringLiteral("/general.log"));
        traceLog->setFilename(programFolder() + QStringLiteral("/trace.log"));
        debugMode = true;
    }
    QStringList general() const { return lines(QStringLiteral("/general.log")); }
    QStringList trace() const { return lines(QStringLiteral("/trace.log")); }
    void clear() {
        generalLog->EmptyLog();
        traceLog->EmptyLog();
    }

private:
    static QStringList lines(const QString& name) {
        QStringList out =
            QString::fromUtf8(readFileBytes(programFolder() + name)).split(QStringLiteral("\r\n"));
        if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        return out;
    }
};

} // namespace kivra::test

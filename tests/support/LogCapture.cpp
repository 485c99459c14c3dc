/*
 * Sends the program's global logs to files in the program folder while a LogCapture lives, and
 * reads those files back as lines. The constructor sets the global log pointers and debug flags
 * and the destructor resets them, so two captures must not overlap.
 */
#include "support/LogCapture.h"

#include "common/comLogFile.h"
#include "support/TestEnv.h"

namespace kivra::test {

namespace {

comLogFile* openLog(const QString& name) {
    auto* log = new comLogFile;
    log->setFilename(programFolder() + QLatin1Char('/') + name);
    log->setAddDate(false);
    log->setAddTime(false);
    return log;
}

QStringList linesOf(comLogFile* log, const QString& name) {
    if (log) log->FlushLog();
    QStringList lines = QString::fromUtf8(readFileBytes(programFolder() + QLatin1Char('/') + name))
                            .split(QStringLiteral("\r\n"));
    // Text ending in a line break splits into one empty piece too many: "a\r\nb\r\n" gives "a",
    // "b" and "". An empty file gives just "", hence no lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

LogCapture::LogCapture(Logs logs) {
    if (logs != TraceOnly) {
        generalLog = openLog(QStringLiteral("general.log"));
        if (logs == GeneralOnly) generalLog->setRemoveCRLF(false);
    }
    if (logs != GeneralOnly) {
        traceLog = openLog(QStringLiteral("trace.log"));
        debugMode = true;
    }
    if (logs == TraceOnly) debugAtStart = true;
}

LogCapture::~LogCapture() {
    delete generalLog;
    generalLog = nullptr;
    delete traceLog;
    traceLog = nullptr;
    // Both flags end as false, whatever they were before the capture.
    debugMode = false;
    debugAtStart = false;
}

QStringList LogCapture::general() const {
    return linesOf(generalLog, QStringLiteral("general.log"));
}

QStringList LogCapture::trace() const {
    return linesOf(traceLog, QStringLiteral("trace.log"));
}

void LogCapture::clear() {
    if (generalLog) generalLog->EmptyLog();
    if (traceLog) traceLog->EmptyLog();
}

} // namespace kivra::test

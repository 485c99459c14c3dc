/*
 * Redirects two global logs to files in the program folder and reads those files back as lines.
 * The constructor installs the log objects and turns debug mode on, and the destructor undoes
 * this.
 */
#include "CapturedLogs.h"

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

QStringList linesOf(const QString& name) {
    QString text = QString::fromUtf8(readFileBytes(programFolder() + QLatin1Char('/') + name));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Text ending in a line break splits into a final empty entry: "a\r\nb\r\n" gives a, b and "".
    // Dropping it leaves two lines, and an empty file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

CapturedLogs::CapturedLogs() {
    generalLog = openLog(QStringLiteral("general.log"));
    traceLog = openLog(QStringLiteral("trace.log"));
    debugMode = true;
}

CapturedLogs::~CapturedLogs() {
    delete generalLog;
    generalLog = nullptr;
    delete traceLog;
    traceLog = nullptr;
    debugMode = false;
}

QStringList CapturedLogs::general() const {
    return linesOf(QStringLiteral("general.log"));
}
QStringList CapturedLogs::trace() const {
    return linesOf(QStringLiteral("trace.log"));
}

} // namespace kivra::test

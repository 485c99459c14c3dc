#pragma once

#include <QStringList>

namespace kivra::test {

// Points the general and the trace log at files of the test's program folder, in debug mode
// and without date and time, and reads their lines back.
class CapturedLogs {
public:
    CapturedLogs();
    ~CapturedLogs();
    CapturedLogs(const CapturedLogs&) = delete;
    CapturedLogs& operator=(const CapturedLogs&) = delete;

    QStringList general() const;
    QStringList trace() const;
};

} // namespace kivra::test

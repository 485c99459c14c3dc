#pragma once

#include <QString>
#include <QStringList>

namespace kivra::test {

// Points the program's logs at files in the test's program folder, without date and time, and
// reads their lines back. At its end the logs are closed and debug mode is off again.
class LogCapture {
public:
    enum Logs {
        // Both logs, in debug mode, so the trace receives what the routines trace.
        GeneralAndTrace,
        // The general log alone, lines as written (line breaks kept, so the blanks of the old
        // runtime's number form show); debug mode as it was.
        GeneralOnly,
        // The trace log alone, as in a program started in debug mode.
        TraceOnly,
    };

    explicit LogCapture(Logs logs = GeneralAndTrace);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList general() const;
    QStringList trace() const;
    // The general log's lines that contain the text.
    QStringList generalContaining(const QString& text) const { return general().filter(text); }
    // Empties both logs.
    void clear();
};

} // namespace kivra::test

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace kivra::office {

// A failed office call: 1001 no such table cell, 5941 no such bookmark or member, 1004 no such
// Calc name, 5792 a file that is no template of the kind asked for, 440 any other office failure
// with the office's message (also a helper or office that died or did not answer in time).
class OfficeError : public std::exception {
public:
    OfficeError(int number, QString description, bool officeEnded = false);
    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    // The office or its helper is gone (killed, crashed, stopped for not answering): every
    // document it held is lost.
    bool officeEnded() const { return m_officeEnded; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    bool m_officeEnded;
    QByteArray m_what;
};

// The number of a file that the office does not read as a template of the kind asked for.
inline constexpr int kNotATemplateOfThisKind = 5792;

// The office keeps its pipes in /tmp whatever TMPDIR says, and an office that was killed leaves
// them there: the program's by their "kivra-" names, the single-instance pipe by a name made from
// the profile. Those of this user in folder that refuse a connection go, as the office itself
// clears them when it starts; a socket that does not answer at once, and one made in the last
// seconds (an office binding it before it listens), stay.
void removeAbandonedPipes(const QString& folder);

// The program's own headless LibreOffice. On first need it starts one office, with a private
// profile and temporary folder in a private runtime folder, listening only on a pipe with a random
// name, and one helper process that talks to it over UNO and answers JSON lines. A dead office or
// helper gives failures, never a hang; its runtime folder is removed, and the next need starts
// both anew in a new one. The office is stopped when the application object goes away, or earlier
// through stop().
class Office {
public:
    static Office& instance();

    // Starts the office and the helper unless both run and the office answers; false with the
    // failure when they cannot be started. ended tells an office or helper that started and then
    // ended before it answered (killed, crashed) from one that cannot be started at all.
    //
    // A first start takes seconds (the office makes its profile and restarts): onWait, when
    // given, runs at least every tenth of a second while the office is being started or asked
    // whether it answers, so that the caller's windows keep their turns. onWait may throw to
    // give the start up: the office and helper it began are ended, their runtime folder goes,
    // and the exception passes on.
    bool ensureRunning(QString* failure = nullptr, bool* ended = nullptr,
                       const std::function<void()>& onWait = {});
    bool isRunning() const;
    // True while a start waits for the office to answer (its caller's onWait runs meanwhile).
    bool isStarting() const;
    // One request to the helper; throws OfficeError. Starts the office when it is not running.
    QJsonValue call(const QString& op, const QJsonObject& params = {}, int timeoutMs = 60000);
    // A request about a document the running office holds: an office that is gone is not started
    // anew (the document went with it); throws OfficeError with officeEnded().
    QJsonValue callRunning(const QString& op, const QJsonObject& params = {}, int timeoutMs = 60000);
    // callRunning for a request that may run long (a block of rows, a template loaded): onWait
    // runs at least every tenth of a second while the office works on it, so that the caller's
    // windows keep their turns beside it. An onWait that throws leaves the helper in the middle of
    // the request: the office and the helper are ended, and the exception passes on.
    QJsonValue callRunningWithTurns(const QString& op, const QJsonObject& params,
                                    const std::function<void()>& onWait, int timeoutMs = 60000);
    // Asks the office to terminate, then ends its process (SIGTERM, at last SIGKILL) and the helper.
    // Called from a caller's onWait while a request waits (a start, a block of rows), it asks
    // nothing (the helper is busy with that request) and ends both at once; the waiting request
    // fails as for an office that ended.
    void stop();
    // True from stop() until the next start: an office gone meanwhile was ended by the program
    // (its end, a signal), and a filling it ended under is stopped, not failed.
    bool stoppedByProgram() const;
    // A folder of the running office's own where it can store a document: whatever the office
    // writes beside a file while storing it (its lock, its temporary copies) stays in there and
    // goes with the office when it ends, also when it is killed. Empty when no office runs.
    QString storeFolder() const;
    // The process id of the running office, 0 when none runs.
    qint64 officeProcessId() const;

    ~Office();

private:
    Office();
    bool start(QString* failure, bool* ended, const std::function<void()>& onWait);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kivra::office

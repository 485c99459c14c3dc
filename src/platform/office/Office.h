#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <memory>

namespace kivra::office {

// A failed office call: 1001 no such table cell, 5941 no such bookmark or member, 1004 no such
// Calc name, 440 any other office failure with the office's message (also a helper or office
// that died or did not answer in time).
class OfficeError : public std::exception {
public:
    OfficeError(int number, QString description);
    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};

// The program's own headless LibreOffice. On first need it starts one office for the run, with a
// private profile in a private runtime folder, listening only on a pipe with a random name, and
// one helper process that talks to it over UNO and answers JSON lines. A dead office or helper
// gives failures, never a hang; the next need starts both anew. The office is stopped when the
// application object goes away, or earlier through stop().
class Office {
public:
    static Office& instance();

    // Starts the office and the helper unless both run and the office answers; false with the
    // failure when they cannot be started.
    bool ensureRunning(QString* failure = nullptr);
    bool isRunning() const;
    // One request to the helper; throws OfficeError. Starts the office when it is not running.
    QJsonValue call(const QString& op, const QJsonObject& params = {}, int timeoutMs = 60000);
    // Asks the office to terminate, then ends its process (SIGTERM, at last SIGKILL) and the helper.
    void stop();
    // The process id of the running office, 0 when none runs.
    qint64 officeProcessId() const;

    ~Office();

private:
    Office();
    bool start(QString* failure);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kivra::office

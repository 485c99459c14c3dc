#include "platform/office/Office.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kivra::office {

extern const char* const kOfficeHelperScript;

namespace {

// Fixed paths: the office binary itself (so the id we keep is the office's own, not a
// launcher's) and Debian's python3, which has the uno module whatever python comes first on PATH.
const char* const kOfficeBinary = "/usr/lib/libreoffice/program/soffice.bin";
const char* const kPython = "/usr/bin/python3";
// A new profile makes the office ask for its own restart with this exit code.
const int kRestartRequested = 81;
const int kStartTimeoutMs = 120000;

// A socket made this recently may belong to an office that has bound it and not yet begun to
// listen: it refuses connections as an abandoned one does.
constexpr int kYoungSocketSeconds = 10;
// How long a connection may take before the socket counts as someone's: a full queue of a busy
// office, or a socket that never answers, must not hold up the start.
constexpr int kConnectLimitMs = 200;

// True for an old socket of this user that no one listens on any more.
bool isAbandonedSocket(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if (::time(nullptr) - info.st_mtime < kYoungSocketSeconds) return false;
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return false;
    int error = 0;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd waiting{socket, POLLOUT, 0};
            socklen_t size = sizeof error;
            if (::poll(&waiting, 1, kConnectLimitMs) == 1 &&
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
    }
    ::close(socket);
    return error == ECONNREFUSED;
}

} // namespace

void removeAbandonedPipes(const QString& folder) {
    const QString prefix = QStringLiteral("OSL_PIPE_%1_").arg(::getuid());
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("kivra-*"), prefix + QStringLiteral("SingleOfficeIPC_*")},
                      QDir::System | QDir::Hidden | QDir::Files);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        if (isAbandonedSocket(path)) ::unlink(path.constData());
    }
}

namespace {

void stopOfficeAtExit() {
    Office::instance().stop();
}

} // namespace

OfficeError::OfficeError(int number, QString description, bool officeEnded)
    : m_number(number), m_description(std::move(description)), m_officeEnded(officeEnded),
      m_what(QStringLiteral("%1: %2").arg(number).arg(m_description).toUtf8()) {}

struct Office::Private {
    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<QProcess> office;
    std::unique_ptr<QProcess> helper;
    QString pipe;
    QByteArray buffer;
    qint64 nextId = 1;
    bool exitRoutineAdded = false;
    // A start waits for the office's first answer; requests waiting for their answer (their
    // caller's onWait may run code that stops the office meanwhile).
    bool starting = false;
    int waiting = 0;
    // The last office ended through stop(): the program's own doing, not a fault of the office.
    bool stoppedByProgram = false;

    static bool running(QProcess* p) {
        if (!p) return false;
        // Lets Qt notice a process that ended since the last look.
        p->waitForFinished(0);
        return p->state() != QProcess::NotRunning;
    }

    void startOffice() {
        office = std::make_unique<QProcess>();
        office->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        office->setStandardOutputFile(QProcess::nullDevice());
        office->setStandardInputFile(QProcess::nullDevice());
        // The office's own temporary folders go into the runtime folder too, so that removing it
        // after a crash leaves nothing behind.
        const QString temp = runtime->filePath(QStringLiteral("tmp"));
        QDir().mkpath(temp);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp);
        office->setProcessEnvironment(env);
        const QString profile = QUrl::fromLocalFile(runtime->filePath(QStringLiteral("profile"))).toString();
        office->start(QString::fromLatin1(kOfficeBinary),
                      {QStringLiteral("--headless"), QStringLiteral("--invisible"),
                       QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                       QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                       QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe),
                       QStringLiteral("-env:UserInstallation=") + profile});
    }

    // Ends the helper and the office. atOnce: no terminate first (an office given up in its start or in the
    // middle of a request has nothing to keep, and the caller's windows are not to wait for its end).
    void kill(bool atOnce = false) {
        if (helper) {
            helper->kill();
            helper->waitForFinished(2000);
            helper.reset();
        }
        if (office) {
            if (running(office.get())) {
                if (!atOnce) office->terminate();
                if (atOnce || !office->waitForFinished(5000)) {
                    office->kill();
                    office->waitForFinished(2000);
                }
            }
            office.reset();
            removeAbandonedPipes(QStringLiteral("/tmp"));
        }
        buffer.clear();
    }

    // An office that ended on its own, or was stopped for not answering: its profile and
    // temporary files are of no further use.
    void discard(bool atOnce = false) {
        kill(atOnce);
        runtime.reset();
    }

    // Reads the helper's answer to request id, restarting an office that asked for its restart.
    QJsonObject waitForAnswer(qint64 id, int timeoutMs, const std::function<void()>& onWait) {
        QDeadlineTimer deadline(timeoutMs);
        int restarts = 0;
        while (true) {
            const qsizetype eol = buffer.indexOf('\n');
            if (eol >= 0) {
                const QByteArray line = buffer.left(eol);
                buffer.remove(0, eol + 1);
                const QJsonObject answer = QJsonDocument::fromJson(line).object();
                if (answer.value(QStringLiteral("id")).toInteger() == id) return answer;
                continue;
            }
            if (!running(helper.get()))
                throw OfficeError(440, QStringLiteral("Das Office-Hilfsprogramm ist beendet."), true);
            if (office && !running(office.get())) {
                if (office->exitCode() == kRestartRequested && restarts < 2) {
                    ++restarts;
                    startOffice();
                } else {
                    throw OfficeError(440, QStringLiteral("Das Office-Programm ist beendet."), true);
                }
            }
            if (deadline.hasExpired())
                throw OfficeError(440, QStringLiteral("Das Office-Programm antwortet nicht."), true);
            helper->waitForReadyRead(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime())));
            // Read whatever came, also what an earlier look at the process state took in.
            buffer += helper->readAllStandardOutput();
            if (onWait && buffer.indexOf('\n') < 0) onWait();
        }
    }

    QJsonValue send(const QString& op, const QJsonObject& params, int timeoutMs,
                    const std::function<void()>& onWait = {}) {
        const qint64 id = nextId++;
        QJsonObject request{
            {QStringLiteral("id"), id}, {QStringLiteral("op"), op}, {QStringLiteral("params"), params}};
        helper->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        QJsonObject answer;
        ++waiting;
        try {
            answer = waitForAnswer(id, timeoutMs, onWait);
        } catch (const OfficeError&) {
            --waiting;
            // A helper or office that failed to answer is of no further use: the next need
            // starts both anew.
            discard();
            throw;
        } catch (...) {
            --waiting;
            // The caller gave the request up (its onWait threw): the helper is still at it, and
            // an answer that comes later belongs to no one. Both go, at once.
            discard(true);
            throw;
        }
        --waiting;
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            // The helper may answer for an office that died under the call.
            if (answer.value(QStringLiteral("ended")).toBool() || !running(office.get())) {
                discard();
                throw OfficeError(440, QStringLiteral("Das Office-Programm ist beendet."), true);
            }
            throw OfficeError(answer.value(QStringLiteral("number")).toInt(440),
                              answer.value(QStringLiteral("text")).toString());
        }
        return answer.value(QStringLiteral("result"));
    }
};

Office::Office() : d(std::make_unique<Private>()) {}

Office::~Office() = default;

Office& Office::instance() {
    static Office office;
    return office;
}

bool Office::isRunning() const {
    return Private::running(d->office.get()) && Private::running(d->helper.get());
}

QString Office::storeFolder() const {
    if (!isRunning() || !d->runtime || !d->runtime->isValid()) return QString();
    const QString folder = d->runtime->filePath(QStringLiteral("store"));
    return QDir().mkpath(folder) ? folder : QString();
}

qint64 Office::officeProcessId() const {
    return Private::running(d->office.get()) ? d->office->processId() : 0;
}

bool Office::stoppedByProgram() const {
    return d->stoppedByProgram;
}

bool Office::isStarting() const {
    return d->starting;
}

bool Office::ensureRunning(QString* failure, bool* ended, const std::function<void()>& onWait) {
    if (ended) *ended = false;
    // An office that died a moment ago may still look alive: one short question tells.
    if (isRunning()) {
        try {
            d->send(QStringLiteral("ping"), {}, 10000, onWait);
            return true;
        } catch (const OfficeError&) {
        }
    }
    return start(failure, ended, onWait);
}

bool Office::start(QString* failure, bool* ended, const std::function<void()>& onWait) {
    if (isRunning()) return true;
    // A start asked from the turns of another start would start a second office beside it.
    if (d->starting) {
        if (failure) *failure = QStringLiteral("Das Office-Programm wird bereits gestartet.");
        return false;
    }
    // What is left of an office that ended goes with its runtime folder.
    if (d->office || d->helper) d->discard();
    d->stoppedByProgram = false;
    if (!d->exitRoutineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(stopOfficeAtExit);
        d->exitRoutineAdded = true;
    }
    // One private folder for the run: an office started anew finds its profile made already.
    if (!d->runtime) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        d->runtime = std::make_unique<QTemporaryDir>(
            QDir(base.isEmpty() ? QDir::tempPath() : base).filePath(QStringLiteral("kivra-office-XXXXXX")));
    }
    if (!d->runtime->isValid()) {
        if (failure)
            *failure = QStringLiteral("Der Laufzeitordner des Office-Programms kann nicht angelegt werden.");
        d->runtime.reset();
        return false;
    }
    d->pipe = QStringLiteral("kivra-%1%2")
                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    d->startOffice();
    if (!d->office->waitForStarted(10000)) {
        if (failure)
            *failure = QStringLiteral("Das Office-Programm kann nicht gestartet werden: ") +
                       d->office->errorString();
        d->kill();
        return false;
    }
    d->helper = std::make_unique<QProcess>();
    d->helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper's temporaries (a list's document on its way) go with the runtime folder too.
    QProcessEnvironment helperEnv = QProcessEnvironment::systemEnvironment();
    helperEnv.insert(QStringLiteral("TMPDIR"), d->runtime->filePath(QStringLiteral("tmp")));
    d->helper->setProcessEnvironment(helperEnv);
    d->helper->start(QString::fromLatin1(kPython),
                     {QStringLiteral("-c"), QString::fromUtf8(kOfficeHelperScript)});
    if (!d->helper->waitForStarted(10000)) {
        if (failure)
            *failure = QStringLiteral("Das Office-Hilfsprogramm kann nicht gestartet werden: ") +
                       d->helper->errorString();
        d->kill();
        return false;
    }
    // The helper connects once the office listens: the office makes its profile meanwhile, which
    // takes seconds on first use, while the caller's windows keep their turns through onWait.
    struct Starting {
        bool& flag;
        explicit Starting(bool& f) : flag(f) { flag = true; }
        ~Starting() { flag = false; }
    } starting(d->starting);
    try {
        d->send(QStringLiteral("connect"),
                {{QStringLiteral("pipe"), d->pipe}, {QStringLiteral("wait"), kStartTimeoutMs / 1000}},
                kStartTimeoutMs, onWait);
    } catch (const OfficeError& e) {
        if (failure) *failure = e.description();
        if (ended) *ended = e.officeEnded();
        d->kill();
        return false;
    }
    return true;
}

QJsonValue Office::call(const QString& op, const QJsonObject& params, int timeoutMs) {
    QString failure;
    bool ended = false;
    if (!start(&failure, &ended, {})) throw OfficeError(440, failure, ended);
    return d->send(op, params, timeoutMs);
}

QJsonValue Office::callRunning(const QString& op, const QJsonObject& params, int timeoutMs) {
    if (!isRunning()) {
        if (d->office || d->helper) d->discard();
        throw OfficeError(440, QStringLiteral("Das Office-Programm ist beendet."), true);
    }
    return d->send(op, params, timeoutMs);
}

QJsonValue Office::callRunningWithTurns(const QString& op, const QJsonObject& params,
                                        const std::function<void()>& onWait, int timeoutMs) {
    if (!isRunning()) {
        if (d->office || d->helper) d->discard();
        throw OfficeError(440, QStringLiteral("Das Office-Programm ist beendet."), true);
    }
    return d->send(op, params, timeoutMs, onWait);
}

void Office::stop() {
    d->stoppedByProgram = true;
    // A helper that is at a request (this call comes from its caller's turns) answers no other.
    if (d->waiting > 0) {
        d->discard(true);
        return;
    }
    if (d->helper && isRunning()) {
        try {
            d->send(QStringLiteral("terminate"), {}, 10000);
        } catch (const OfficeError&) {
        }
        if (d->office) d->office->waitForFinished(5000);
    }
    d->kill();
    d->runtime.reset();
}

} // namespace kivra::office

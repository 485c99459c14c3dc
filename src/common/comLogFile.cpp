#include "common/comLogFile.h"

#include "common/comAppFolder.h"
#include "common/comDesktop.h"
#include "common/comFileHandling.h"
#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "common/comText.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

comLogFile* generalLog = nullptr;
comLogFile* traceLog = nullptr;
bool debugMode = false;
bool debugAtStart = false;

namespace {

// A log replaced by an export would take the lines written after it, and its lock, with it.
const bool logsHeld = [] {
    addHeldFiles([] {
        QStringList paths;
        for (const comLogFile* log : {generalLog, traceLog})
            if (log && !log->filename().isEmpty()) paths.append(log->filename());
        return paths;
    });
    return true;
}();

} // namespace

QString removeLineBreaksForLog(const QString& e) {
    QString t = e;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    QString out;
    out.reserve(t.size());
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char(' ') && i + 1 < t.size() && t[i + 1] == QLatin1Char(' ')) {
            out.append(QLatin1Char(' '));
            ++i; // the pass resumes after the inserted blank
        } else {
            out.append(t[i]);
        }
    }
    return out;
}

comLogFile::comLogFile(QObject* parent) : QObject(parent) {}

comLogFile::~comLogFile() {
    CloseLog();
    unlock();
}

namespace {
// A log is a regular file of the user's own, reached without a link. In a program folder others
// may write, what another account put under the name (a link to one of the user's files, a pipe
// it reads from, a file of its own) is neither emptied nor written. -1 with errno otherwise.
int openOwnLog(const QByteArray& path, int flags) {
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !isOwnSingleFile(fd, st)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Opens (creating it when missing) and locks; -1 when another holder has the lock or the name
// holds something that is no log of the user's (the start then takes the next name). A file
// system without locks gives -2: nothing to guard there.
int lockedDescriptor(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    const int fd = openOwnLog(path, O_RDWR | O_CREAT);
    if (fd < 0) {
        struct stat there {};
        return ::lstat(path.constData(), &there) == 0 ? -1 : -2;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? -1 : -2;
}
} // namespace

bool logFileInUse(const QString& path) {
    if (!QFileInfo::exists(path)) return false;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return inUse;
}

bool comLogFile::lockName(const QString& name) {
    if (m_lockFd >= 0 && m_lockedName == name) return true;
    unlock();
    const int fd = lockedDescriptor(name);
    if (fd == -1) return false;
    if (fd >= 0) {
        m_lockFd = fd;
        m_lockedName = name;
    }
    return true;
}

void comLogFile::unlock() {
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
    m_lockedName.clear();
}

void comLogFile::reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_entries = 0;
    m_size = 0;
}

void comLogFile::countLogFile() {
    m_entries = 0;
    m_size = 0;
    QFile f(m_filename);
    if (!f.exists()) return;
    m_size = static_cast<qint32>(f.size());
    if (m_size > 0 && openWithoutWaiting(f, m_filename, O_RDONLY | O_NOFOLLOW)) {
        qint32 lines = 0;
        bool pendingText = false;
        char buf[65536];
        qint64 n;
        while ((n = f.read(buf, sizeof buf)) > 0) {
            for (qint64 i = 0; i < n; ++i) {
                if (buf[i] == '\n') {
                    ++lines;
                    pendingText = false;
                } else if (buf[i] != '\r') {
                    pendingText = true;
                }
            }
        }
        if (pendingText) ++lines;
        m_entries = lines;
    }
}

bool comLogFile::OpenLog(const QString& context) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Another running program may write this file too: then both append, and nothing is lost.
    lockName(m_filename);
    countLogFile();
    const QByteArray path = QFile::encodeName(m_filename);
    const int fd = openOwnLog(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) {
        const RuntimeError err = runtimeErrorFromErrno(errno);
        reset();
        showMessage(msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - \"$2\""),
                            {context + QStringLiteral(" '") + m_filename + QStringLiteral("'"), err.number,
                             err.description}),
                    16, QString());
        return false;
    }
    m_fd = fd;
    return true;
}

void comLogFile::setFilename(const QString& fname) {
    CloseLog();
    m_filename = fname;
    OpenLog(QStringLiteral("Logfile"));
}

namespace {

// The first of path, and path with "-2", "-3" … "-99" before ".log", that log can lock; empty
// when none. firstHeld, when given, gets the first name held by what another account put there.
QString firstFreeName(const QString& path, QString* firstHeld,
                      const std::function<bool(const QString&)>& lockName) {
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? path : stem + QLatin1Char('-') + QString::number(n) + suffix;
        if (lockName(name)) return name;
        struct stat st {};
        if (firstHeld && firstHeld->isEmpty() && ::lstat(QFile::encodeName(name).constData(), &st) == 0 &&
            st.st_uid != ::geteuid())
            *firstHeld = name;
    }
    return QString();
}

} // namespace

QString comLogFile::startFresh(const QString& path) {
    CloseLog();
    const auto lock = [this](const QString& name) { return lockName(name); };
    // A name another running program of the user's writes, or where another account put
    // something, is passed over; none of them is ever written unchecked.
    QString firstHeld;
    QString name = firstFreeName(path, &firstHeld, lock);
    QString moved;
    if (name.isEmpty()) {
        // Every name in a folder others may write is taken: the user's own folder, where only he
        // writes, takes the log.
        const QString own = ownStateFolder() + QLatin1Char('/') + QFileInfo(path).fileName();
        if (QFileInfo(own).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
            name = firstFreeName(own, nullptr, lock);
        if (!firstHeld.isEmpty())
            moved =
                QStringLiteral("Die Logdatei liegt im eigenen Ordner des Benutzers, da unter den Namen der "
                               "Logdatei in '%1' Dateien anderer Konten liegen (%2).")
                    .arg(QFileInfo(path).absolutePath(), heldByText(firstHeld));
        if (name.isEmpty()) {
            unlock();
            m_filename.clear();
            reset();
            showMessage(
                QStringLiteral("Es wird keine Logdatei geschrieben: Alle Namen der Logdatei '%1' sind "
                               "belegt%2.")
                    .arg(path, firstHeld.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" (") + heldByText(firstHeld) + QLatin1Char(')')),
                48, QString());
            return QString();
        }
    }
    if (m_lockFd >= 0 && m_lockedName == name) {
        if (::ftruncate(m_lockFd, 0) != 0) FileDelete(name, false);
    } else if (!logFileInUse(name)) {
        FileDelete(name, false);
    }
    m_filename = name;
    OpenLog(QStringLiteral("Logfile"));
    if (!moved.isEmpty()) WriteEntry(moved);
    return name;
}

bool comLogFile::writeBytes(const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

namespace {

// What stands before each entry: the date, the time and the current folder, as chosen.
QString linePrefix(bool addDate, bool addTime, bool addDir, const QString& separator) {
    const QDateTime now = QDateTime::currentDateTime();
    QString prefix;
    if (addDate) prefix += now.toString(QStringLiteral("dd.MM.yyyy")) + separator;
    if (addTime) prefix += now.toString(QStringLiteral("hh:mm:ss")) + separator;
    if (addDir)
        prefix +=
            QLatin1Char('\'') + QDir::toNativeSeparators(QDir::currentPath()) + QLatin1Char('\'') + separator;
    return prefix;
}

} // namespace

void comLogFile::WriteEntry(const QString& e) {
    if (m_fd < 0) return;
    QString line = linePrefix(m_addDate, m_addTime, m_addDir, m_separator);
    line += m_removeCRLF ? removeLineBreaksForLog(e) : e;
    line += QLatin1String("\r\n");
    // One write per line: the kernel has the whole line before the program goes on, so a
    // crash never loses it, without reopening the file for each line.
    const QByteArray bytes = line.toUtf8();
    writeBytes(bytes);
    m_size += static_cast<qint32>(bytes.size());
    m_entries += 1;
    if (m_alertSize > 0 && m_size >= m_alertSize) Q_EMIT SizeAlert(m_size);
    if (m_alertEntries > 0 && m_entries >= m_alertEntries) Q_EMIT EntriesAlert(m_entries);
}

void comLogFile::WriteEntries(const QStringList& lines) {
    if (m_fd < 0 || lines.isEmpty()) return;
    const QByteArray head = linePrefix(m_addDate, m_addTime, m_addDir, m_separator).toUtf8();
    QByteArray bytes;
    for (const QString& e : lines) {
        bytes += head;
        bytes += (m_removeCRLF ? removeLineBreaksForLog(e) : e).toUtf8();
        bytes += "\r\n";
    }
    writeBytes(bytes);
    m_size += static_cast<qint32>(bytes.size());
    m_entries += static_cast<qint32>(lines.size());
    if (m_alertSize > 0 && m_size >= m_alertSize) Q_EMIT SizeAlert(m_size);
    if (m_alertEntries > 0 && m_entries >= m_alertEntries) Q_EMIT EntriesAlert(m_entries);
}

void comLogFile::EmptyLine(int nAnzahl) {
    if (m_fd < 0) return;
    const int n = nAnzahl < 1 ? 1 : nAnzahl;
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes.append("\r\n");
    writeBytes(bytes);
}

void comLogFile::EmptyLog() {
    if (m_fd < 0) return;
    // Emptied in place under the log's lock rather than deleted and created anew: another start
    // must not find the name free meanwhile.
    if (m_lockFd >= 0 && m_lockedName == m_filename && ::ftruncate(m_fd, 0) == 0) {
        m_entries = 0;
        m_size = 0;
        return;
    }
    CloseLog();
    QFile::remove(m_filename);
    setFilename(m_filename);
}

void comLogFile::EditLog() {
    if (!QFile::exists(m_filename)) return;
    CloseLog();
    const QUrl url = QUrl::fromLocalFile(QFileInfo(m_filename).absoluteFilePath());
    const bool opened = openWithDesktop(url);
    if (m_fd < 0) {
        countLogFile();
        m_fd = openOwnLog(QFile::encodeName(m_filename), O_WRONLY | O_APPEND | O_CREAT);
    }
    // Told once the log is open again, so the box's own log line is kept.
    if (!opened) tellNotOpened(url);
}

void comLogFile::CloseLog() {
    if (m_fd < 0) return;
    reset();
}

void comLogFile::FlushLog() {
    if (!QFile::exists(m_filename)) return;
    CloseLog();
    Wait(100);
    countLogFile();
    m_fd = openOwnLog(QFile::encodeName(m_filename), O_WRONLY | O_APPEND | O_CREAT);
}

void writeLog(const QString& text) {
    if (!generalLog) return;
    writeTrace(text);
    generalLog->WriteEntry(text);
}

void writeLogLines(const QStringList& lines) {
    if (!generalLog) return;
    if (debugMode && traceLog) traceLog->WriteEntries(lines);
    generalLog->WriteEntries(lines);
}

void writeTrace(const QString& text) {
    if (!debugMode || !traceLog) return;
    traceLog->WriteEntry(text);
}

} // namespace kivra

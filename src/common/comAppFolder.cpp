/*
 * Settles which folders the program file, the logs and the locks use, and makes the state and lock
 * folders on demand. logFolder() starts from programFolder(), so an override moves both.
 * ownLockFolder() goes by the settings file instead and checks the folder before giving out its
 * name.
 */
#include "common/comAppFolder.h"
#include "common/comRegistry.h"
#include "platform/variant/comFileSystemKinds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {
QString& overrideSlot() {
    static QString folder;
    return folder;
}
} // namespace

QString programFolder() {
    if (!overrideSlot().isEmpty()) return overrideSlot();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) {
    // An empty folder stays empty here, which brings programFolder() back to the application's own
    // folder.
    overrideSlot() = QDir::cleanPath(folder);
}

QString logFolder() {
    const QString folder = programFolder();
    const QFileInfo info(folder);
    if (info.isDir() && info.isWritable()) return folder;
    return ownStateFolder();
}

QString ownStateFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty()) state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = state + QStringLiteral("/kivra");
    QDir().mkpath(folder);
    return folder;
}

QString ownLockFolder() {
    const QString folder = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() +
                           QStringLiteral("/Sperren");
    const QByteArray name = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // Made apart from its parents so that it has mode 0700 from the start; one that already exists
    // goes on to the checks below.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return QString();
    // O_NOFOLLOW refuses a symbolic link in the folder's place, and the checks on the descriptor
    // judge the very folder that was opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return QString();
    struct stat st {};
    // Others' write rights count where the file system keeps modes: a settings folder on a stick
    // shows the mount's mode, and only the mount's account writes there.
    const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                     !showsWritableByOthers(fd, st);
    ::close(fd);
    if (!own) {
        // Set after close(), which may change errno itself.
        errno = EACCES;
        return QString();
    }
    return folder;
}

} // namespace kivra

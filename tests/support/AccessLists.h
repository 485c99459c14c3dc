#pragma once

// Access lists in tests, set with setfacl and read back with getfacl: the system's own tools, not
// the program's reading of them.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra::test {

// Runs setfacl with args; true when it succeeded.
inline bool setfacl(const QStringList& args) {
    QProcess run;
    run.start(QStringLiteral("setfacl"), args);
    return run.waitForFinished(30000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

// The access list of path as getfacl prints it, without its header (name, owner, group), so
// that two files' lists compare; the mode's entries are in it, accounts and groups by number
// (whether a number has a name differs from one machine to the next). Empty when getfacl fails.
inline QString getfacl(const QString& path) {
    QProcess run;
    run.start(QStringLiteral("getfacl"), {QStringLiteral("--omit-header"), QStringLiteral("--absolute-names"),
                                          QStringLiteral("--numeric"), QStringLiteral("--"), path});
    if (!run.waitForFinished(30000) || run.exitCode() != 0) return QString();
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
}

// Whether the file system under folder keeps access lists and the tools are there: a file made
// there takes an entry for account 1002 and getfacl reads it back. The reason for a skip, or "".
inline QString accessListsMissing(const QString& folder) {
    const QString probe = folder + QStringLiteral("/.acl-probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("no file can be made in ") + folder;
    file.close();
    const bool set = setfacl({QStringLiteral("-m"), QStringLiteral("u:1002:r"), probe});
    const bool read = getfacl(probe).contains(QStringLiteral("user:1002:r--"));
    QFile::remove(probe);
    if (!set || !read)
        return QStringLiteral("the file system under ") + folder +
               QStringLiteral(" keeps no access lists (mount option acl), or setfacl/getfacl are missing");
    return QString();
}

// What a plain create with mode gives in folder: a file made there by the system with the
// umask of the moment, its access list as getfacl reads it.
inline QString plainCreateList(const QString& folder, mode_t mode = 0666) {
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.plain-create"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0) return QStringLiteral("(no file made)");
    ::close(fd);
    const QString list = getfacl(QFile::decodeName(probe));
    ::unlink(probe.constData());
    return list;
}

} // namespace kivra::test

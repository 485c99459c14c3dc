#include "platform/isam/TempTarget.h"

#include "platform/isam/ExportWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra::isam {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a path names once every symbolic link on it is followed (a missing file at the
// end of the chain included: it is the one to be made).
QString followLinks(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray bytes = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(bytes.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(bytes.constData(), link.data(), link.size());
        if (n < 0 || n >= link.size())
            throw IsamError(QStringLiteral("Die Verknüpfung '%1' kann nicht gelesen werden.").arg(current));
        link.truncate(n);
        const QString to = QFile::decodeName(link);
        current =
            QFileInfo(to).isAbsolute()
                ? QFileInfo(to).absoluteFilePath()
                : QFileInfo(QFileInfo(current).absolutePath() + QLatin1Char('/') + to).absoluteFilePath();
    }
    throw IsamError(QStringLiteral("Die Verknüpfung '%1' führt im Kreis.").arg(path));
}

// Write-protected as the user sees it: no write right for anybody, or none for this user. The
// mode bits decide even for root, who could write the file regardless.
bool writeProtected(const QByteArray& path, const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.constData(), W_OK) != 0;
}

} // namespace

TempTarget::~TempTarget() {
    if (!m_temp.isEmpty()) QFile::remove(m_temp);
}

void TempTarget::create(const QString& target, const QString& suffix) {
    m_target = target;
    m_final = followLinks(target);
    const QByteArray finalBytes = QFile::encodeName(m_final);
    struct stat st {};
    const bool exists = ::stat(finalBytes.constData(), &st) == 0;
    // Known before a single row is written: the file could never take the target's place.
    if (exists && S_ISDIR(st.st_mode))
        throw IsamError(QStringLiteral("'%1' ist ein Ordner und keine Datei.").arg(target));
    if (exists && !S_ISREG(st.st_mode))
        throw IsamError(
            QStringLiteral("'%1' ist keine gewöhnliche Datei und wird nicht ersetzt.").arg(target));
    if (exists && writeProtected(finalBytes, st))
        throw IsamError(
            QStringLiteral("Die Datei '%1' ist schreibgeschützt und wird nicht überschrieben.").arg(target));
    const QFileInfo info(m_final);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName();
    // Made as any other file of the user (the umask applies); a replaced file keeps its rights.
    int fd = -1;
    int error = 0;
    QString name;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = stem +
               QStringLiteral("-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
               suffix;
        fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (fd < 0 && error != EEXIST) break;
    }
    if (fd < 0)
        throw IsamError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: %2")
                            .arg(target, systemError(error)));
    m_temp = name;
    if (exists) ::fchmod(fd, st.st_mode & 0777);
    ::close(fd);
}

QByteArray TempTarget::tempPathBytes() const {
    return QFile::encodeName(m_temp);
}

void TempTarget::commit() {
    const QByteArray temp = QFile::encodeName(m_temp);
    // On the disk before it takes the target's name: a crash after the rename must not leave
    // the name on a file whose blocks never arrived.
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && !error) error = errno;
    }
    if (error)
        throw IsamError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: %2")
                            .arg(m_target, systemError(error)));
    if (std::rename(temp.constData(), QFile::encodeName(m_final).constData()) != 0)
        throw IsamError(
            QStringLiteral("Die Datei '%1' kann nicht ersetzt werden: %2").arg(m_target, systemError(errno)));
    m_temp.clear();
    // The new name on the disk too; the file is in place either way, so a folder that cannot
    // be synced changes nothing of the result.
    const int dir = ::open(QFile::encodeName(QFileInfo(m_final).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace kivra::isam

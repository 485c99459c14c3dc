#include "common/comFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/statfs.h>

namespace kivra {

namespace {

constexpr qint64 kFuseMagic = 0x65735546;

// The type the mount table gives for the mount holding path: the longest mount point that is a
// prefix of the path.
QString mountTypeOf(const QString& path) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return QString();
    QString best;
    qsizetype bestLength = -1;
    while (!table.atEnd()) {
        // "id parent major:minor root mountpoint options [optional...] - type source options"
        const QStringList fields = QString::fromLocal8Bit(table.readLine()).trimmed().split(QLatin1Char(' '));
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size()) continue;
        QString point = fields[4];
        point.replace(QLatin1String("\\040"), QLatin1String(" "));
        const bool inside =
            path == point || point == QLatin1String("/") || path.startsWith(point + QLatin1Char('/'));
        if (inside && point.size() > bestLength) {
            bestLength = point.size();
            best = fields[dash + 1];
        }
    }
    return best;
}

} // namespace

QString networkFileSystemName(qint64 fsType, const QString& mountType) {
    switch (quint32(fsType)) {
    case 0x6969:
        return QStringLiteral("NFS");
    case 0x517B:
    case 0xFF534D42:
        return QStringLiteral("SMB/CIFS");
    case 0xFE534D42:
        return QStringLiteral("SMB2");
    case 0x01021997:
        return QStringLiteral("9P");
    case 0x5346414F:
    case 0x6B414653:
        return QStringLiteral("AFS");
    case 0x73757245:
        return QStringLiteral("Coda");
    case 0x00C36400:
        return QStringLiteral("Ceph");
    case 0x564C:
        return QStringLiteral("NCP");
    case 0x0BD00BD0:
        return QStringLiteral("Lustre");
    default:
        break;
    }
    if (fsType != kFuseMagic) return QString();
    // FUSE carries local file systems too (NTFS drives, encrypted folders); only the network
    // ones count.
    static const char* const network[] = {"sshfs",     "rclone",    "s3fs",       "gcsfuse",  "davfs",
                                          "glusterfs", "ceph-fuse", "gvfsd-fuse", "smbnetfs", "curlftpfs"};
    const QString sub = mountType.section(QLatin1Char('.'), 1);
    for (const char* name : network)
        if (sub == QLatin1String(name)) return sub;
    return QString();
}

QString networkFileSystemOf(const QString& path) {
    QString existing = QFileInfo(path).absoluteFilePath();
    // A file not yet created lies on the file system of its folder.
    while (!existing.isEmpty() && !QFileInfo::exists(existing))
        existing =
            QFileInfo(existing).absolutePath() == existing ? QString() : QFileInfo(existing).absolutePath();
    if (existing.isEmpty()) return QString();
    struct statfs info {};
    if (::statfs(QFile::encodeName(existing).constData(), &info) != 0) return QString();
    const qint64 type = qint64(info.f_type);
    return networkFileSystemName(
        type, type == kFuseMagic ? mountTypeOf(QFileInfo(existing).canonicalFilePath()) : QString());
}

} // namespace kivra

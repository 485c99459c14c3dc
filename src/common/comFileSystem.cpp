#include "common/comFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/statfs.h>

namespace kivra {

namespace {

constexpr qint64 kFuseMagic = 0x65735546;

// A field of the mount table: the kernel writes blank, tab, line end and backslash as "\ooo".
QString unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out += char(digits.toInt(nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return QFile::decodeName(out);
}

} // namespace

QString mountTypeIn(const QByteArray& mountTable, const QString& path) {
    QString best;
    for (const QByteArray& line : mountTable.split('\n')) {
        // "id parent major:minor root mountpoint options [optional...] - type source options"
        const QList<QByteArray> fields = line.trimmed().split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (fields.size() < 5 || dash < 5 || dash + 1 >= fields.size()) continue;
        const QString point = unescapeMountField(fields[4]);
        const bool inside =
            path == point || point == QLatin1String("/") || path.startsWith(point + QLatin1Char('/'));
        // The table lists mounts in the order they were made: a later mount on the same point or on
        // a folder above hides what was there, so the last one that holds the path is the one seen.
        if (inside) best = unescapeMountField(fields[dash + 1]);
    }
    return best;
}

QString mountTypeOf(const QString& path) {
    // The table's size reads as 0: it is read to its end, not by its size.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return QString();
    return mountTypeIn(table.readAll(), path);
}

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

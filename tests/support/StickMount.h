#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

namespace kivra::test {

// A folder on a file system users keep data on beside ext4, mounted for real:
// - ExfatStick: an exFAT image through exfat-fuse, as a stick is (every folder and file 0755 under
//   the mount's umask 022, chmod ignored, inode numbers new at each mount, rename flags refused);
// - FixedModes: a folder of the test's own seen through bindfs with a stick's fixed modes (the
//   modes alone, on a file system that keeps inode numbers and takes rename flags underneath);
// - ShownAsRoots: an exFAT image through exfat-fuse mounted as fstab mounts it without uid=:
//   every file root's and 0777, open to every account (a test acts on it as another account).
// Mounting needs root, loop devices and /dev/fuse: where they lack (an unprivileged run, a
// container without them), available() is false and skipReason() says why.
class StickMount {
public:
    enum Kind { ExfatStick, FixedModes, ShownAsRoots };

    explicit StickMount(Kind kind) : m_kind(kind) {
        if (!m_work.isValid()) {
            fail(QStringLiteral("no temporary folder"));
            return;
        }
        if (::geteuid() != 0) {
            fail(QStringLiteral("mounting a stick needs root"));
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            fail(QStringLiteral("no /dev/fuse"));
            return;
        }
        const bool exfat = kind != FixedModes;
        const char* tool = exfat ? "mount.exfat-fuse" : "bindfs";
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
            !QFile::exists(QStringLiteral("/usr/sbin/") + QString::fromLatin1(tool))) {
            fail(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool)));
            return;
        }
        // Another account reaches the mount point through the test's folder.
        if (kind == ShownAsRoots) QFile::setPermissions(m_work.path(), QFileDevice::Permissions(0x7755));
        if (exfat) {
            m_image = m_work.filePath(QStringLiteral("stick.img"));
            if (!run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("96M"), m_image}) ||
                !run(QStringLiteral("mkfs.exfat"), {m_image})) {
                fail(QStringLiteral("cannot make an exFAT image (exfatprogs)"));
                return;
            }
        } else {
            m_image = m_work.filePath(QStringLiteral("underneath"));
            QDir().mkpath(m_image);
        }
        m_available = mountAt(m_work.filePath(QStringLiteral("stick")));
        if (!m_available && m_reason.isEmpty()) m_reason = QStringLiteral("cannot mount");
    }
    ~StickMount() { unmount(); }
    StickMount(const StickMount&) = delete;
    StickMount& operator=(const StickMount&) = delete;

    bool available() const { return m_available; }
    const QString& skipReason() const { return m_reason; }
    // Where the stick is mounted now.
    const QString& path() const { return m_mountPoint; }
    // The folder underneath a FixedModes mount (the same files with their real modes).
    const QString& underneath() const { return m_image; }

    // Takes the stick out and puts it in again: the exFAT image through a new loop device (a new
    // device number, new inode numbers), at the same mount point or, when given a name, at a new
    // one beside it ("stick1", as a desktop names a stick whose old mount point is still there).
    bool remount(const QString& otherName = QString()) {
        // The old loop device is let go only once the new one is taken: the image comes back
        // under another device number, as a stick in another port does.
        const QString oldLoop = m_loop;
        unmount(true);
        const QString at = otherName.isEmpty() ? m_mountPoint : m_work.filePath(otherName);
        m_available = mountAt(at);
        if (!oldLoop.isEmpty()) run(QStringLiteral("losetup"), {QStringLiteral("-d"), oldLoop});
        return m_available;
    }
    void unmount(bool keepLoop = false) {
        if (m_mountPoint.isEmpty() || !m_mounted) return;
        run(QStringLiteral("umount"), {m_mountPoint}) ||
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint});
        m_mounted = false;
        if (!m_loop.isEmpty() && !keepLoop) run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
        m_loop.clear();
    }

private:
    bool mountAt(const QString& at) {
        QDir().mkpath(at);
        m_mountPoint = at;
        if (m_kind != FixedModes) {
            QProcess loop;
            loop.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image});
            if (!loop.waitForFinished(20000) || loop.exitCode() != 0) {
                m_reason = QStringLiteral("no loop device");
                return false;
            }
            m_loop = QString::fromLocal8Bit(loop.readAllStandardOutput()).trimmed();
            const QString options =
                m_kind == ShownAsRoots
                    ? QStringLiteral("umask=000,allow_other")
                    : QStringLiteral("uid=%1,gid=%2,umask=022").arg(::getuid()).arg(::getgid());
            if (!run(QStringLiteral("mount.exfat-fuse"), {QStringLiteral("-o"), options, m_loop, at})) {
                run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
                m_loop.clear();
                m_reason = QStringLiteral("exfat-fuse cannot mount the image");
                return false;
            }
        } else if (!run(QStringLiteral("bindfs"), {QStringLiteral("-p"), QStringLiteral("0644,a+D"),
                                                   QStringLiteral("--chmod-ignore"), m_image, at})) {
            m_reason = QStringLiteral("bindfs cannot mount");
            return false;
        }
        m_mounted = true;
        return true;
    }
    static bool run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    void fail(const QString& reason) { m_reason = reason; }

    Kind m_kind;
    QTemporaryDir m_work{QStringLiteral("/tmp/kivra-stick-XXXXXX")};
    QString m_image;
    QString m_mountPoint;
    QString m_loop;
    QString m_reason;
    bool m_available = false;
    bool m_mounted = false;
};

} // namespace kivra::test

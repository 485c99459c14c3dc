#include "common/comFileSystem.h"
#include "support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kivra;

// The folders a test works in are local, as is a file not yet created and its missing folder.
TEST(NetworkFileSystem, LocalFoldersAreNotNetworkShares) {
    const QString folder = test::dataFolder();
    for (const QString& path :
         {folder, folder + QStringLiteral("/kivra.mdb"), folder + QStringLiteral("/fehlt/noch/kivra.mdb"),
          QDir::tempPath(), QStringLiteral("/"), QStringLiteral("/proc/self")})
        EXPECT_EQ(networkFileSystemOf(path), QString()) << path.toStdString();
}

TEST(NetworkFileSystem, TheFileSystemTypeNamesTheShare) {
    constexpr qint64 fuse = 0x65735546;
    const struct {
        qint64 type;
        const char* mountType;
        const char* name; // "" for local
    } cases[] = {
        {0x6969, "nfs4", "NFS"},
        {0xFF534D42, "cifs", "SMB/CIFS"},
        {0x517B, "smbfs", "SMB/CIFS"},
        {0xFE534D42, "smb3", "SMB2"},
        {0x01021997, "9p", "9P"},
        {0x00C36400, "ceph", "Ceph"},
        {fuse, "fuse.sshfs", "sshfs"},
        {fuse, "fuse.rclone", "rclone"},
        // FUSE also carries local file systems.
        {fuse, "fuse.ntfs-3g", ""},
        {fuse, "fuseblk", ""},
        {fuse, "", ""},
        {0xEF53, "ext4", ""},
        {0x01021994, "tmpfs", ""},
        {0x9123683E, "btrfs", ""},
        {0x794C7630, "overlay", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(networkFileSystemName(c.type, QString::fromLatin1(c.mountType)),
                  QString::fromLatin1(c.name))
            << c.mountType;
}

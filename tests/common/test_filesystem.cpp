#include "common/comFileSystem.h"
#include "common/comFolderTrust.h"
#include "common/comMessage.h"
#include "support/ScriptedAnswerer.h"
#include "support/StickMount.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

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

// The mount table as the kernel writes it: escaped names, nested, bind and stacked mounts. The
// type comes from the last mount that holds the path, whatever its position.
TEST(NetworkFileSystem, TheMountTableNamesTheMountSeenAtThePath) {
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "35 22 0:31 / /home rw shared:2 - btrfs /dev/sda2 rw\n"
        "60 35 0:52 / /home/anna/Geteilte\\040Daten rw,nosuid - fuse.sshfs anna@nas:/daten rw\n"
        "61 35 0:53 / /home/anna/Tab\\011Neu\\012Zeile\\134x rw - fuse.rclone cloud: rw\n"
        "62 35 0:54 / /home/anna/windows rw - fuse.ntfs-3g /dev/sdb1 rw\n"
        "63 35 8:2 /anna/lokal /home/anna/bind rw - btrfs /dev/sda2 rw\n"
        "70 22 0:60 / /mnt/kartei rw - fuse.sshfs nas:/k rw\n"
        "71 70 0:61 / /mnt/kartei rw - tmpfs tmpfs rw\n"
        "80 22 0:62 / /srv/a/b rw - fuse.sshfs nas:/b rw\n"
        "81 22 0:63 / /srv rw - nfs4 nas:/srv rw\n"
        "kaputt\n";
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/etc/passwd", "ext4"},
        {"/home/anna/kivra.mdb", "btrfs"},
        {"/home/anna/Geteilte Daten/kivra.mdb", "fuse.sshfs"},
        {"/home/anna/Geteilte Daten", "fuse.sshfs"},
        // A name that only starts like the mount point lies beside it.
        {"/home/anna/Geteilte Daten2/kivra.mdb", "btrfs"},
        {"/home/anna/Tab\tNeu\nZeile\\x/kivra.mdb", "fuse.rclone"},
        {"/home/anna/windows/kivra.mdb", "fuse.ntfs-3g"},
        {"/home/anna/bind/kivra.mdb", "btrfs"},
        // Stacked on one point: the last mount is the one seen.
        {"/mnt/kartei/kivra.mdb", "tmpfs"},
        // A later mount on a folder above hides an earlier one below it.
        {"/srv/a/b/kivra.mdb", "nfs4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mountTypeIn(table, QString::fromUtf8(c.path)), QString::fromLatin1(c.type)) << c.path;
    EXPECT_EQ(mountTypeIn(QByteArray(), QStringLiteral("/")), QString());
    // The running system's table, whose size reads as 0, is read to its end.
    EXPECT_FALSE(mountTypeOf(QStringLiteral("/")).isEmpty());
}

// A data file on a FUSE stick is asked about once (folder and file, whose rights say nothing of who
// may write there): the yes holds for the file a restore puts in its place and for the stick plugged
// in again (new device and inode numbers), while its owner, group and rights stay.
TEST(FolderTrust, AYesOnAFuseStickHoldsForANewFileAndAfterTheStickIsPluggedInAgain) {
    test::StickMount stick(test::StickMount::ExfatStick);
    if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
    const QString folder = stick.path() + QStringLiteral("/Kartei");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/kivra.mdb");
    const auto write = [&file](const QByteArray& bytes) {
        QFile out(file + QStringLiteral(".neu"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        ASSERT_TRUE(QFile::remove(file) || !QFile::exists(file));
        ASSERT_TRUE(QFile::rename(file + QStringLiteral(".neu"), file));
    };
    write("alt");
    {
        test::ScriptedAnswerer answers;
        answers.answer(ansYes).answer(ansYes);
        EXPECT_TRUE(comDataFileTrust(file));
        EXPECT_EQ(answers.texts().size(), 2);
    }
    write("wiederhergestellt");
    {
        SCOPED_TRACE("a new file in its place");
        test::ScriptedAnswerer answers;
        EXPECT_TRUE(comDataFileTrust(file));
    }
    ASSERT_TRUE(stick.remount());
    {
        SCOPED_TRACE("the stick plugged in again");
        test::ScriptedAnswerer answers;
        EXPECT_TRUE(comDataFileTrust(file));
    }
}

// On a stick every account may write, the trust question says what its default "Nein" does: the
// folder is left alone for the rest of the run, and the next start asks again; it is not asked
// again in this run. A fast typist's one Return takes that "Nein", and the refusal he reads next
// (the question went by unread) says when he is asked again, as every later refusal in the run does.
TEST(FolderTrust, TheQuestionOnAStickSaysWhatItsNoDoesAndWhenItIsAskedAgain) {
    test::StickMount stick(test::StickMount::ShownAsRoots);
    if (!stick.available()) GTEST_SKIP() << stick.skipReason().toStdString();
    const QString folder = stick.path() + QStringLiteral("/Kartei");
    ASSERT_TRUE(QDir().mkpath(folder));
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        if (!box) return 0;
        box->show();
        QTest::keyClick(box, Qt::Key_Return);
        return box->clickedButton() == box->button(QMessageBox::No)    ? ansNo
               : box->clickedButton() == box->button(QMessageBox::Yes) ? ansYes
                                                                       : 0;
    });
    QString refusal;
    EXPECT_FALSE(comFolderTrust(folder, &refusal));
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].defaultAnswer, ansNo);
    EXPECT_TRUE(answers.seen()[0].text.contains(
        QStringLiteral("Mit „Nein“ benutzt das Programm den Ordner bis zu seinem Ende nicht und fragt beim "
                       "nächsten Start wieder.")))
        << answers.seen()[0].text.toStdString();
    const QString refused =
        QStringLiteral("Der Ordner '") + folder +
        QStringLiteral("' wird nicht benutzt: Außer Ihnen darf ihn auch ändern: alle Konten. "
                       "Ihnen haben Sie bei diesem Ordner nicht vertraut. Das Programm "
                       "fragt beim nächsten Start wieder.");
    EXPECT_EQ(refusal, refused);
    refusal.clear();
    EXPECT_FALSE(comFolderTrust(folder, &refusal));
    EXPECT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(refusal, refused);
}

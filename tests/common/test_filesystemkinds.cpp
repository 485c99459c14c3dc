// Renames with flags on every file system a user keeps data on: where the file system refuses the
// flags (a stick, a FUSE mount), the checked fallbacks give the same outcome as the flags would.

#include "platform/variant/comFileSystemKinds.h"
#include "support/StickMount.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

QByteArray readAt(int dir, const char* name) {
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QByteArray("<fehlt>");
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return QByteArray(buffer, n < 0 ? 0 : n);
}

bool writeAt(int dir, const char* name, const QByteArray& bytes) {
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

bool absentAt(int dir, const char* name) {
    struct stat st {};
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

} // namespace

// ext4 with the flags, ext4 with the flags refused (the seam), and a real exFAT stick through
// exfat-fuse (which refuses them and makes no links) × a rename onto a free and a taken name and a
// rename over the held placeholder and over a file swapped in for it.
TEST(FileSystemKinds, RenamesWithFlagsHoldOnEveryFileSystem) {
    enum Where { Ext4, Ext4FlagsRefused, ExfatStick };
    const struct {
        const char* what;
        Where where;
    } systems[] = {
        {"ext4", Ext4}, {"ext4, rename flags refused", Ext4FlagsRefused}, {"exFAT stick", ExfatStick}};
    for (const auto& fs : systems) {
        SCOPED_TRACE(fs.what);
        std::optional<StickMount> stick;
        QString folder = dataFolder() + QStringLiteral("/umbenennen-%1").arg(int(fs.where));
        if (fs.where == ExfatStick) {
            stick.emplace(StickMount::ExfatStick);
            if (!stick->available()) {
                std::printf("skipped '%s': %s\n", fs.what, qPrintable(stick->skipReason()));
                continue;
            }
            folder = stick->path() + QStringLiteral("/umbenennen");
        }
        ASSERT_TRUE(QDir().mkpath(folder));
        // Undone however the row ends: a later test must meet the file system as it is.
        const std::unique_ptr<void, void (*)(void*)> seam(
            reinterpret_cast<void*>(1), [](void*) { setRenameFlagsRefusedForTests(false); });
        setRenameFlagsRefusedForTests(fs.where == Ext4FlagsRefused);
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);

        // Onto a free name, then onto a taken one: the taken one stays as it was.
        ASSERT_TRUE(writeAt(dir, "neu", "neu"));
        EXPECT_TRUE(renameNoReplace(dir, "neu", dir, "ziel"));
        EXPECT_TRUE(absentAt(dir, "neu"));
        EXPECT_EQ(readAt(dir, "ziel"), "neu");
        ASSERT_TRUE(writeAt(dir, "zweit", "zweit"));
        errno = 0;
        EXPECT_FALSE(renameNoReplace(dir, "zweit", dir, "ziel"));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(readAt(dir, "ziel"), "neu");
        EXPECT_EQ(readAt(dir, "zweit"), "zweit");

        // Over the placeholder held open: the archive takes its name, the placeholder has none left.
        ASSERT_TRUE(writeAt(dir, "archiv", ""));
        const int held = ::openat(dir, "archiv", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_TRUE(writeAt(dir, "archiv.tmp", "ganz"));
        EXPECT_TRUE(renameOverHeld(dir, "archiv.tmp", dir, "archiv", held));
        EXPECT_EQ(readAt(dir, "archiv"), "ganz");
        EXPECT_TRUE(absentAt(dir, "archiv.tmp"));
        struct stat placeholder {};
        ASSERT_EQ(::fstat(held, &placeholder), 0);
        EXPECT_EQ(placeholder.st_nlink, 0u);
        ::close(held);

        // Over a file swapped in for the placeholder: refused, both stay where they are.
        ASSERT_TRUE(writeAt(dir, "platz", ""));
        const int heldToo = ::openat(dir, "platz", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(heldToo, 0);
        ASSERT_EQ(::unlinkat(dir, "platz", 0), 0);
        ASSERT_TRUE(writeAt(dir, "platz", ""));
        ASSERT_TRUE(writeAt(dir, "platz.tmp", "ganz"));
        errno = 0;
        EXPECT_FALSE(renameOverHeld(dir, "platz.tmp", dir, "platz", heldToo));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(readAt(dir, "platz"), "");
        EXPECT_EQ(readAt(dir, "platz.tmp"), "ganz");
        ::close(heldToo);

        ::close(dir);
        QDir(folder).removeRecursively();
    }
}

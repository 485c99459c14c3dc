#include "platform/variant/comFileSystemKinds.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace kivra {

namespace {

std::atomic<bool> flagsRefused{false};
std::atomic<bool> modesNotKept{false};
std::atomic<bool> ownersNotKept{false};

// Magic numbers statfs(2) answers for file systems whose modes are not the program's to set.
// Some are missing from older kernel headers.
constexpr unsigned long kExfatMagic = 0x2011BAB0UL;
constexpr unsigned long kNtfsMagic = 0x5346544EUL; // the old driver and ntfs3
constexpr unsigned long kNtfs3Magic = 0x7366746EUL;
constexpr unsigned long kFuseMagic = 0x65735546UL;
constexpr unsigned long kCifsMagic = 0xFF534D42UL;
constexpr unsigned long kSmb2Magic = 0xFE534D42UL;
constexpr unsigned long kSmbMagic = 0x517BUL;
constexpr unsigned long kVboxsfMagic = 0x786F4256UL;
constexpr unsigned long kMsdosMagic = 0x4D44UL;

bool refusedFlag(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

int rawRename(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (flags != 0 && flagsRefused.load()) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(fromDir, from, toDir, to, flags);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Whether the file system holding fd keeps the modes and owners given, rather than showing every
// file with those its mount chose.
static bool keepsModesAndOwners(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL) {
    case kMsdosMagic:
    case kExfatMagic:
    case kNtfsMagic:
    case kNtfs3Magic:
    case kFuseMagic:
    case kCifsMagic:
    case kSmb2Magic:
    case kSmbMagic:
    case kVboxsfMagic:
        return false;
    default:
        return true;
    }
}

bool keepsModes(int fd) {
    return !modesNotKept.load() && keepsModesAndOwners(fd);
}

bool keepsOwners(int fd) {
    return !ownersNotKept.load() && keepsModesAndOwners(fd);
}

bool showsOwnedByUser(int fd, const struct stat& st) {
    return st.st_uid == ::geteuid() || !keepsOwners(fd);
}

bool showsExecutable(int fd, const struct stat& st) {
    return (st.st_mode & 0111) != 0 && keepsModes(fd);
}

int heldMode(int fd, const struct stat& st) {
    return keepsModes(fd) ? static_cast<int>(st.st_mode & 0777) : -1;
}

bool keepsInodeNumbers(int fd) {
    return keepsModes(fd);
}

bool showsClosedToOthers(int fd, const struct stat& st) {
    return (st.st_mode & 077) == 0 || !keepsModes(fd);
}

bool showsMode(int fd, const struct stat& st, mode_t mode) {
    return (st.st_mode & 07777) == (mode & 07777) || !keepsModes(fd);
}

bool showsWritableByOthers(int fd, const struct stat& st) {
    return (st.st_mode & 022) != 0 && keepsModes(fd);
}

bool renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (rawRename(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
    if (!refusedFlag(errno)) return false;
    // A link takes the name only where it is free, in one step, as the flag would.
    if (::linkat(fromDir, from, toDir, to, 0) == 0) {
        // Both names on the one file: the old one goes. By their identity, not by the count of
        // links, which a FUSE mount may show from before the link for a while.
        struct stat linked {};
        struct stat source {};
        if (::fstatat(fromDir, from, &source, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(toDir, to, &linked, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        // Another file under either name by now: neither is this call's to remove.
        if (!sameFile(source, linked)) {
            errno = EEXIST;
            return false;
        }
        if (::unlinkat(fromDir, from, 0) == 0) return true;
        const int error = errno;
        ::unlinkat(toDir, to, 0);
        errno = error;
        return false;
    }
    if (errno == EEXIST) return false;
    // No links on this file system (FAT, exFAT): the name is looked at right before the rename.
    struct stat there {};
    if (::fstatat(toDir, to, &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    return ::renameat(fromDir, from, toDir, to) == 0;
}

bool renameOverHeld(int fromDir, const char* from, int toDir, const char* to, int heldFd) {
    struct stat held {};
    if (::fstat(heldFd, &held) != 0) return false;
    if (rawRename(fromDir, from, toDir, to, RENAME_EXCHANGE) == 0) {
        struct stat back {};
        if (::fstatat(fromDir, from, &back, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(back, held)) {
            ::unlinkat(fromDir, from, 0);
            return true;
        }
        // Put back what stood at the name: it was not the held file.
        ::renameat2(fromDir, from, toDir, to, RENAME_EXCHANGE);
        errno = EEXIST;
        return false;
    }
    if (!refusedFlag(errno)) return false;
    struct stat there {};
    if (::fstatat(toDir, to, &there, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(there.st_mode) || !showsOwnedByUser(heldFd, there) || there.st_size != held.st_size ||
        !sameFile(there, held)) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir, from, toDir, to) == 0;
}

bool renameWithFlags(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (flags == 0) return ::renameat(fromDir, from, toDir, to) == 0;
    if (flags == RENAME_NOREPLACE) return renameNoReplace(fromDir, from, toDir, to);
    return rawRename(fromDir, from, toDir, to, flags) == 0;
}

void setRenameFlagsRefusedForTests(bool refused) {
    flagsRefused.store(refused);
}
void setModesNotKeptForTests(bool notKept) {
    modesNotKept.store(notKept);
}

void setOwnersNotKeptForTests(bool notKept) {
    ownersNotKept.store(notKept);
}

} // namespace kivra

#pragma once

// What the file system under a folder keeps of what the program gives it. ext4 and its peers keep
// modes, keep inode numbers across mounts and take rename flags. A FAT or exFAT stick, an NTFS
// disk, a share and a FUSE mount may show modes of their mount's choosing (chmod ignored), number
// inodes anew at each mount and answer EINVAL to renameat2's flags. The program's own work in a data
// or backup folder is therefore judged by what every one of them can show: the owner, the
// program's own bookkeeping inside the folder and paths relative to the data folder. A mode is a
// test only where the file system keeps modes; an inode or device number only confirms while the
// file is held open, never decides alone; a rename with flags falls back to a checked plain rename
// where the flags are refused.
//
// Every rename with flags in the program goes through here.

#include <sys/stat.h>

namespace kivra {

// Whether the file system holding fd keeps the modes the program sets: false on FAT, exFAT, NTFS,
// SMB/CIFS, VirtualBox shares and FUSE mounts (whose modes are the server's choice: bindfs, sshfs,
// exfat-fuse, ntfs-3g), true elsewhere (ext4, xfs, btrfs, tmpfs, NFS ...).
bool keepsModes(int fd);
// Whether the file system holding fd keeps who owns each file: false on the same file systems as
// keepsModes, which show every file as the mount's one account (root's, where the mount names
// none), true elsewhere. Where owners are not kept, an owner shown tells nothing: whom the user
// lets change such a folder is the folder trust's question, asked before its files are used.
bool keepsOwners(int fd);
// Whether st of fd shows the user as its owner where owners are kept; true where not.
bool showsOwnedByUser(int fd, const struct stat& st);
// Whether st of fd shows an execute bit where modes are kept; false where not (a stick shows
// every file 0777 or 0755, its letters and scans among them).
bool showsExecutable(int fd, const struct stat& st);
// The permission bits st of fd holds where modes are kept; -1 where not: what a stick shows
// (0755 or 0777 for every file) is no mode to copy, pack or restore a file with, nor one to
// limit another file's rights by.
int heldMode(int fd, const struct stat& st);
// Whether the file system holding fd keeps a file's inode number, and its device number, from one
// mount to the next and a folder's while its files are replaced: false on the same file systems
// as keepsModes (and under its test seam), whose numbers are handed out anew.
bool keepsInodeNumbers(int fd);
// Whether st, the state of fd (a file or folder the program made for itself), shows it closed to
// every other account as far as the file system can show it: group and others have no right where
// modes are kept; where they are not, the mode tells nothing and does not count.
bool showsClosedToOthers(int fd, const struct stat& st);
// Whether st of fd shows exactly mode (the permission bits) where modes are kept; true where not.
bool showsMode(int fd, const struct stat& st, mode_t mode);
// Whether st of fd shows that the group or others may write it, where modes are kept; false where
// not (a stick's mount gives every file the same mode, and only the mount's account writes there).
bool showsWritableByOthers(int fd, const struct stat& st);

// renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE). Where the file system refuses the flag
// (EINVAL, ENOSYS, EOPNOTSUPP), the name is taken by a hard link and the old name removed, which
// is as atomic; where it makes no links either (FAT, exFAT), by a plain rename right after the
// target name was seen free (no link followed): a name another program took in that moment is
// replaced, which on such a file system only the mount's one account can do. false with errno
// (EEXIST when to is taken).
bool renameNoReplace(int fromDir, const char* from, int toDir, const char* to);

// Puts from in the place of to, where to must still name the file heldFd holds open (the empty
// file the program made for the name, say): renameat2 with RENAME_EXCHANGE, after which the file
// that came back to from is checked to be the held one (else the exchange is undone, errno
// EEXIST). Where the file system refuses the exchange, a checked plain rename: to must be a
// regular file of this account, of the held file's size, inode and device (the file is held open,
// so its number stands while this mount does) right before it is replaced. On success the held
// file has no name left (it was replaced, or is removed from the name from took). false with errno.
bool renameOverHeld(int fromDir, const char* from, int toDir, const char* to, int heldFd);

// renameat2 with the given flags (0: a plain renameat) through the same fallbacks: RENAME_NOREPLACE
// as renameNoReplace; any other flag is passed on as it is.
bool renameWithFlags(int fromDir, const char* from, int toDir, const char* to, unsigned flags);

// Test seam: while set, every rename with flags here answers EINVAL first, as a FAT or exFAT stick,
// ntfs-3g or sshfs does, so the fallbacks run on any file system; and keepsModes answers false.
void setRenameFlagsRefusedForTests(bool refused);
void setModesNotKeptForTests(bool notKept);
// While set, keepsOwners answers false.
void setOwnersNotKeptForTests(bool notKept);

} // namespace kivra

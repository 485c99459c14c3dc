#pragma once

#include <QString>

namespace kivra {

// The network file system a path lies on, by name ("NFS", "SMB/CIFS", "sshfs" ...), or "" for a
// local one and when the system cannot tell. SQLite's file locks are unreliable on such file
// systems: two programs writing the same database there may damage it.
QString networkFileSystemOf(const QString& path);

// The same for a file-system type as statfs reports it; mountType is the type the mount table
// names (for FUSE it tells sshfs from a local FUSE file system: "fuse.sshfs").
QString networkFileSystemName(qint64 fsType, const QString& mountType = QString());

// The file-system type ("ext4", "fuse.sshfs" ...) that a mount table in the layout of
// /proc/self/mountinfo gives for an absolute path: that of the mount seen there, the last one
// made on the path or on a folder above it. "" when no line holds the path.
QString mountTypeIn(const QByteArray& mountTable, const QString& path);
// The same from the running system's mount table.
QString mountTypeOf(const QString& path);

} // namespace kivra

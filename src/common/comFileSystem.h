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

} // namespace kivra

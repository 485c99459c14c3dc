#pragma once

// A walk through a folder tree that holds what it walks: the top is opened once, every level
// below it is opened from the level above through a descriptor and never by a whole path, and a
// folder is entered again only when it is still the one the listing saw. A link is followed only
// when it is the user's own (or the system's) and leads to a folder of the user's own (or the
// system's): the user's links are part of his data, another account's link in a shared folder
// would carry the user's private files to wherever the walk copies them.

#include "platform/zip/ZipArchive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

namespace kivra::zip {

// Opens name in dir as a folder without following a link; with followOwnLinks also through a
// link of the user's own (or the system's) that leads to a folder of the user's own (or the
// system's), whose own way is walked by the same rule. A descriptor (id set), or -1 with errno:
// ELOOP for another account's link on the way or links in a circle, EPERM for a link to another
// account's folder, ENOTDIR for no folder.
int openSubfolder(int dir, const QByteArray& name, bool followOwnLinks, FolderId* id = nullptr);

// Opens the folder path names (a relative one from the working folder) as openSubfolder opens a
// folder with followOwnLinks, every name on the way included: another account's link anywhere on
// it is not followed (ELOOP), nor the user's own to another account's folder (EPERM). A
// descriptor, or -1 with errno.
int openFolderOwnWay(const QByteArray& path);

// Opens the regular file name in dir for reading without following a link, except the user's
// own link to a file, which is followed from the link itself. A descriptor (st its facts), or -1
// with errno: ELOOP for another account's link, EINVAL for no regular file.
int openFileIn(int dir, const QByteArray& name, struct stat* st = nullptr);

// Why a folder was left out of a walk, in the user's words.
QString folderLeftOutReason(int error);

// One name of a listed folder.
struct WalkEntry {
    QByteArray name;
    bool isFile = false;   // a regular file, or the user's own link to one
    bool isFolder = false; // a folder, or the user's own link to a folder of the user's
    bool isLink = false;
    FolderId id;     // of a folder, as the listing found it
    QString leftOut; // for a link to a folder that is not followed: why
};

class FolderWalk {
public:
    // Opens top (the folder the user chose, reached as he named it).
    explicit FolderWalk(const QString& top);
    bool ok() const { return m_top.ok(); }
    int error() const { return m_error; }
    const QString& top() const { return m_path; }
    int topFd() const { return m_top.get(); }
    FolderId topId() const { return m_id; }

    // The folder that relative ("/" between names, "" for the top) names below the top, walked
    // a level at a time; with expected, only when it is still that folder.
    Fd openFolder(const QString& relative, const FolderId* expected = nullptr) const;
    // The regular file that relative names below the top, its folder walked as openFolder does.
    int openFile(const QString& relative, struct stat* st = nullptr, const FolderId* folder = nullptr) const;

private:
    QString m_path;
    Fd m_top;
    FolderId m_id;
    int m_error = 0;
};

// The names of the folder dir in byte order, "." and ".." left out, with what each is; folders
// reached through a link are checked as openSubfolder checks them. False when it cannot be read.
bool listFolderAt(int dir, QList<WalkEntry>& entries);

} // namespace kivra::zip

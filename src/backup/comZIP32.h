#pragma once

#include "platform/zip/ZipArchive.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kivra {

// The percent (0 to 100) of the archive being packed or unpacked, for the window that shows it.
using ZipProgress = zip::Progress;

// Packs the files of a pattern ("folder/mask"; with subfolders the mask applies in every folder
// below) into a new archive, entries named relative to the pattern's folder, deflated at level
// 6. The archive's own folder is never packed, when it lies below the pattern's. The number of
// files packed; 0 when nothing was packed or the archive could not be written (the reason is
// logged). An existing archive is never replaced; with reserved the caller holds the name with
// an empty file of its own, which the archive replaces. The user's own links to his folders are
// followed; a folder left out for any other reason is logged with why, and counted in leftOut.
qint32 comZipFiles(const QString& sourcePattern, const QString& archivePath, bool withSubfolders,
                   const ZipProgress& progress = {}, bool reserved = false, int* leftOut = nullptr);

// Unpacks an archive into a folder. choice: 0 not chosen yet (asked when the folder exists;
// the answer is written back), 1 ask for each existing file, 2 always replace, 3 never. The
// number of files unpacked; 0 when the archive is missing or the choice was cancelled. Entries
// that would leave the folder, links and damaged entries are logged and not counted. Entries
// named in holdBack are checked but left under a temporary name beside their target, listed in
// held, for the caller to put in place. accept (see zip::UnpackOptions) limits the entries. A pass
// that fetches a few entries ahead of the full pass (fetchAhead, or held-back entries with accept)
// leaves names outside the folder to the full pass, so each is logged once. targetFolderFd: the
// folder already open (see zip::UnpackOptions), for one another account could swap. refused
// gets each entry logged as not unpacked, and the archive itself when it could not be read.
// modes gets the mode each unpacked entry holds in the archive, by its name.
// The unpacking is a part of the running command: a stop of it ends the unpacking between two
// pieces, the entry under way is dropped, what was put in place before stays.
qint32 comUnzipFiles(const QString& archivePath, const QString& targetFolder, const ZipProgress& progress,
                     qint16& choice, const QStringList& holdBack = {}, QList<zip::HeldEntry>* held = nullptr,
                     const std::function<bool(const QString&)>& accept = {}, bool fetchAhead = false,
                     int targetFolderFd = -1, QStringList* refused = nullptr,
                     QHash<QString, unsigned>* modes = nullptr);

} // namespace kivra

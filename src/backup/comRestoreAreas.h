#pragma once

// The staging folders of a restore (".kivra-wiederherstellung-<random>" in each folder it writes
// into) and their finding: the name a folder's staging folder bears, made, found by listing the
// folder, or read from the data folder's list of staging folders ("bereiche"); the records in the
// settings folder that confirm one as this program's; the lock on the list that marks a restore
// that runs; the opening, emptying and removal of a staging folder. A staging folder the program
// cannot tell as its own is logged and left alone.

#include "backup/comRestoreFiles.h"

#include <functional>

namespace kivra::restore {

// The folders whose staging folders the list names (read from the locked list itself), the data
// folder paths.own first; a line that is no clean path of a staging folder is dropped. An older
// list whose first line names the data folder's staging folder under another path gives
// paths.was.
QList<QByteArray> readAreas(int list, RecordedPaths& paths);

// The record of the staging folders this program made: an empty file for each in the user's own
// settings folder, where no other account writes, named by the random part of the staging
// folder's name (which nobody can foresee, and which stays the same wherever and on whatever
// device the folder comes back); the one of the name older programs gave, by the folder's device
// and inode.
// It confirms a staging folder found in its data folder; a folder without one (another settings
// folder, the folder come back on another device, a settings folder that could not be written)
// is told at the start and taken over on request, never acted on unasked.
QByteArray areaRecord(const struct stat& st, const QByteArray& name);

// Notes the name of the staging folder in the folder parent is open on, for the rest of the run.
void rememberName(int parent, const QByteArray& name, bool listed = false);

// A staging folder removed is vouched for no more: its inode may come back as another one's.
void forgetArea(const struct stat& area, const QByteArray& name);

void vouchFor(int area);

// Noted in the settings too when they can be written, so that a start after a crash finishes or
// undoes the restore unasked; the restore itself never depends on it. True when it is on the disk.
bool recordArea(int area, const QByteArray& name);

// Whether the record of the staging folder area (open), named name, is on the disk.
bool areaRecordOnDisk(int area, const QByteArray& name);

// The settings folder the records of this run go to.
QString settingsFolderNow();

// Where a restore ran, as it noted in its staging folder (kOrigin).
struct Origin {
    bool noted = false; // an older program noted nothing
    QString computer;
    QString settings;
    bool recorded = false; // its record in those settings was written
};
// Notes where this run is in the staging folder area (the user's own, open); a fault leaves it
// unnoted, which a start tells as an older program's restore.
void noteOrigin(int area, bool recorded);
Origin readOrigin(int area);

// Whether the staging folder area (open), named name, is one this program made or the user took
// over: noted in this run or recorded in the settings.
bool areaRecorded(int area, const QByteArray& name);

// The record of the staging folder's name a restore took in the folder parent is open on, by
// that folder's device and inode: where it names a folder, only the one recorded with it counts.
QByteArray areaNameRecord(int parent);

QByteArray recordedAreaName(int parent);

void forgetAreaName(int parent);

// Whether name is the name of a staging folder, in any case (a file system may not tell them
// apart); inside: whether a part of path is one.
bool isAreaName(const QByteArray& name);
bool insideArea(const QByteArray& path);

// A staging folder as the program leaves it in a data folder: a folder of the user's own that
// only he may enter (0700, where the file system keeps modes), holding the program's list of
// staging folders as a file of his own.
bool holdsOwnList(int area);

// The staging folder of a restore in the folder parent is open on, found by listing the folder
// for the program's names: wherever the folder is mounted and whichever settings the program
// runs with, what a restore left there is found where it lies. One the settings confirm comes
// before one they do not know; one under the name older programs gave is taken only while it is
// the one recorded with the name.
QByteArray findArea(int parent);

// The staging folder's name: ".kivra-wiederherstellung-" and letters nobody can foresee, so that
// nothing another account makes in a shared folder stops a restore there. A staging folder a
// restore left is found in the folder itself (the data folder's by its list, another folder's by
// the list that names it), whatever the settings; a folder without one has the name older
// programs gave it.
QByteArray areaNameAt(int parent, bool make = false);
QByteArray areaName(const QByteArray& folder, bool make = false);

// Makes the staging folder in parent and records it; true when it was made or was there.
// listFirst, when given, gets the name before the folder is made (false stops). What another
// account made under the name is left alone: its name is forgotten and a new one taken.
bool makeArea(int parent, const std::function<bool(const QByteArray&)>& listFirst = {});

// Removes the empty staging folders of the user's own (0700 where modes are kept) in folder that a restore
// killed before it put its list there left, with their records: by rmdir alone, which takes no folder with
// anything in it.
void removeEmptyAreas(const QByteArray& folder);

// Removes the empty staging folder of parent (the one named, else the one of its name now), its
// record and its name.
void removeArea(int parent, const QByteArray& named = {});

struct Cleanup {
    bool held = false; // a restore's staged files were there
};

// The staging folder of folder, opened when it is the program's own; missing: not ok and errno
// ENOENT, anything else is logged. unconfirmed, when given, is set for a staging folder of the
// user's own with the program's list that nothing here confirms (a restore of other settings, or
// of the folder on another device): not opened, and not logged, since the start tells it.
Fd openArea(const QByteArray& folder, bool* unconfirmed = nullptr);

// Removes what a restore makes in the staging folder of folder: its staging folders that no
// running program holds, the empty old folder, a half journal, and the staging folder itself
// once empty. Anything else there stays and is logged. bookkeeping: the journal and the list
// stay for the caller, which removes them last.
void clearArea(const QByteArray& folder, bool bookkeeping, Cleanup& cleanup);

enum class Lock { Taken, Missing, Foreign, Unconfirmed, Busy, Failed };

// Takes the lock of a restore in the staging folder of folder (made when create). Missing: no
// list there; Foreign: the folder or the list is not the program's; Unconfirmed: the user's own
// that nothing here confirms (see openArea); Busy: another program's restore holds it; Failed:
// the folder cannot be written, error gets why.
Lock lockArea(const QByteArray& folder, bool create, int& fd, int* error = nullptr);

} // namespace kivra::restore

#pragma once

// The rights a file that takes another's place ends with, for writers that make it beside the
// old one by a mode of their own (a restore, a copy).

#include "platform/variant/comWholeFile.h"

namespace kivra {

// made, unless name in dir (AT_FDCWD: a path; empty: the file dir holds) is a regular file of
// the user's own with that one name: then that file's mode, group and access list, so that whom
// the user shut out of the old file stays shut out of the new one; but the group and the others
// (the list's mask and its others' entry) get no more than limit gives them (the mode of what is
// restored or copied; -1: made's), so a file restored or copied as private never comes back
// readable to them, and one restored as the family's comes back theirs whatever the user's umask
// takes from new files. With a limit, another account's file of one name (a family member's)
// passes on its mode within the limit and its group where the user may give it, never its list.
// A file with a second name (a hard link another account may have made) passes nothing on. Every
// writer that puts a file in the place of one of the user's takes its rights from here.
NewFileRights rightsForReplacing(int dir, const char* name, const NewFileRights& made, int limit = -1);
// The limit for what is restored or copied from a source that holds no mode of its own (a file
// on a stick, an archive entry made where files have none): what a plain create asks for. The
// file replaced, the user's own or another member's, keeps for the family what it had, whatever
// the umask takes from new files, but passes no execute bit to the group or the others: what
// comes from the stick is no program of theirs. A file with nothing to replace gets what a new
// file gets. A mode of -1 (none held) becomes this limit.
constexpr int kNoModeHeld = 0666;
constexpr int modeLimitOf(int heldMode) {
    return heldMode >= 0 ? heldMode : kNoModeHeld;
}
// Gives the file newName in newDir, made elsewhere (a staging folder) to take the place of
// oldName in oldDir, what rightsForReplacing passes on from the file at oldName within limit; no
// link followed, nothing called when the rights are the same already.
void passOnRights(int oldDir, const char* oldName, int newDir, const char* newName, int limit = -1);

// The access list of the file path names (links followed), as the system keeps it; empty
// without one.
QByteArray accessListAt(const QByteArray& path);

} // namespace kivra

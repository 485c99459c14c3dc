#pragma once

// The locks and the journal of a database file as the kernel and the disk tell them (internal to
// the layer; lockHolder and takeUndoneChanges in Database.h are the public part).

#include <QString>

namespace kivra::dao {

// Whether the file's rollback journal is one of a transaction that began and never ended (its
// program was killed) and no process writes the file now: the next writer or reader undoes what
// of it reached the file, and the change is lost.
bool unfinishedJournalBeside(const QString& path);
// Whether no such journal is left beside the file (gone, emptied or cleared).
bool journalSettled(const QString& path);
// Remembers that opening the file undid such a change, for takeUndoneChanges.
void noteUndoneChange(const QString& path);

} // namespace kivra::dao

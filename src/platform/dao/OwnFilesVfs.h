#pragma once

// The engine's own files beside a database: its rollback journal, its write-ahead log and that
// log's index. Whatever stands under their names is played back into the database, at any read,
// whenever the file appears; in a folder another account may write, that account could put its
// own data into the user's database there. Every connection opens through a file layer over the
// system's that takes such a file only when it is the user's own.

#include <QString>

namespace kivra::dao {

// The name of that file layer; registered (as the default of the process) on the first call.
const char* ownFilesVfs();

// The file beside a database that the layer last refused on this thread, and clears it; empty
// when it refused none since.
QString takeRefusedBesideFile();

// "Neben ihr liegt '<name>', das keine Datei des Benutzers ist."
QString foreignBesideText(const QString& name);

} // namespace kivra::dao

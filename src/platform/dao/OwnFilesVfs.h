#pragma once

// The engine's own files beside a database: its rollback journal, its write-ahead log and that
// log's index. Whatever stands under their names is played back into the database, at any read,
// whenever the file appears; in a folder another account may write, that account could put its
// own data into the user's database there. Every connection opens through a file layer over the
// system's that takes such a file only when it is the user's own.

#include <QByteArray>
#include <QString>

#include <functional>

namespace kivra::dao {

// The name of that file layer; registered (as the default of the process) on the first call.
const char* ownFilesVfs();

// The file beside a database that the layer last refused on this thread, and clears it; empty
// when it refused none since.
QString takeRefusedBesideFile();

// While one lives on this thread, a database file the engine opens anew (the target a compaction
// writes, made empty by its caller in a folder others may write) is taken only when it is the
// user's own: another account's file swapped in under that name would get the user's data.
class OwnTargetsOnly {
public:
    OwnTargetsOnly();
    ~OwnTargetsOnly();
    OwnTargetsOnly(const OwnTargetsOnly&) = delete;
    OwnTargetsOnly& operator=(const OwnTargetsOnly&) = delete;

private:
    bool m_was;
};

// While one lives on this thread, every file the engine opens below path (a folder the program
// just made, open as dir) is opened through dir: a folder renamed and replaced under that name
// meanwhile leads no page elsewhere. The engine resolves every name itself, so a view of the
// descriptor under /proc would be read back as the folder's name.
class FolderByDescriptor {
public:
    FolderByDescriptor(int dir, const QString& path);
    ~FolderByDescriptor();
    FolderByDescriptor(const FolderByDescriptor&) = delete;
    FolderByDescriptor& operator=(const FolderByDescriptor&) = delete;

private:
    int m_dir;
    QByteArray m_path;
};

// For tests: step runs on the engine's thread just before the layer opens a file it checks (a
// journal, a log, a log's index), with the file's name: what a test puts there then stands
// where another account's file appears between the look and the open. Empty: none.
void setCheckedOpenStep(std::function<void(const char* name)> step);

// The files the engine keeps beside a database under its name with these endings: its journal,
// its write-ahead log and that log's index. A database moves, and is put back, only with its own.
inline constexpr const char* kCompanionEndings[] = {"-journal", "-wal", "-shm"};

// "Neben ihr liegt '<name>', das keine Datei des Benutzers ist."
QString foreignBesideText(const QString& name);

} // namespace kivra::dao

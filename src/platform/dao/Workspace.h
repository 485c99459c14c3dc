#pragma once

#include "platform/dao/DaoTypes.h"

#include <vector>

namespace kivra::dao {

class Connection;

// The session in which databases are opened, created and compacted, and whose transactions cover
// every database open in it (as the program uses it: one database under two handles).
class Workspace {
public:
    Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace();

    // Opens an existing file; never creates one. Errors: 3024 missing file, 3044 missing folder
    // or invalid path, 3045 held exclusively elsewhere, 3343 not a database, 3051 unreadable.
    // Exclusive keeps the file locked for this handle until it is closed.
    DatabasePtr OpenDatabase(const QString& path, bool exclusive = false, bool readOnly = false,
                             const QString& connect = QString());
    // Creates a new, empty database file (3204 when it exists already). locale and options of
    // the old engine (sort order, file format) have no meaning here and are ignored.
    DatabasePtr CreateDatabase(const QString& path, const QString& locale = QString(), int options = 0);
    // Writes a compacted copy of the closed database src to dst (which must not exist).
    void CompactDatabase(const QString& src, const QString& dst, const QString& locale = QString(),
                         int options = 0);
    // Writes a compacted copy of the database open through held to dst, which must be missing or
    // an empty file the caller made. Held open exclusively, the database cannot change between
    // the copy and whatever the caller does with it before closing held.
    static void CompactDatabase(const DatabasePtr& held, const QString& dst);

    // Transactions over every open database of the workspace; they nest.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int transactionDepth() const { return m_depth; }

    // Closes every database opened in this workspace.
    void Close();

private:
    friend class Database;
    // Drops c (and every connection that is gone) from the workspace.
    void forget(Connection* c);
    // Closing rolls a database's part of the transaction back; when no open database of the
    // workspace is left, nothing of the transaction remains and the next BeginTrans starts afresh.
    void closedInTransaction();
    std::vector<std::weak_ptr<Connection>> m_connections;
    int m_depth = 0;
};

// The workspace of the start routine, in which the program opens its database.
extern Workspace jetWorkspace;

// The version of the database engine the program runs on, as it names itself ("3.40.1").
QString engineVersion();

// A transaction of a workspace that cannot be left open: it begins when made, commit() ends it,
// and a scope left without a commit (an early return, an exception, a refused commit) rolls it
// back. The rollback is quiet: the error that left the scope is the one worth reporting.
// rollback() undoes it at once and throws what the engine refuses, for a caller that ends the work
// on purpose or reports a failed rollback; after it, the scope's end has nothing left to undo.
class WriteTransaction {
public:
    explicit WriteTransaction(Workspace& ws = jetWorkspace);
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();
    void commit();
    void rollback();

private:
    Workspace& m_ws;
    bool m_open = false;
};

} // namespace kivra::dao

#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/dao/TableDef.h"

#include <QStringList>
#include <functional>

struct sqlite3_stmt;
#include <memory>
#include <vector>

namespace kivra::dao {

class CancelToken;
class Connection;
struct FieldInfo;

// One row of Database::readRows, read straight from the engine: valid only inside the call that
// hands it over.
class RowView {
public:
    RowView(sqlite3_stmt* stmt, const std::vector<FieldInfo>* fields) : m_stmt(stmt), m_fields(fields) {}
    // The value as a recordset's field of the query would give it.
    Variant value(int column) const;
    // A text column's text, without a Variant between; false for anything else (Null, a number
    // another tool stored in it), whose value() the caller reads instead.
    bool text(int column, QString& out) const;
    // The same as the engine's UTF-8 bytes, valid while the row is.
    bool textBytes(int column, QByteArrayView& out) const;
    // How the engine stores the cell, for a loop that takes the common cells without a Variant
    // between: to be asked before any value of the cell is read (reading one may convert it).
    enum class Stored { Null, Integer, Real, Text, Blob };
    Stored stored(int column) const;
    // The cell as the engine's number: meant for a cell stored as a number.
    qint64 integer(int column) const;
    double number(int column) const;
    // Whether value() gives a number stored in the column as that number (not a column of yes/no
    // or of dates, whose values read otherwise).
    bool readsAsNumber(int column) const;

private:
    sqlite3_stmt* m_stmt;
    const std::vector<FieldInfo>* m_fields;
};

// An open database file. Handles are shared (DatabasePtr); after Close every call on the
// database and on its recordsets raises DaoError 3420 instead of touching the file.
// Why the file at path cannot be written by this process, as a German sentence naming the file or
// its folder (the engine writes its journal there); empty when it can. With folderOnly only the
// folder counts, as for a file about to be made there.
QString whyNotWritable(const QString& path, bool folderOnly = false);
// Who holds a lock on the file, asked of the kernel for this file alone (a writer first, then
// another process, then this one), in words that follow "durch": "das Programm 'name' des
// Benutzers 'account' (Prozess n)", fewer words where the system tells less, "ein anderes
// Programm" for a lock whose process it does not tell, adding "möglicherweise auf einem anderen
// Arbeitsplatz" on a file another computer serves (its process numbers are not this computer's);
// empty when the file is not locked.
// A descriptor this process has of the file is borrowed, never closed: closing any descriptor of
// it would drop the locks the process holds on it.
QString lockHolder(const QString& path);
// The files whose opening undid a change that a program left unfinished (killed while it
// wrote), each named once, since the last call.
QStringList takeUndoneChanges();

class Database : public std::enable_shared_from_this<Database> {
public:
    ~Database();

    // The full path of the file.
    QString Name() const;
    bool isOpen() const;
    // True when the file was opened read-only, asked for or because the file or its folder
    // cannot be written.
    bool isReadOnly() const;
    bool isExclusive() const;

    // Opens a recordset on a table name or on a Jet SELECT statement (kept and logged as given,
    // translated when prepared). type: dbOpenTable (table names only), dbOpenDynaset,
    // dbOpenSnapshot, or dbOpenDefault. options: dbReadOnly, dbAppendOnly, dbOnlyQuery.
    // Only a read-only query opens: anything else is refused with 3219.
    RecordsetPtr OpenRecordset(const QString& source, int type = dbOpenDefault, int options = 0);
    // The same with values for the "?" placeholders of the statement.
    RecordsetPtr OpenRecordset(const QString& source, const Params& params, int type = dbOpenDefault,
                               int options = 0);

    // Runs a read-only Jet query and hands each row to row as the engine steps to it, without a
    // recordset between: for a loop that reads many small batches of a few columns. The statement
    // is kept for the next call of the same text. row runs holding the connection (each cell it
    // reads would take and give it back otherwise): it must not use the database, nor wait for a
    // thread that does.
    void readRows(const QString& source, const Params& params,
                  const std::function<void(const RowView&)>& row);

    // Runs one Jet action statement (INSERT, UPDATE, DELETE, SELECT ... INTO is not supported,
    // DDL). With dbFailOnError an error rolls the statement's changes back and is raised; without
    // it the rows changed before the error stay. dbOnlyAction restricts to INSERT/UPDATE/DELETE.
    void Execute(const QString& sql, int options = 0);
    void Execute(const QString& sql, const Params& params, int options = 0);
    // Rows changed by the last Execute.
    int RecordsAffected() const;

    // How the engine would run a Jet SELECT statement: the steps of its plan, outer loops
    // first, each as "depth: detail" (the engine's words, e.g. "1: SEARCH PERSONEN USING INDEX
    // KEY (KEY=?)"). For code whose result order must match the engine's where SQL leaves it open.
    // Empty when the file holds statistics: the engine then plans anew for the values bound.
    QStringList QueryPlan(const QString& source) const;

    // The tables of the database in the engine's order (by name), without its own system tables.
    std::vector<TableDef> TableDefs() const;
    // One table by name (case-insensitive); 3265 when there is none.
    TableDef TableDefs(const QString& name) const;
    // Whether the database holds a table of that name (case-insensitive), from the schema's list
    // alone: no table is read.
    bool HasTable(const QString& name) const;
    // A new table definition, not yet in the database; Append it with AppendTableDef.
    TableDef CreateTableDef(const QString& name) const;
    // Creates the table with its fields (by OrdinalPosition) and indexes. 3010 when it exists.
    void AppendTableDef(TableDef& def);
    // Drops a table; 3265 when there is none.
    void DeleteTableDef(const QString& name);

    // The rows of a table. The engine counts a whole table in one step of its own (the smallest
    // of its trees read to the end, from the disk at first), which the statement's poll never
    // reaches: with a token to poll, that step runs beside the caller while the poll turns.
    qint64 countRows(const QString& table);

    // The token that stops this database's statements while they run (CancelToken.h): the
    // user's cancel or the caller's deadline. None (nullptr) lets every statement run to its end.
    void setCancelToken(std::shared_ptr<CancelToken> token);
    std::shared_ptr<CancelToken> cancelToken() const;

    // Closes the file; open recordsets are closed with it. Closing twice is harmless.
    void Close();
    // Leaves the workspace the database was opened in, as closing does, and stays open. The
    // workspace's list of databases belongs to the thread that uses the workspace: called there,
    // it lets the database be closed on another thread afterwards (closing rolls back what is
    // left of a transaction, which waits on the disk), while nothing else uses it meanwhile.
    void leaveWorkspace();

    // Jet text of the last statement translated into SQLite text (for logs and tests).
    static QString translate(const QString& jetSql);

private:
    friend class Workspace;
    friend class TableDef;
    friend class Recordset;
    friend class WriteLock;
    friend class ReadTransaction;
    friend class LongWrites;
    explicit Database(std::shared_ptr<Connection> c);
    std::shared_ptr<Connection> connection() const;
    std::shared_ptr<Connection> m_conn;
    int m_recordsAffected = 0;
};

// Holds the database's write lock until commit() or the end of the scope (which rolls back).
// Inside a transaction that is already open it joins it as a savepoint.
class WriteLock {
public:
    explicit WriteLock(const DatabasePtr& db);
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    ~WriteLock();
    void commit();
    void rollback();

private:
    std::shared_ptr<Connection> m_conn;
    bool m_open = false;
};

// Holds a read transaction until the end of the scope. Its reads take the file's shared lock
// once instead of for every statement; it never takes the write lock, so another program
// writing meanwhile does not make it fail (a commit in progress is waited for as any read
// waits). Inside a transaction that is already open it joins it as a savepoint.
class ReadTransaction {
public:
    explicit ReadTransaction(const DatabasePtr& db);
    // The same on the database the recordset reads: a long walk over its rows locks once.
    explicit ReadTransaction(const RecordsetPtr& rs);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction();

private:
    std::shared_ptr<Connection> m_conn;
};

// The write statements stepped on a database while alive may each change a great many rows (one
// statement over a whole table): each runs on a thread of its own while the token's poll keeps
// turning on the caller's thread, as the end of a transaction does. A stop of such a statement
// makes the engine roll the whole transaction back before the statement returns (its pages put
// back and synced, the longer the later the stop), which then never holds the window; a stop
// asked during that rollback is told that it comes too late. Without a token to poll the
// statements run as before. Not for thousands of one-row writes: each takes a thread.
class LongWrites {
public:
    explicit LongWrites(const DatabasePtr& db);
    LongWrites(const LongWrites&) = delete;
    LongWrites& operator=(const LongWrites&) = delete;
    ~LongWrites();

private:
    std::shared_ptr<Connection> m_conn;
};

// One statement stepped beside the caller (a long write, the end of a transaction) as the caller
// lived it: the stretches it waited for the engine (each at most 10 ms, each followed by the
// token's check, which turns the poll when due), whether a stop could reach it, whether one
// ended it, and whether its end was past stopping (the end of a transaction, or the rollback
// that follows a stop). Told of every such step as it ends (tests follow them); an empty
// function stops it.
struct BesideStep {
    int waits = 0;
    bool stoppable = false;
    bool stopped = false;
    bool pastStopping = false;
};
void setBesideStepWatch(std::function<void(const BesideStep& step)> watch);

// Closes db where a failure to close changes nothing for the caller. A null pointer is harmless.
void closeQuietly(const DatabasePtr& db) noexcept;

// Puts back what a write that failed (a full or failing disk) left in the rollback journal beside
// the database file at path, as the next opening for writing would, and removes the journal;
// nothing when no journal is beside it. The file is opened through a connection of its own that
// belongs to no workspace, so this may run on any thread (beside the window: a journal of a large
// transaction waits on the disk), with every check of an opening: a journal that is not the user's
// own file is never played back, but refused with 3051 and the reason. Throws what the opening
// refuses (3045 while another program holds the file).
void playBackLeftJournal(const QString& path);
// Told of each play-back as it begins, on the thread it runs on (tests follow them); an empty
// function stops it.
void setJournalPlayBackWatch(std::function<void(const QString& path)> watch);

} // namespace kivra::dao

#pragma once

// The SQLite connection behind a Database handle (internal to the layer).

#include "platform/dao/DaoError.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/Field.h"

#include <QHash>
#include <list>
#include <memory>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kivra::dao {

class CancelToken;
class Connection;
class Workspace;
struct RowSource;

// A prepared statement that its connection finalizes when it closes, so that a closed database
// never leaves its file open behind a forgotten recordset.
class Stmt {
public:
    Stmt(Connection* conn, sqlite3_stmt* s);
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();
    sqlite3_stmt* get() const; // raises 3420 once the connection is closed
    // Steps once: true for a row, false when done; errors are raised mapped.
    bool step();
    // Steps once as step() does, on a thread of its own while the token's poll turns on the
    // caller's (Connection::stepBeside), where the connection can: for a statement that runs long
    // in one step of the engine that its progress handler never reaches (a table's count).
    bool stepBesideCaller();
    // Steps as step() does, sharing a budget of virtual machine steps with the calls before it
    // (see Connection::setStepBudget); a step that runs past the budget stops, resets the
    // statement and sets spent.
    bool step(bool& spent);
    void reset();
    void bind(int index, const Variant& v);
    void bindAll(const Params& params);

private:
    friend class Connection;
    // The end of a step: true for a row, false when done, a failure raised.
    bool stepped(int rc);
    Connection* m_conn;
    sqlite3_stmt* m_stmt;
};

// Resets a statement when it leaves scope, which ends its read of the file.
class StmtUse {
public:
    explicit StmtUse(Stmt& s) : m_s(s) {}
    ~StmtUse() { m_s.reset(); }
    Stmt& operator*() { return m_s; }
    Stmt* operator->() { return &m_s; }

private:
    Stmt& m_s;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Who a statement comes from: the layer itself, program code, or data (restricted).
    enum class Mode { Internal, Normal, ActionOnly, QueryOnly };

    static std::shared_ptr<Connection> open(const QString& path, bool exclusive, bool readOnly, bool create);
    ~Connection();

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    void checkOpen() const;
    bool readOnly() const { return m_readOnly; }
    bool exclusive() const { return m_exclusive; }
    sqlite3* handle() const { return m_db; }

    // Prepares one SQLite statement. Text after the first statement is refused (3142).
    std::unique_ptr<Stmt> prepare(const QString& sql, Mode mode = Mode::Internal,
                                  const QString& jetText = QString());
    // The result columns of a cached query as last read, and the statement's re-prepare count at
    // that time: a schema change re-prepares the statement and makes them stale.
    struct QueryShape {
        std::vector<FieldInfo> fields;
        int reprepares = -1;
    };
    // A prepared statement kept for reuse; it stays owned by the connection. With shape, also the
    // place to keep its result columns.
    Stmt& cached(const QString& sql, Mode mode = Mode::Internal, const QString& jetText = QString(),
                 QueryShape** shape = nullptr);
    // Runs internal statements (no rows).
    void exec(const QString& sql);
    // Jet text to SQLite text, remembered for the texts the program repeats.
    QString translate(const QString& jetSql);

    // The error for a failed SQLite call, numbered as the program knows them.
    DaoError error(int rc, const QString& jetText = QString()) const;
    [[noreturn]] void raise(int rc, const QString& jetText = QString()) const;

    // Transactions nest as savepoints; the outermost takes the write lock at once, or with
    // Deferred only once it writes (a transaction for reads).
    enum class Lock { Immediate, Deferred };
    void begin(Lock lock = Lock::Immediate);
    void commit();
    void rollback();
    // Ends a transaction that only read: nothing changed, so recordsets keep their rows.
    void endRead();
    int depth() const { return m_depth; }
    // Fails with 3218 when another process holds the write lock past the busy timeout.
    void probeWriteLock();

    // Counts every change made through this connection; recordsets re-read rows after one.
    quint64 serial() const { return m_serial; }
    void touch() { ++m_serial; }

    void close();

    // Lets statements stepped with a budget (Stmt::step(bool&)) run about steps virtual machine
    // steps in all; 0 ends the budget.
    void setStepBudget(int steps);
    // The steps left of that budget, give or take the steps between two calls of the engine's
    // progress handler.
    int stepBudgetLeft() const;

    // While above zero, each write statement stepped with a token to poll runs on a thread of
    // its own (LongWrites in Database.h).
    void beginLongWrites() { ++m_longWrites; }
    void endLongWrites() { --m_longWrites; }

    // The token that can stop this connection's statements while they run; none by default.
    void setCancelToken(std::shared_ptr<CancelToken> token) { m_cancel = std::move(token); }
    const std::shared_ptr<CancelToken>& cancelToken() const { return m_cancel; }

    Workspace* workspace = nullptr;
    // Recordsets whose keys are not all read yet; they read the rest before this connection writes.
    void addPending(RowSource* rs) { m_pending.push_back(rs); }
    void removePending(RowSource* rs) { std::erase(m_pending, rs); }
    void completePending();
    // Field properties by base table, valid while the schema version stays the same.
    QHash<QString, std::vector<FieldInfo>> fieldCache;
    int fieldCacheSchema = -1;

private:
    friend class Stmt;
    friend int authorize(void*, int, const char*, const char*, const char*, const char*);
    friend int progressHandler(void*);
    friend int besideProgressHandler(void*);
    Connection() = default;
    void setupConnection(bool probeOnly);
    // Before a step: refuses a statement while the token's poll runs, after a lost transaction
    // and once the token stopped.
    void checkMayStep() const;
    // After a failed step: a transaction the engine rolled back on its own is lost.
    void noteFailure(const DaoError& e);
    // Ends the outermost transaction (COMMIT or ROLLBACK).
    void endTransaction(const char* sql);
    // Whether a statement can be stepped beside the calling thread: a token to poll there, and
    // an engine that may be entered from another thread.
    bool canStepBeside() const;
    // Steps stmt once on a thread of its own while the token's poll keeps turning here; every
    // other use of the connection is refused meanwhile. stoppable: the token's stop reaches the
    // statement (a write), else nothing stops it (the end of a transaction). The engine's result.
    int stepBeside(sqlite3_stmt* stmt, bool stoppable);

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_held; // the file as opened, while the program holds it
    bool m_readOnly = false;
    bool m_exclusive = false;
    int m_depth = 0;
    quint64 m_serial = 0;
    Mode m_authMode = Mode::Internal;
    mutable QString m_denied; // what the authorizer refused last
    bool m_deniedRead = false;
    bool m_ddl = false;
    std::unordered_set<Stmt*> m_stmts;
    std::vector<RowSource*> m_pending;
    // Statement cache: most recently used at the front.
    struct CacheEntry {
        QString key;
        std::unique_ptr<Stmt> stmt;
        QueryShape shape;
    };
    std::list<CacheEntry> m_cache;
    QHash<QString, QString> m_translations;
    std::shared_ptr<CancelToken> m_cancel;
    int m_stepping = 0; // statements stepping now; only they may be stopped
    int m_longWrites = 0;
    bool m_polling = false;
    int m_stopReason = 0; // why the progress handler stopped the last statement
    int m_budget = 0;     // progress calls left to a budgeted step; 0 without a budget
    bool m_budgeted = false;
    bool m_budgetSpent = false;
    // The engine rolled the open transaction back (a stopped write): the levels stay counted
    // until the caller ends them, and until then every statement fails with the reason.
    bool m_lost = false;
    // The failure that lost it, with the engine's own text: numbers without a text of ours
    // ("disk full") would otherwise reach the user as an empty message.
    DaoError m_lostReason{0, QString()};
};

// Binds a value the way the file stores it: yes/no as -1/0, dates as day numbers.
void bindVariant(sqlite3_stmt* s, int index, const Variant& v);

} // namespace kivra::dao

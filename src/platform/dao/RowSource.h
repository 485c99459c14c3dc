#pragma once

// The rows behind a recordset and its clones (internal to the layer): either the keys of the
// rows of one base table, read at open, whose values are read when a row becomes current, or
// the rows themselves, copied at open.

#include "platform/dao/Connection.h"
#include "platform/dao/Field.h"

#include <QByteArray>
#include <QHash>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kivra::dao {

// One value of a copied row; texts live in the source's pool.
struct Cell {
    union {
        qint64 i;
        double d;
        struct {
            quint32 off;
            quint32 len;
        } t;
    } v;
    quint8 type; // SQLITE_INTEGER ... SQLITE_NULL
};

struct RowSource : std::enable_shared_from_this<RowSource> {
    ~RowSource();
    std::shared_ptr<Connection> conn;
    std::vector<std::shared_ptr<FieldInfo>> fields;
    QHash<QString, int> byName;      // upper-case name -> index
    QHash<QString, int> byExactName; // the names as they are, looked up first
    bool keyset = false;
    bool updatable = false;

    // Keyset: rows of baseTable by rowid, in the statement's order.
    QString baseTable;  // stored name of the one table the rows come from
    QString qualifier;  // its name or alias in the statement
    QString fromClause; // the statement's FROM clause, without FROM
    QString selectList; // the statement's select list (empty for a table)
    std::vector<qint64> keys;
    std::vector<bool> deleted;
    int deletedCount = 0;
    std::unique_ptr<Stmt> rowStmt;   // the select list for one rowid
    std::vector<QString> baseColumn; // per field: the base column it shows, "" when computed
    // The leading term of the statement's order when it is a plain column of baseTable, and its
    // direction; the connection's change count and the file's data version once the keys were
    // taken; whether a key was added since. A search can seek through the keys' order only while
    // the rows are those the order was taken from.
    QString orderLead;
    bool orderLeadAscending = false;
    int orderLeadGerman = -1; // the column sorts in the German order: -1 not yet known
    quint64 openSerial = 0;
    int openDataVersion = -1;
    bool keysAppended = false;
    std::unordered_map<qint64, int> slotOfKey; // built on first use (Seek)
    bool slotMapBuilt = false;
    std::unordered_map<std::string, std::unique_ptr<Stmt>> writeStmts; // by kind and fields
    std::unique_ptr<Stmt> defaultsStmt;
    std::vector<int> defaultFields; // fields the defaults statement gives, in its column order

    // Copied rows.
    int rowCount = 0;
    std::vector<Cell> cells;
    QByteArray pool;

    // Keys are read at open up to a first part; the rest when a row beyond it is wanted, when the
    // event loop is idle, or before this connection writes (so the order stays that of the open).
    std::unique_ptr<Stmt> pendingKeys; // the key statement, stepped as far as keys go
    // A statement of its own left open while keys are pending: it keeps the connection's read of
    // the file, so that the key statement, when a step of it was stopped (its budget spent, the
    // user's Escape) and it starts again, reads the file as it was at open.
    std::unique_ptr<Stmt> keysHold;
    // The rows the key statement's present run has given; below keys.size() after it started
    // again, when it passes the keys read before, each checked.
    size_t keysRun = 0;
    // The key statement gave other keys when it started again: the rest cannot be read.
    bool keysLost = false;
    // The idle reading of the keys ended at a step that ran long.
    bool idleStopped = false;
    // The key statement's rows counted without its order ("" when that cannot be done), and what
    // follows its FROM then (the rows asked again without reading the keys).
    QString countSql;
    QString unorderedFrom;
    Params countParams;
    Connection::Mode countMode = Connection::Mode::Internal;
    QString countJetText;
    int counted = -1;
    // True when the slot exists, reading keys up to it if need be.
    bool ensure(int slot);
    void completeKeys();
    // Reads keys for about budgetMs, at most maxKeys of them, with engineSteps > 0 within about
    // that many steps of the engine: More while keys are left, All once every key is read,
    // Stopped when one step of the key statement would run past engineSteps (it was stopped; the
    // keys left are read when a row beyond them is wanted).
    enum class KeysRead { More, All, Stopped };
    KeysRead completeKeysFor(int budgetMs, int maxKeys = std::numeric_limits<int>::max(),
                             int engineSteps = 0);
    // Steps the key statement to its next key and appends it; false at its end, or when a step
    // ran past the budget (then spent is set; without spent no budget applies).
    bool nextKey(bool* spent = nullptr);
    // Every key is read: the key statement and its hold of the file end.
    void keysDone();
    // The steps of the engine's virtual machine the last completeKeysFor ran.
    qint64 lastReadSteps = 0;
    int fetched() const { return keyset ? static_cast<int>(keys.size()) : rowCount; }

    // All rows (reads every key).
    int size() {
        if (pendingKeys || keysLost) completeKeys();
        return fetched();
    }
    bool isDeleted(int slot) const { return deletedCount > 0 && deleted[slot]; }
    // Rows without the deleted ones. While keys are still to be read, a count of the statement's
    // rows answers instead of reading them.
    int liveCount();
    void markDeleted(int slot);
    int appendKey(qint64 key);
    // -1 when the key is not among the rows.
    int slotOf(qint64 key);

    // Values of a row in field order; false when its row is gone from the table.
    bool load(int slot, std::vector<Variant>& out);
    // A walk through the rows in order (a report, an export) reads them with one statement: the
    // key statement's own rows with their values, taken while each is the next slot's key and
    // this connection changed nothing since; anything else reads the row by its key. The walk
    // ends where the program waits for input or this connection writes, as pending keys do.
    QString walkSql;
    std::unique_ptr<Stmt> walk;
    int walkSlot = -1;
    quint64 walkSerial = 0;
    int lastLoaded = -1;
    bool readFromStart = false;
    static constexpr int kRowsBeforeWalk = 256;
    bool walkStepping = false;
    bool walkEndWanted = false;
    void startWalk();
    void endWalk();
    void readColumns(sqlite3_stmt* s, int first, std::vector<Variant>& out);
    Variant cellValue(int slot, int field) const;
};

struct OpenRequest {
    QString sql;     // SQLite text (translated)
    QString jetText; // as the program wrote it, for errors
    QString table;   // stored table name for a table recordset, else ""
    QString index;   // table recordsets: the current index ("" = stored order)
    Params params;
    int type = dbOpenDynaset;
    int options = 0;
};

class RowView;
std::shared_ptr<RowSource> openRowSource(const std::shared_ptr<Connection>& conn, const OpenRequest& req);
// The rows of a read-only query handed over one by one (Database::readRows).
void readQueryRows(const std::shared_ptr<Connection>& conn, const OpenRequest& req,
                   const std::function<void(const RowView&)>& row);

// The keys a dynaset did not read at its open follow while the event loop is idle, in steps of
// at most this many keys (fewer when a step's time is up), each step its own turn of the loop.
inline constexpr int idleStepKeys = 65536;
// Nor does one such step run more steps of the engine's virtual machine than this: a condition
// that passes many rows, or one whose subquery runs long, would otherwise keep the window from
// its turn inside a single step of the key statement. A step of that statement that needs more
// is stopped, and the keys after it are read only when they are wanted.
inline constexpr int idleStepEngineSteps = 1000000;
// Told after each such step how many keys it read and whether it was the last, after which the
// idle reading of that recordset ends (for tests that follow the steps); an empty function stops it.
void setIdleKeyStepWatch(std::function<void(int keys, bool last)> watch);
// The steps of the engine's virtual machine that the step just told of ran (read in the watch).
qint64 idleKeyStepEngineSteps();
// Off, the idle reading takes no step, as over a large file where a step of the key statement
// runs past its share of the engine's work at once: the keys left are read only where they are
// wanted (for tests of those places over a small file). On unless set.
void setIdleKeyReading(bool on);

// The main file's data version as the engine last saw it (it moves with every change, by any
// connection); -1 where the engine cannot tell.
int dataVersion(sqlite3* db);

// Field value conversions between the file and the program.
Variant columnValue(sqlite3_stmt* s, int col, int type);
// Converts a value for storing into a field; raises 3163, 3421, 3349.
Variant coerceForField(const FieldInfo& f, const Variant& v);

} // namespace kivra::dao

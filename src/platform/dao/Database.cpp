/*
 * Runs Jet statements and table definitions against one SQLite connection, which the database
 * shares with its recordsets and with the guards below. Calls that run SQL or read the schema
 * fetch that connection through connection(), which refuses a closed one, and statement text is
 * translated before it is prepared. An opened recordset takes the connection, the request and the
 * rows with it, while Execute leaves only a count of changes behind. The guards begin their
 * transaction or mode in the constructor and end it in the destructor. Closing or leaving also
 * takes the connection off its workspace's list and reports a transaction that was still open.
 */
#include "platform/dao/Database.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/RowSource.h"
#include "platform/dao/Schema.h"
#include "platform/dao/Workspace.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <sqlite3.h>

namespace kivra::dao {

namespace {

// A bare table name, possibly in brackets: what opens as a table recordset.
bool bareTableName(const QString& source, QString& name) {
    // The first group takes a name in brackets, which may hold spaces; the second takes a plain
    // word that does not start with a digit. "[Alte Daten];" gives Alte Daten, while "SELECT A
    // FROM B" does not match because more words follow the first.
    static const QRegularExpression re(QStringLiteral(R"(^\s*(?:\[([^\]]+)\]|([^\W\d][\w$]*))\s*;?\s*$)"));
    const auto m = re.match(source);
    if (!m.hasMatch()) return false;
    name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    // The word SELECT alone fits the pattern but is treated as a statement. The name is meaningful
    // only when the result is true.
    return name.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0;
}

// Without dbFailOnError the engine skips rows that break a rule and changes the others.
QString skipRefusedRows(const QString& sql) {
    // Anchored at the start, so the word INSERT inside a literal is left alone, and a statement
    // such as "INSERT OR REPLACE INTO T" keeps its own clause. The captured spaces are put back:
    // "UPDATE T SET A=1" becomes "UPDATE OR IGNORE T SET A=1".
    static const QRegularExpression insert(QStringLiteral(R"(^(\s*)INSERT(\s+)(?!OR\b))"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression update(QStringLiteral(R"(^(\s*)UPDATE(\s+)(?!OR\b))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString s = sql;
    s.replace(insert, QStringLiteral("\\1INSERT OR IGNORE\\2"));
    s.replace(update, QStringLiteral("\\1UPDATE OR IGNORE\\2"));
    return s;
}

} // namespace

Database::Database(std::shared_ptr<Connection> c) : m_conn(std::move(c)) {}

Database::~Database() = default;

std::shared_ptr<Connection> Database::connection() const {
    // The gate for work on the file: a closed connection raises here, before any statement is
    // prepared.
    m_conn->checkOpen();
    return m_conn;
}

// Reads m_conn itself rather than connection(), as do the three queries below, so none of them
// makes the open check and isOpen() can answer false instead of throwing.
QString Database::Name() const {
    return m_conn->path();
}
bool Database::isOpen() const {
    return m_conn->isOpen();
}
bool Database::isReadOnly() const {
    return m_conn->readOnly();
}
bool Database::isExclusive() const {
    return m_conn->exclusive();
}

RecordsetPtr Database::OpenRecordset(const QString& source, int type, int options) {
    return OpenRecordset(source, Params(), type, options);
}

RecordsetPtr Database::OpenRecordset(const QString& source, const Params& params, int type, int options) {
    auto conn = connection();
    OpenRequest req;
    req.jetText = source;
    req.params = params;
    req.options = options;
    QString name;
    const bool isTable = bareTableName(source, name);
    // The default is settled before the check below, so from there on type is one of the three
    // real kinds.
    if (type == dbOpenDefault) type = isTable ? dbOpenTable : dbOpenDynaset;
    if (type != dbOpenTable && type != dbOpenDynaset && type != dbOpenSnapshot)
        throw DaoError(err::InvalidArgument);
    // The name is looked up first and the stored spelling goes into the SQL. A bare name may also
    // be opened as a dynaset or snapshot; req.table is filled only for the table type. A statement
    // asked for as a table is refused.
    if (isTable) {
        const QString stored = Schema::tableName(*conn, name);
        if (stored.isEmpty()) throw DaoError::withArg(err::NoSuchTable, name);
        if (type == dbOpenTable) req.table = stored;
        req.sql = QStringLiteral("SELECT * FROM %1").arg(Schema::quoteName(stored));
    } else {
        if (type == dbOpenTable) throw DaoError(err::InvalidOperation);
        req.sql = conn->translate(source);
    }
    req.type = type;
    RecordsetPtr rs(new Recordset);
    rs->m_conn = conn;
    rs->m_source = source;
    rs->m_type = type;
    rs->m_options = options;
    // The recordset keeps its own copy of the request. The rows must be in place before
    // moveToStart(), and if opening them throws, the shared pointer frees the half-filled
    // recordset.
    rs->m_request = std::make_shared<OpenRequest>(req);
    rs->m_rows = openRowSource(conn, req);
    rs->moveToStart();
    return rs;
}

// The source is not tested for a bare table name; it goes to the translator as a statement. Type
// and options are fixed to a read-only snapshot.
void Database::readRows(const QString& source, const Params& params,
                        const std::function<void(const RowView&)>& row) {
    auto conn = connection();
    OpenRequest req;
    req.jetText = source;
    req.params = params;
    req.options = dbReadOnly;
    req.type = dbOpenSnapshot;
    req.sql = conn->translate(source);
    readQueryRows(conn, req, row);
}

void Database::Execute(const QString& sql, int options) {
    Execute(sql, Params(), options);
}

void Database::Execute(const QString& sql, const Params& params, int options) {
    auto conn = connection();
    conn->completePending();
    // Reset before the steps that can refuse the statement, so a failure from here on leaves 0 and
    // not the count of an earlier Execute.
    m_recordsAffected = 0;
    QString translated = conn->translate(sql);
    // Done after the translation, since OR IGNORE is the engine's syntax and not Jet's.
    if (!(options & dbFailOnError)) translated = skipRefusedRows(translated);
    // With both restriction bits set, dbOnlyAction wins.
    const Connection::Mode mode = (options & dbOnlyAction)  ? Connection::Mode::ActionOnly
                                  : (options & dbOnlyQuery) ? Connection::Mode::QueryOnly
                                                            : Connection::Mode::Normal;
    Stmt& s = conn->cached(translated, mode, sql);
    StmtUse use(s);
    // Both tests are needed: transaction statements such as BEGIN also count as read-only but
    // return no columns, and a writing statement with RETURNING has columns but is not read-only.
    // The check comes before the first step, so a refused query never runs.
    if (sqlite3_stmt_readonly(s.get()) && sqlite3_column_count(s.get()) > 0)
        throw DaoError(err::SelectNotExecutable);
    s.bindAll(params);
    // The statement is atomic: an error leaves none of its changes behind.
    while (s.step()) {
    }
    // The engine keeps one count per connection, so it is read before another statement can
    // replace it.
    m_recordsAffected = sqlite3_changes(conn->handle());
    conn->touch();
}

int Database::RecordsAffected() const {
    return m_recordsAffected;
}

QStringList Database::QueryPlan(const QString& source) const {
    auto conn = connection();
    // With statistics in the file (another tool may have gathered them) the engine plans again
    // for the values bound, which an explained statement does not have: no plan then.
    {
        // Our statements' LIKE is the old engine's, where "%" is a plain character: the names
        // are compared by their beginning instead.
        const std::unique_ptr<Stmt> stats = conn->prepare(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 11) = 'sqlite_stat'"));
        if (stats->step()) return {};
    }
    // Only a query is explained: the statement is prepared as one first.
    const QString translated = conn->translate(source);
    // The statement returned is dropped at once. The call is made for its refusal, which throws
    // before the explained text is prepared.
    conn->prepare(translated, Connection::Mode::QueryOnly, source);
    const std::unique_ptr<Stmt> s =
        conn->prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + translated, Connection::Mode::Internal, source);
    // The rows name their parent step: the depth of each follows from its parent's.
    QHash<int, int> depthOf;
    QStringList steps;
    while (s->step()) {
        const int id = sqlite3_column_int(s->get(), 0);
        // A top step names parent 0, which is not in the hash, and gets 0 + 1 = 1. If step 3 has
        // depth 1, a row with id 5 and parent 3 gets 2. This needs a parent to arrive before its
        // children.
        const int depth = depthOf.value(sqlite3_column_int(s->get(), 1), 0) + 1;
        depthOf.insert(id, depth);
        steps.append(QString::number(depth) + QStringLiteral(": ") +
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s->get(), 3))));
    }
    return steps;
}

std::vector<TableDef> Database::TableDefs() const {
    auto conn = connection();
    std::vector<TableDef> out;
    for (const QString& n : Schema::tableNames(*conn))
        out.push_back(Schema::readTable(conn, n));
    return out;
}

TableDef Database::TableDefs(const QString& name) const {
    auto conn = connection();
    const QString stored = Schema::tableName(*conn, name);
    // A missing definition is reported as NotInCollection, whereas OpenRecordset reports a missing
    // table as NoSuchTable with its name.
    if (stored.isEmpty()) throw DaoError(err::NotInCollection);
    return Schema::readTable(conn, stored);
}

bool Database::HasTable(const QString& name) const {
    return !Schema::tableName(*connection(), name).isEmpty();
}

TableDef Database::CreateTableDef(const QString& name) const {
    TableDef def;
    def.setName(name);
    return def;
}

void Database::AppendTableDef(TableDef& def) {
    auto conn = connection();
    // Refused before the schema code is entered.
    if (conn->readOnly()) throw DaoError(err::ReadOnly);
    Schema::createTable(conn, def);
}

void Database::DeleteTableDef(const QString& name) {
    auto conn = connection();
    // Turns the caller's spelling into the stored one, which is what dropTable gets.
    const QString stored = Schema::tableName(*conn, name);
    if (stored.isEmpty()) throw DaoError(err::NotInCollection);
    Schema::dropTable(*conn, stored);
}

qint64 Database::countRows(const QString& table) {
    const std::shared_ptr<Connection> conn = connection();
    QString quoted = table;
    // Doubling keeps a quote in the name from ending the identifier early: A"B is sent as "A""B".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const std::unique_ptr<Stmt> count =
        conn->prepare(QStringLiteral("SELECT count(*) FROM \"") + quoted + QLatin1Char('"'));
    // An aggregate without GROUP BY returns one row even for an empty table, so that table's 0
    // comes from the column and this one only from a step without a row.
    if (!count->stepBesideCaller()) return 0;
    return sqlite3_column_int64(count->get(), 0);
}

// The token lives in the connection, so it applies to whatever else shares that connection.
void Database::setCancelToken(std::shared_ptr<CancelToken> token) {
    m_conn->setCancelToken(std::move(token));
}

std::shared_ptr<CancelToken> Database::cancelToken() const {
    return m_conn->cancelToken();
}

void Database::Close() {
    if (!m_conn->isOpen()) return;
    // Workspace and transaction depth are read while the connection is still open. The workspace
    // forgets the connection before it closes, and hears of the lost transaction only after.
    Workspace* workspace = m_conn->workspace;
    const bool inTransaction = m_conn->depth() > 0;
    if (workspace) workspace->forget(m_conn.get());
    m_conn->close();
    if (workspace && inTransaction) workspace->closedInTransaction();
}

void Database::leaveWorkspace() {
    Workspace* workspace = m_conn->workspace;
    if (!workspace) return;
    // With the pointer cleared, a later Close() finds no workspace and makes neither of its calls
    // there. A second leaveWorkspace() returns at once for the same reason.
    m_conn->workspace = nullptr;
    workspace->forget(m_conn.get());
    if (m_conn->isOpen() && m_conn->depth() > 0) workspace->closedInTransaction();
}

QString Database::translate(const QString& jetSql) {
    return translateJetSql(jetSql);
}

// db must not be null. m_open becomes true only once begin() has succeeded.
WriteLock::WriteLock(const DatabasePtr& db) : m_conn(db->connection()) {
    m_conn->begin();
    m_open = true;
}

// Rolls back what was neither committed nor rolled back, unless the connection was closed
// meanwhile. The error is swallowed because an exception leaving a destructor ends the program.
WriteLock::~WriteLock() {
    if (m_open && m_conn->isOpen()) {
        try {
            m_conn->rollback();
        } catch (const DaoError&) {
        }
    }
}

// A null db gives a guard that does nothing. Otherwise the shared pointer keeps the connection
// alive until the matching endLongWrites().
LongWrites::LongWrites(const DatabasePtr& db) : m_conn(db ? db->connection() : nullptr) {
    if (m_conn) m_conn->beginLongWrites();
}

LongWrites::~LongWrites() {
    if (m_conn) m_conn->endLongWrites();
}

// m_open is cleared only after the commit has succeeded, so a commit that throws still leaves the
// rollback to the destructor.
void WriteLock::commit() {
    if (!m_open) return;
    m_conn->commit();
    m_open = false;
}

// A deferred transaction takes no lock until its first read.
ReadTransaction::ReadTransaction(const DatabasePtr& db) : m_conn(db->connection()) {
    m_conn->begin(Connection::Lock::Deferred);
}

// A closed recordset throws before begin(), and since the destructor of an unfinished object does
// not run, no endRead() follows.
ReadTransaction::ReadTransaction(const RecordsetPtr& rs) : m_conn(rs->m_conn) {
    rs->checkOpen();
    m_conn->begin(Connection::Lock::Deferred);
}

ReadTransaction::~ReadTransaction() {
    if (!m_conn->isOpen()) return;
    try {
        m_conn->endRead();
    } catch (const DaoError&) {
    }
}

// Here m_open is cleared first, the reverse of commit(): a rollback that throws is not tried again
// by the destructor.
void WriteLock::rollback() {
    if (!m_open) return;
    m_open = false;
    m_conn->rollback();
}

// Catches everything, not just DaoError, since an exception leaving a noexcept function ends the
// program.
void closeQuietly(const DatabasePtr& db) noexcept {
    if (!db) return;
    try {
        db->Close();
    } catch (...) {
    }
}

namespace {
std::function<void(const QString&)>& journalPlayBackWatch() {
    static std::function<void(const QString&)> watch;
    return watch;
}
} // namespace

void setJournalPlayBackWatch(std::function<void(const QString& path)> watch) {
    journalPlayBackWatch() = std::move(watch);
}

void playBackLeftJournal(const QString& path) {
    // The journal lies beside the file the engine opens: the real one, where a link leads to it.
    // A link at the journal's name counts as a journal: the opening refuses it.
    const QString real = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the file does not exist.
    if (real.isEmpty()) return;
    const QFileInfo journal(real + QStringLiteral("-journal"));
    // exists() follows a link and is false when its target is missing, so isSymLink() is asked as
    // well.
    if (!journal.exists() && !journal.isSymLink()) return;
    // The watch gets the path as the caller gave it, not the resolved one, and runs before the
    // file is opened.
    if (const auto& watch = journalPlayBackWatch()) watch(path);
    // Only the opening's own read plays the journal back and its own write removes it; the
    // connection is in no workspace, and nothing else of the program shares it.
    Connection::open(path, false, false, false)->close();
}

} // namespace kivra::dao

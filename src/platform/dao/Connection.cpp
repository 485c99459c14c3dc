#include "platform/dao/Connection.h"
#include "platform/dao/CancelToken.h"
#include "platform/dao/Database.h"
#include "platform/dao/FileLocks.h"
#include "platform/dao/JetFunctions.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace kivra::dao {

namespace {

// A short wait for a file another process is writing; the program retries on its own.
constexpr int kBusyTimeoutMs = 200;
constexpr int kStatementCacheSize = 48;
// Virtual machine steps between two looks at the cancel token: some microseconds.
constexpr int kProgressSteps = 4000;
// Marks files this program created ("KIVR").
constexpr int kApplicationId = 0x4B495652;

QString utf8(const char* s) {
    return QString::fromUtf8(s ? s : "");
}

// Read-only pragmas program code may use; every other pragma could change the file.
const QSet<QString>& readPragmas() {
    static const QSet<QString> p = {"table_info",  "table_xinfo",     "index_list", "index_info",
                                    "index_xinfo", "integrity_check", "quick_check"};
    return p;
}

// The statement's first word, past blanks, opening brackets and comments, which the engine skips
// as well: a comment in front must not hide what the statement does.
QString firstKeyword(const QString& sql) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:[\s(;]+|--[^\n]*(?:\n|$)|/\*.*?(?:\*/|$))*([A-Za-z]+))"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

// "In use" for a file another program holds, naming that program where the system knows it.
DaoError fileInUse(const QString& path) {
    DaoError plain = DaoError::withArg(err::FileInUse, path);
    const QString holder = lockHolder(path);
    if (holder.isEmpty()) return plain;
    return DaoError(err::FileInUse, plain.description() + QStringLiteral(" Sie ist in Benutzung durch ") +
                                        holder + QLatin1Char('.'));
}

// A change refused because another holds the file past the busy wait: the file and, where the
// system tells, who holds it.
DaoError lockedByAnother(const QString& path) {
    const QString holder = lockHolder(path);
    const QString where =
        holder.isEmpty() ? QStringLiteral(" Die Datenbank '%1' ist in Benutzung.").arg(path)
                         : QStringLiteral(" Die Datenbank '%1' ist in Benutzung durch %2.").arg(path, holder);
    return DaoError(err::Locked, daoErrorText(err::Locked) + where);
}

// The database cannot be opened or read; a file beside it that is not the user's, refused by the
// file layer, is named.
DaoError cannotOpen(const QString& path) {
    const QString refused = takeRefusedBesideFile();
    const DaoError plain = DaoError::withArg(err::CannotOpen, path);
    if (refused.isEmpty()) return plain;
    DaoError error(err::CannotOpen, plain.description() + QLatin1Char(' ') + foreignBesideText(refused));
    error.setRefusedBesideFile(refused);
    return error;
}

} // namespace

int authorize(void* p, int action, const char* a1, const char* a2, const char*, const char*) {
    auto* c = static_cast<Connection*>(p);
    const Connection::Mode mode = c->m_authMode;
    if (mode == Connection::Mode::Internal) return SQLITE_OK;
    const bool restricted = mode == Connection::Mode::ActionOnly || mode == Connection::Mode::QueryOnly;
    auto deny = [&](const QString& what) {
        c->m_denied = what;
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_ATTACH:
        return deny(QStringLiteral("ATTACH"));
    case SQLITE_DETACH:
        return deny(QStringLiteral("DETACH"));
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return deny(QStringLiteral("Transaktion"));
    case SQLITE_PRAGMA: {
        // Only pragmas that read; those with an argument only when it names a table or index.
        const QString name = utf8(a1).toLower();
        const bool takesName =
            name != QLatin1String("integrity_check") && name != QLatin1String("quick_check");
        if (restricted || !readPragmas().contains(name) || (a2 && !takesName))
            return deny(QStringLiteral("PRAGMA ") + utf8(a1));
        return SQLITE_OK;
    }
    case SQLITE_FUNCTION:
        if (qstrcmp(a2, "load_extension") == 0) return deny(QStringLiteral("load_extension"));
        return SQLITE_OK;
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        return deny(QStringLiteral("VIRTUAL TABLE"));
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (mode == Connection::Mode::QueryOnly) return deny(QStringLiteral("Änderung"));
        return SQLITE_OK;
    case SQLITE_READ:
        // The engine's own tables are not the program's to read, as the old system tables were not.
        if (a1 && qstrnicmp(a1, "sqlite_", 7) == 0 && !c->m_ddl) {
            c->m_deniedRead = true;
            return deny(utf8(a1));
        }
        return SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        // Everything else defines or drops objects (CREATE, DROP, ALTER, REINDEX, ANALYZE); those
        // statements read and write the schema table themselves.
        if (restricted) return deny(QStringLiteral("Datendefinition"));
        c->m_ddl = true;
        return SQLITE_OK;
    }
}

// SQLite's progress handler: a non-zero answer stops the running statement (SQLITE_INTERRUPT).
// Only statements stepped through Stmt stop; the layer's own BEGIN, COMMIT and ROLLBACK never do.
int progressHandler(void* p) {
    auto* c = static_cast<Connection*>(p);
    if (c->m_budgeted && c->m_stepping > 0 && c->m_budget > 0 && --c->m_budget == 0) {
        c->m_budgetSpent = true;
        return 1;
    }
    if (!c->m_cancel || c->m_stepping == 0 || c->m_polling) return 0;
    c->m_polling = true;
    const int reason = c->m_cancel->check();
    c->m_polling = false;
    if (reason == 0) return 0;
    c->m_stopReason = reason;
    return 1;
}

// The progress handler of a write stepped beside the calling thread (Connection::stepBeside):
// it reads the token's stop alone, which any thread may, while the poll turns on the caller's
// thread. Stopped inside a transaction, the engine rolls the whole transaction back before the
// step returns: from here the stop has happened and a later one comes too late.
int besideProgressHandler(void* p) {
    auto* c = static_cast<Connection*>(p);
    const int reason = c->m_cancel->stopReason();
    if (reason == 0) return 0;
    c->m_stopReason = reason;
    c->m_cancel->setEnding(true);
    return 1;
}

// ---- Stmt ----

Stmt::Stmt(Connection* conn, sqlite3_stmt* s) : m_conn(conn), m_stmt(s) {
    m_conn->m_stmts.insert(this);
}

Stmt::~Stmt() {
    if (m_stmt) sqlite3_finalize(m_stmt);
    if (m_conn) m_conn->m_stmts.erase(this);
}

sqlite3_stmt* Stmt::get() const {
    if (!m_stmt) throw DaoError(err::ObjectClosed);
    return m_stmt;
}

bool Stmt::step() {
    sqlite3_stmt* s = get();
    m_conn->checkMayStep();
    m_conn->m_stopReason = 0;
    // A write the caller said may run long: a stop makes the engine put back and sync the
    // pages of the whole transaction inside the step, which then must not hold the caller.
    if (m_conn->m_longWrites > 0 && !sqlite3_stmt_readonly(s)) return stepBesideCaller();
    ++m_conn->m_stepping;
    const int rc = sqlite3_step(s);
    --m_conn->m_stepping;
    return stepped(rc);
}

bool Stmt::stepBesideCaller() {
    sqlite3_stmt* s = get();
    m_conn->checkMayStep();
    m_conn->m_stopReason = 0;
    if (m_conn->canStepBeside()) {
        Connection* const conn = m_conn;
        ++conn->m_stepping;
        int rc = SQLITE_OK;
        try {
            rc = conn->stepBeside(s, true);
        } catch (...) {
            // Closed meanwhile: this statement may be gone with it.
            --conn->m_stepping;
            throw;
        }
        --conn->m_stepping;
        return stepped(rc);
    }
    ++m_conn->m_stepping;
    const int rc = sqlite3_step(s);
    --m_conn->m_stepping;
    return stepped(rc);
}

bool Stmt::stepped(int rc) {
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const DaoError e = m_conn->error(rc);
    sqlite3_reset(m_stmt);
    m_conn->noteFailure(e);
    throw e;
}

bool Stmt::step(bool& spent) {
    sqlite3_stmt* s = get();
    m_conn->checkMayStep();
    m_conn->m_stopReason = 0;
    spent = false;
    if (m_conn->m_budget <= 0) {
        sqlite3_reset(s);
        spent = true;
        return false;
    }
    m_conn->m_budgeted = true;
    m_conn->m_budgetSpent = false;
    ++m_conn->m_stepping;
    const int rc = sqlite3_step(s);
    --m_conn->m_stepping;
    m_conn->m_budgeted = false;
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if ((rc & 0xff) == SQLITE_INTERRUPT && m_conn->m_budgetSpent && m_conn->m_stopReason == 0) {
        // Only a read runs with a budget: stopping it changes nothing in the file.
        sqlite3_reset(m_stmt);
        spent = true;
        return false;
    }
    const DaoError e = m_conn->error(rc);
    sqlite3_reset(m_stmt);
    m_conn->noteFailure(e);
    throw e;
}

void Connection::setStepBudget(int steps) {
    m_budget = steps > 0 ? (steps + kProgressSteps - 1) / kProgressSteps : 0;
    m_budgetSpent = false;
}

int Connection::stepBudgetLeft() const {
    return m_budget * kProgressSteps;
}

void Stmt::reset() {
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

void Stmt::bind(int index, const Variant& v) {
    bindVariant(get(), index, v);
}

void Stmt::bindAll(const Params& params) {
    const int wanted = sqlite3_bind_parameter_count(get());
    if (params.size() < wanted) throw DaoError::withArg(err::TooFewParameters, QString::number(wanted));
    for (int i = 0; i < wanted; ++i)
        bind(i + 1, params.at(i));
}

void bindVariant(sqlite3_stmt* s, int index, const Variant& v) {
    switch (v.type()) {
    case Variant::Type::String: {
        const QByteArray u = v.text().toUtf8();
        sqlite3_bind_text(s, index, u.constData(), u.size(), SQLITE_TRANSIENT);
        break;
    }
    case Variant::Type::Integer:
    case Variant::Type::Long:
    case Variant::Type::Boolean:
        sqlite3_bind_int64(s, index, static_cast<sqlite3_int64>(v.number()));
        break;
    case Variant::Type::Double:
    case Variant::Type::Date:
        sqlite3_bind_double(s, index, v.number());
        break;
    default:
        sqlite3_bind_null(s, index);
    }
}

// ---- Connection ----

QString whyNotWritable(const QString& path, bool folderOnly) {
    // The effective rights decide, as the file operations themselves will: a read-only mount
    // and missing rights look the same to the user.
    const QFileInfo fi(path);
    const QString folder = fi.absolutePath();
    if (!QFileInfo(folder).isDir()) return QStringLiteral("Der Ordner '%1' ist nicht vorhanden.").arg(folder);
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("In den Ordner '%1' darf nicht geschrieben werden.").arg(folder);
    if (!folderOnly && fi.exists() &&
        ::faccessat(AT_FDCWD, QFile::encodeName(fi.absoluteFilePath()).constData(), W_OK, AT_EACCESS) != 0)
        return QStringLiteral("Die Datei '%1' ist schreibgeschützt.").arg(fi.absoluteFilePath());
    if (!folderOnly) {
        // The engine plays a journal beside the file back into it when it writes: one that is not
        // a file of the user's own (another account may put one into a shared folder) would
        // rewrite the user's data.
        for (const char* suffix : kCompanionEndings) {
            const QByteArray beside = QFile::encodeName(fi.absoluteFilePath()) + suffix;
            bool absent = false;
            if (!isOwnSingleFileAt(beside, &absent) && !absent)
                return foreignBesideText(QFile::decodeName(beside));
        }
    }
    return QString();
}

std::shared_ptr<Connection> Connection::open(const QString& given, bool exclusive, bool readOnly,
                                             bool create) {
    // A database reached through a symbolic link is opened where the link points: the engine
    // keeps its journal beside the file it writes, and that must be the real one.
    QString path = given;
    if (!create && QFileInfo(given).isSymLink()) {
        const QString target = QFileInfo(given).canonicalFilePath();
        if (target.isEmpty()) throw DaoError::withArg(err::FileNotFound, given);
        path = target;
    }
    const QFileInfo fi(path);
    if (path.trimmed().isEmpty() || fi.fileName().isEmpty() || fi.isDir() || !fi.dir().exists())
        throw DaoError::withArg(err::InvalidPath, path);
    if (create && fi.exists()) throw DaoError::withArg(err::DatabaseExists, path);
    if (!create && !fi.exists()) throw DaoError::withArg(err::FileNotFound, path);
    if (!create && !fi.isReadable()) throw DaoError::withArg(err::CannotOpen, path);

    std::shared_ptr<Connection> c(new Connection);
    c->m_path = given;
    c->m_exclusive = exclusive;
    // A file whose folder cannot take the journal would fail on its first write with an
    // unclear error: it opens read-only, so writes are refused with 3027 and callers can ask.
    if (!create && !readOnly && !whyNotWritable(path).isEmpty()) readOnly = true;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    takeRefusedBesideFile();
    // A file made anew must be the one made here: what another account puts under the name
    // between the look above and the engine's open would get the user's data.
    std::optional<OwnTargetsOnly> ownTarget;
    if (create) ownTarget.emplace();
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOFOLLOW,
                                   ownFilesVfs());
    if (rc != SQLITE_OK) {
        if (db) sqlite3_close_v2(db);
        throw DaoError::withArg(err::CannotOpen, path);
    }
    c->m_db = db;
    // No export or save may replace it while it is open.
    c->m_held = path;
    holdFile(path);
    c->m_readOnly = readOnly || sqlite3_db_readonly(db, "main") == 1;
    try {
        c->setupConnection(false);
        if (create) c->exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
    } catch (...) {
        c->close();
        throw;
    }
    return c;
}

void Connection::setupConnection(bool) {
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // A "quoted" name that names nothing must be an error, not a text.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(m_db, 0);
    if (registerJetFunctions(m_db) != SQLITE_OK) raise(sqlite3_errcode(m_db));

    // One read of the schema tells a database from a foreign or damaged file, and a file
    // held exclusively elsewhere from a free one, without waiting. It also puts back what a
    // program killed while writing left in the journal: that is said afterwards.
    const bool unfinishedChange = !m_readOnly && unfinishedJournalBeside(m_path);
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (rc != SQLITE_ROW) {
        const int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw fileInUse(m_path);
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
            throw DaoError::withArg(err::NotADatabase, m_path);
        if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) throw cannotOpen(m_path);
        // A journal that is no file of the user's is not played back: the file opened read-only,
        // and a journal with changes to undo then keeps it closed.
        if (rc == SQLITE_READONLY_ROLLBACK) {
            const QString why = whyNotWritable(m_path);
            throw DaoError(err::CannotOpen, DaoError::withArg(err::CannotOpen, m_path).description() +
                                                (why.isEmpty() ? QString() : QLatin1Char(' ') + why));
        }
        raise(rc);
    }
    // The schema read settled the file's text encoding; files of other programs may keep UTF-16.
    sqlite3_stmt* encoding = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA encoding", -1, &encoding, nullptr) == SQLITE_OK &&
        sqlite3_step(encoding) == SQLITE_ROW &&
        qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(encoding, 0)), "UTF-8") != 0) {
        sqlite3_finalize(encoding);
        encoding = nullptr;
        if (registerJetFunctions(m_db, false) != SQLITE_OK) raise(sqlite3_errcode(m_db));
    }
    sqlite3_finalize(encoding);
    if (!m_readOnly && QFileInfo::exists(m_path + QStringLiteral("-journal"))) {
        // A journal left by a process that died was rolled back by the read above but stays
        // on disk until the next write; one write that changes nothing removes it. While
        // another process is writing, its journal is live and this write fails harmlessly.
        sqlite3_stmt* v = nullptr;
        int version = 0;
        if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &v, nullptr) == SQLITE_OK &&
            sqlite3_step(v) == SQLITE_ROW)
            version = sqlite3_column_int(v, 0);
        sqlite3_finalize(v);
        sqlite3_exec(m_db, QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    }
    if (unfinishedChange && journalSettled(m_path)) noteUndoneChange(m_path);
    if (!m_readOnly) {
        exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        exec(QStringLiteral("PRAGMA synchronous = FULL"));
    }
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    if (m_exclusive) {
        exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        // Take the lock now and keep it: others get "in use" at once.
        const char* take =
            m_readOnly ? "BEGIN; SELECT count(*) FROM sqlite_master; COMMIT" : "BEGIN EXCLUSIVE; COMMIT";
        const int lrc = sqlite3_exec(m_db, take, nullptr, nullptr, nullptr);
        if (lrc != SQLITE_OK) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            const int primary = lrc & 0xff;
            if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw fileInUse(m_path);
            raise(lrc);
        }
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_set_authorizer(m_db, authorize, this);
    sqlite3_progress_handler(m_db, kProgressSteps, progressHandler, this);
}

Connection::~Connection() {
    close();
}

void Connection::close() {
    if (!m_db) return;
    m_pending.clear();
    m_cache.clear();
    for (Stmt* s : m_stmts) {
        if (s->m_stmt) sqlite3_finalize(s->m_stmt);
        s->m_stmt = nullptr;
        s->m_conn = nullptr;
    }
    m_stmts.clear();
    // An open transaction is rolled back by closing.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (!m_held.isEmpty()) releaseFile(m_held);
    m_held.clear();
    m_depth = 0;
    m_lost = false;
    ++m_serial;
}

void Connection::checkOpen() const {
    if (!m_db) throw DaoError(err::ObjectClosed);
}

void Connection::checkMayStep() const {
    // The engine must not be entered again from its own progress handler.
    if (m_polling) throw DaoError(err::Locked);
    if (m_lost) throw m_lostReason;
    if (m_cancel) {
        if (const int reason = m_cancel->stopReason()) throw DaoError(reason);
    }
}

void Connection::noteFailure(const DaoError& e) {
    if (m_depth > 0 && !m_lost && sqlite3_get_autocommit(m_db)) {
        m_lost = true;
        m_lostReason = e;
        touch();
    }
}

std::unique_ptr<Stmt> Connection::prepare(const QString& sql, Mode mode, const QString& jetText) {
    checkOpen();
    if (m_polling) throw DaoError(err::Locked);
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    m_authMode = mode;
    m_denied.clear();
    m_deniedRead = false;
    m_ddl = false;
    const int rc = sqlite3_prepare_v2(m_db, u.constData(), u.size(), &s, &tail);
    m_authMode = Mode::Internal;
    if (rc != SQLITE_OK) throw error(rc, jetText.isEmpty() ? sql : jetText);
    auto stmt = std::make_unique<Stmt>(this, s);
    if (!s) throw DaoError(err::InvalidSql);
    // One statement per call: only blanks and semicolons may follow.
    for (const char* p = tail; p && *p; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            throw DaoError(err::TextAfterStatement);
    }
    // VACUUM INTO writes a file of its own choosing; compaction goes through the workspace.
    if (mode != Mode::Internal && firstKeyword(sql) == QLatin1String("VACUUM"))
        throw DaoError(err::InvalidOperation,
                       QStringLiteral("Ungültige Operation: VACUUM ist hier nicht erlaubt."));
    if (mode == Mode::ActionOnly) {
        const QString kw = firstKeyword(sql);
        if (sqlite3_stmt_readonly(s) ||
            (kw != QLatin1String("INSERT") && kw != QLatin1String("UPDATE") && kw != QLatin1String("DELETE")))
            throw DaoError(err::InvalidOperation,
                           daoErrorText(err::InvalidOperation) + QLatin1Char(' ') + kw);
    } else if (mode == Mode::QueryOnly) {
        if (!sqlite3_stmt_readonly(s) || firstKeyword(sql) != QLatin1String("SELECT"))
            throw DaoError(err::InvalidOperation);
    }
    return stmt;
}

Stmt& Connection::cached(const QString& sql, Mode mode, const QString& jetText, QueryShape** shape) {
    checkOpen();
    const QString key = QString::number(static_cast<int>(mode)) + QLatin1Char('|') + sql;
    auto it = std::find_if(m_cache.begin(), m_cache.end(), [&](const CacheEntry& e) { return e.key == key; });
    if (it != m_cache.end()) {
        if (it != m_cache.begin()) m_cache.splice(m_cache.begin(), m_cache, it);
    } else {
        auto stmt = prepare(sql, mode, jetText);
        m_cache.push_front(CacheEntry{key, std::move(stmt), {}});
        if (m_cache.size() > kStatementCacheSize) m_cache.pop_back();
    }
    if (shape) *shape = &m_cache.front().shape;
    return *m_cache.front().stmt;
}

void Connection::exec(const QString& sql) {
    checkOpen();
    if (m_polling) throw DaoError(err::Locked);
    completePending();
    char* msg = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) raise(rc);
}

QString Connection::translate(const QString& jetSql) {
    const auto it = m_translations.constFind(jetSql);
    if (it != m_translations.constEnd()) return it.value();
    const QString t = translateJetSql(jetSql);
    if (m_translations.size() > 512) m_translations.clear();
    m_translations.insert(jetSql, t);
    return t;
}

DaoError Connection::error(int rc, const QString& jetText) const {
    const int primary = rc & 0xff;
    const QString msg = m_db ? utf8(sqlite3_errmsg(m_db)) : QString();
    auto after = [&](const char* prefix) {
        QString rest = msg.mid(msg.indexOf(QLatin1String(prefix)) + int(qstrlen(prefix))).trimmed();
        if (rest.startsWith(QLatin1String("main."))) rest = rest.mid(5);
        return rest;
    };
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return DaoError(err::Duplicate);
    case SQLITE_CONSTRAINT_CHECK: {
        const QString name = after("CHECK constraint failed:");
        if (name.endsWith(QLatin1String(":Size"))) return DaoError(err::FieldTooSmall);
        if (name.endsWith(QLatin1String(":Type"))) return DaoError(err::TypeMismatch);
        if (name.endsWith(QLatin1String(":ZeroLength")))
            return DaoError::withArg(err::ZeroLength, name.left(name.size() - 11));
        break;
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
        const QString name = after("NOT NULL constraint failed:");
        return DaoError::withArg(err::Required, name.section(QLatin1Char('.'), -1));
    }
    default:
        break;
    }
    if (primary == SQLITE_BUSY) return lockedByAnother(m_path);
    if (primary == SQLITE_LOCKED) return DaoError(err::Locked);
    if (primary == SQLITE_INTERRUPT) return DaoError(m_stopReason ? m_stopReason : err::Cancelled);
    // The file was renamed over or deleted while open (a repair in another program puts a new
    // file in its place): this handle reaches only the old one.
    if (rc == SQLITE_READONLY_DBMOVED)
        return DaoError(err::ReadOnly,
                        QStringLiteral("Die Datenbank '%1' wurde durch eine andere Datei ersetzt, "
                                       "etwa durch eine Reparatur in einem anderen Programm. "
                                       "Sie muss neu geöffnet werden.")
                            .arg(m_path));
    if (primary == SQLITE_READONLY) return DaoError(err::ReadOnly);
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return DaoError::withArg(err::NotADatabase, m_path);
    if (primary == SQLITE_CANTOPEN) return cannotOpen(m_path);
    if (primary == SQLITE_AUTH && m_deniedRead) return DaoError::withArg(err::NoReadPermission, m_denied);
    if (primary == SQLITE_AUTH) {
        return DaoError(err::InvalidOperation,
                        QStringLiteral("Ungültige Operation: %1 ist hier nicht erlaubt.").arg(m_denied));
    }
    if (msg.startsWith(QLatin1String("no such table:")))
        return DaoError::withArg(err::NoSuchTable, after("no such table:"));
    if (msg.startsWith(QLatin1String("no such column:")))
        return DaoError::withArg(err::UnknownField, after("no such column:"));
    if (msg.startsWith(QLatin1String("ambiguous column name:")))
        return DaoError::withArg(err::AmbiguousField, after("ambiguous column name:"));
    if (msg.startsWith(QLatin1String("no such function:")))
        return DaoError::withArg(err::UndefinedFunction, after("no such function:"));
    static const QRegularExpression exists(
        QStringLiteral(R"re(^(table|index) "?([^"]*)"? already exists)re"));
    const auto m = exists.match(msg);
    if (m.hasMatch()) {
        if (m.captured(1) == QLatin1String("table"))
            return DaoError::withArg(err::TableExists, m.captured(2));
        return DaoError(err::IndexExists);
    }
    if (msg.contains(QLatin1String("syntax error")) || msg.startsWith(QLatin1String("incomplete input")) ||
        msg.startsWith(QLatin1String("unrecognized token")))
        return DaoError::withArg(err::SyntaxError, jetText);
    if (primary == SQLITE_MISMATCH) return DaoError(err::IncompatibleTypes);
    // The engine's own words for a failed write are English and name no file.
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR) {
        const int system = m_db ? sqlite3_system_errno(m_db) : 0;
        const int reason = primary == SQLITE_FULL ? ENOSPC : system ? system : EIO;
        return DaoError(err::SqliteBase + primary,
                        QStringLiteral("Die Datenbank '%1' kann nicht geschrieben werden: %2.")
                            .arg(m_path, fileErrorReason(reason)));
    }
    return DaoError(err::SqliteBase + primary, msg);
}

void Connection::raise(int rc, const QString& jetText) const {
    throw error(rc, jetText);
}

void Connection::begin(Lock lock) {
    checkOpen();
    if (m_lost) {
        ++m_depth; // inside the lost transaction; refused at its commit
        return;
    }
    if (m_depth == 0)
        exec(m_readOnly || lock == Lock::Deferred ? QStringLiteral("BEGIN")
                                                  : QStringLiteral("BEGIN IMMEDIATE"));
    else
        exec(QStringLiteral("SAVEPOINT kivra_%1").arg(m_depth));
    ++m_depth;
}

void Connection::commit() {
    checkOpen();
    if (m_depth == 0) throw DaoError(err::CommitWithoutBegin);
    if (m_lost) {
        // Nothing of the transaction is left to commit: say so instead of reporting success.
        if (--m_depth == 0) m_lost = false;
        throw m_lostReason;
    }
    if (m_depth == 1)
        endTransaction("COMMIT");
    else
        exec(QStringLiteral("RELEASE kivra_%1").arg(m_depth - 1));
    --m_depth;
    touch();
}

void Connection::endTransaction(const char* sql) {
    // The end of a large transaction waits on the disk (its journal and pages synced, or the
    // pages of a rollback put back) for up to seconds, and the engine's progress handler is not
    // called meanwhile: with a token to poll, it runs beside the caller.
    if (!canStepBeside()) {
        exec(QString::fromLatin1(sql));
        return;
    }
    checkOpen();
    if (m_polling) throw DaoError(err::Locked);
    completePending();
    sqlite3* const db = m_db;
    sqlite3_stmt* stmt = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
        sqlite3_finalize(stmt);
        raise(prepared);
    }
    int rc = SQLITE_OK;
    try {
        rc = stepBeside(stmt, false);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    if (rc != SQLITE_DONE) {
        const DaoError failure = error(rc);
        sqlite3_finalize(stmt);
        throw failure;
    }
    sqlite3_finalize(stmt);
}

namespace {
std::function<void(const BesideStep&)>& besideStepWatch() {
    static std::function<void(const BesideStep&)> watch;
    return watch;
}
} // namespace

void setBesideStepWatch(std::function<void(const BesideStep& step)> watch) {
    besideStepWatch() = std::move(watch);
}

bool Connection::canStepBeside() const {
    return m_cancel && m_cancel->hasPoll() && sqlite3_threadsafe() == 1;
}

int Connection::stepBeside(sqlite3_stmt* stmt, bool stoppable) {
    // The engine runs the step on a thread of its own while the token's poll keeps turning here;
    // the connection refuses every other use until it is done, as while the poll runs inside a
    // statement. The handler reads this object's state, which the poll may change meanwhile:
    // beside, it reads the token alone.
    sqlite3* const db = m_db;
    if (stoppable)
        sqlite3_progress_handler(db, kProgressSteps, besideProgressHandler, this);
    else
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    const std::shared_ptr<CancelToken> token = m_cancel;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int rc = SQLITE_OK;
    std::thread engine([&] {
        const int result = sqlite3_step(stmt);
        const std::lock_guard<std::mutex> lock(mutex);
        rc = result;
        done = true;
        ended.notify_one();
    });
    m_polling = true;
    // Nothing stops the end of a transaction: a stop asked meanwhile comes too late.
    const bool wasEnding = !token->stoppable();
    if (!stoppable) token->setEnding(true);
    BesideStep lived;
    lived.stoppable = stoppable;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(10), [&done] { return done; })) {
            lock.unlock();
            ++lived.waits;
            token->check();
            lock.lock();
        }
    }
    engine.join();
    lived.stopped = (rc & 0xff) == SQLITE_INTERRUPT;
    lived.pastStopping = !token->stoppable();
    token->setEnding(wasEnding);
    if (const auto& watch = besideStepWatch()) watch(lived);
    m_polling = false;
    // Closed during the poll (the engine keeps a handle with a statement open until it is
    // finalized): nothing of it is left to use.
    if (m_db != db) throw DaoError(err::ObjectClosed);
    sqlite3_progress_handler(db, kProgressSteps, progressHandler, this);
    return rc;
}

void Connection::rollback() {
    checkOpen();
    if (m_depth == 0) throw DaoError(err::CommitWithoutBegin);
    if (m_lost) {
        if (--m_depth == 0) m_lost = false;
        return; // the engine rolled it back already
    }
    if (m_depth == 1) {
        endTransaction("ROLLBACK");
    } else {
        exec(QStringLiteral("ROLLBACK TO kivra_%1").arg(m_depth - 1));
        exec(QStringLiteral("RELEASE kivra_%1").arg(m_depth - 1));
    }
    --m_depth;
    touch();
}

void Connection::endRead() {
    checkOpen();
    if (m_depth == 0) throw DaoError(err::CommitWithoutBegin);
    if (m_depth == 1)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE kivra_%1").arg(m_depth - 1));
    --m_depth;
}

void Connection::probeWriteLock() {
    checkOpen();
    if (m_readOnly) throw DaoError(err::ReadOnly);
    if (m_depth > 0) return; // the transaction holds the lock already
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise(rc);
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace kivra::dao

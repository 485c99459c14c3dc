/*
 * Opens, creates and compacts databases and spans transactions over the connections of a
 * workspace. m_connections holds weak references, so the workspace keeps no connection alive.
 * m_depth counts the open transaction levels, and commit and rollback compare each connection's
 * own depth with it. WriteTransaction wraps one level and rolls it back when its scope ends
 * without a commit.
 */
#include "platform/dao/Workspace.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/OwnFilesVfs.h"

#include "platform/variant/comWholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <sqlite3.h>

namespace kivra::dao {

Workspace jetWorkspace;

// Doubles inner quotes for an SQL literal: it's becomes 'it''s'.
QString sqlQuote(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

Workspace::~Workspace() = default;

DatabasePtr Workspace::OpenDatabase(const QString& path, bool exclusive, bool readOnly, const QString&) {
    forget(nullptr);
    auto conn = Connection::open(path, exclusive, readOnly, false);
    conn->workspace = this;
    // A database opened inside a transaction joins it.
    for (int i = 0; i < m_depth; ++i)
        conn->begin();
    m_connections.push_back(conn);
    return DatabasePtr(new Database(conn));
}

DatabasePtr Workspace::CreateDatabase(const QString& path, const QString&, int) {
    forget(nullptr);
    auto conn = Connection::open(path, false, false, true);
    conn->workspace = this;
    // At m_depth 2 the new connection begins twice, so that the two commits or rollbacks still to
    // come find it at the right depth.
    for (int i = 0; i < m_depth; ++i)
        conn->begin();
    m_connections.push_back(conn);
    return DatabasePtr(new Database(conn));
}

namespace {

void checkCompactTarget(const QString& dst, bool emptyFileTaken) {
    const QFileInfo target(dst);
    if (dst.trimmed().isEmpty() || target.fileName().isEmpty() || !target.dir().exists())
        throw DaoError::withArg(err::InvalidPath, dst);
    // exists() follows links and is false for a dangling one, so isSymLink is asked as well. An
    // empty regular file passes only if the caller allows it.
    const bool taken = target.exists() || target.isSymLink();
    if (taken && !(emptyFileTaken && !target.isSymLink() && target.isFile() && target.size() == 0))
        throw DaoError::withArg(err::DatabaseExists, dst);
}

void compactThrough(Connection& conn, const QString& dst) {
    // VACUUM INTO writes a fresh, defragmented copy; the source stays as it was.
    const OwnTargetsOnly ownTarget;
    auto s = conn.prepare(QStringLiteral("VACUUM INTO ?1"));
    s->bind(1, Variant(dst));
    try {
        s->step();
    } catch (const DaoError& e) {
        // The engine's words for a failed write name the database it read, which is unchanged:
        // what could not be written is the copy.
        if (e.number() != err::DiskFull && e.number() != err::SqliteBase + SQLITE_IOERR) throw;
        // Read at once, before another call on this handle can replace it. A value of 0 is
        // reported as EIO, and an exceeded quota counts as a full disk.
        const int system = sqlite3_system_errno(conn.handle());
        const bool full = e.number() == err::DiskFull || system == ENOSPC || system == EDQUOT;
        throw DaoError(full ? err::DiskFull : e.number(),
                       QStringLiteral("Die Kopie '%1' kann nicht geschrieben werden: %2.")
                           .arg(dst, fileErrorReason(full     ? ENOSPC
                                                     : system ? system
                                                              : EIO)));
    }
}

} // namespace

void Workspace::CompactDatabase(const QString& src, const QString& dst, const QString&, int) {
    checkCompactTarget(dst, false);
    auto conn = Connection::open(src, false, true, false);
    compactThrough(*conn, dst);
    conn->close();
}

// SQLite refuses VACUUM inside a transaction, so the held database must have none open.
void Workspace::CompactDatabase(const DatabasePtr& held, const QString& dst) {
    if (!held || !held->isOpen()) throw DaoError(err::ObjectClosed);
    checkCompactTarget(dst, true);
    compactThrough(*held->connection(), dst);
}

// All or nothing: if one begin fails, those begun so far are rolled back and m_depth stays.
void Workspace::BeginTrans() {
    std::vector<std::shared_ptr<Connection>> begun;
    try {
        for (auto& w : m_connections) {
            auto c = w.lock();
            if (!c || !c->isOpen()) continue;
            c->begin();
            begun.push_back(c);
        }
    } catch (...) {
        for (auto& c : begun)
            c->rollback();
        throw;
    }
    ++m_depth;
}

void Workspace::CommitTrans() {
    if (m_depth == 0) throw DaoError(err::CommitWithoutBegin);
    std::optional<DaoError> failure;
    for (auto& w : m_connections) {
        auto c = w.lock();
        // Connections that committed before a failure are one level lower and are skipped. With
        // m_depth 1, A committed and B busy, a retry commits B alone; a Rollback undoes B alone
        // and A stays committed.
        if (!c || !c->isOpen() || c->depth() < m_depth) continue;
        try {
            c->commit();
        } catch (const DaoError& e) {
            if (!failure) failure = e;
        }
    }
    // A commit refused (the file busy elsewhere) leaves that transaction open for a retry or a
    // Rollback.
    if (failure) throw *failure;
    --m_depth;
}

void Workspace::Rollback() {
    if (m_depth == 0) throw DaoError(err::CommitWithoutBegin);
    for (auto& w : m_connections) {
        auto c = w.lock();
        if (!c || !c->isOpen() || c->depth() < m_depth) continue;
        c->rollback();
    }
    --m_depth;
}

WriteTransaction::WriteTransaction(Workspace& ws) : m_ws(ws) {
    m_ws.BeginTrans();
    m_open = true;
}

// m_open is cleared only after CommitTrans succeeds; if it throws, the caller can retry, and
// otherwise the destructor rolls back.
void WriteTransaction::commit() {
    m_ws.CommitTrans();
    m_open = false;
}

void WriteTransaction::rollback() {
    if (!m_open) return;
    // Cleared first, so that the destructor does not repeat a Rollback that threw.
    m_open = false;
    m_ws.Rollback();
}

WriteTransaction::~WriteTransaction() {
    if (!m_open) return;
    try {
        m_ws.Rollback();
    } catch (...) {
        // Closing the database has ended the transaction already; nothing is left to undo.
    }
}

void Workspace::Close() {
    for (auto& w : m_connections)
        if (auto c = w.lock()) c->close();
    m_connections.clear();
    m_depth = 0;
}

// The depth returns to 0 only when no connection is open any more; while one is, the open levels
// still count.
void Workspace::closedInTransaction() {
    for (auto& w : m_connections) {
        auto c = w.lock();
        if (c && c->isOpen()) return;
    }
    m_depth = 0;
}

// With nullptr this only sweeps out connections that no longer exist.
void Workspace::forget(Connection* conn) {
    std::erase_if(m_connections, [conn](const std::weak_ptr<Connection>& w) {
        auto c = w.lock();
        return !c || c.get() == conn;
    });
}

QString engineVersion() {
    return QString::fromLatin1(sqlite3_libversion());
}

} // namespace kivra::dao

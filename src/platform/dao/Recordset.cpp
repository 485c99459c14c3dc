#include "platform/dao/Recordset.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetFunctions.h"
#include "platform/dao/JetText.h"
#include "platform/dao/RowSource.h"
#include "platform/dao/Schema.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <sqlite3.h>
#include <thread>

namespace kivra::dao {

struct EditBuffer {
    std::vector<Variant> values;
    std::vector<bool> touched;
    bool defaultsLoaded = false;
};

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::checkOpen() const {
    if (m_closed || !m_rows || !m_conn || !m_conn->isOpen()) throw DaoError(err::ObjectClosed);
}

void Recordset::checkUpdatable() const {
    if (m_type == dbOpenSnapshot || !m_rows->updatable) throw DaoError(err::ReadOnly);
}

bool Recordset::Updatable() const {
    checkOpen();
    return m_type != dbOpenSnapshot && m_rows->updatable;
}

bool Recordset::isOpen() const {
    return !m_closed && m_rows && m_conn && m_conn->isOpen();
}

bool Recordset::validSlot(int slot) const {
    return slot >= 0 && m_rows->ensure(slot);
}

int Recordset::nextSlot(int slot) const {
    for (int s = slot + 1; m_rows->ensure(s); ++s)
        if (!m_rows->isDeleted(s)) return s;
    return m_rows->fetched(); // all keys are read once none is left
}

int Recordset::prevSlot(int slot) const {
    for (int s = qMin(slot, m_rows->fetched()) - 1; s >= 0; --s)
        if (!m_rows->isDeleted(s)) return s;
    return -1;
}

void Recordset::moveToStart() {
    m_edit.reset();
    m_editMode = dbEditNone;
    m_rowSlot = -1;
    const int first = nextSlot(-1);
    if (!m_rows->ensure(first)) {
        m_current = -1;
        m_bof = m_eof = true;
    } else {
        m_current = first;
        m_bof = m_eof = false;
    }
}

void Recordset::setCurrent(int slot) {
    cancelEdit();
    m_current = slot;
    m_bof = m_eof = false;
}

void Recordset::cancelEdit() {
    m_edit.reset();
    m_editMode = dbEditNone;
}

bool Recordset::isBOF() const {
    checkOpen();
    return m_bof;
}

bool Recordset::isEOF() const {
    checkOpen();
    return m_eof;
}

void Recordset::MoveFirst() {
    checkOpen();
    const int s = nextSlot(-1);
    if (!m_rows->ensure(s)) throw DaoError(err::NoCurrentRecord);
    setCurrent(s);
}

void Recordset::MoveLast() {
    checkOpen();
    const int s = prevSlot(m_rows->size());
    if (s < 0) throw DaoError(err::NoCurrentRecord);
    setCurrent(s);
}

void Recordset::MoveNext() {
    checkOpen();
    if (m_eof) throw DaoError(err::NoCurrentRecord);
    const int s = nextSlot(m_current);
    if (!m_rows->ensure(s)) {
        cancelEdit();
        m_current = m_rows->size();
        m_eof = true;
        m_bof = m_rows->liveCount() == 0;
    } else {
        setCurrent(s);
    }
}

void Recordset::MovePrevious() {
    checkOpen();
    if (m_bof) throw DaoError(err::NoCurrentRecord);
    const int s = prevSlot(m_current);
    if (s < 0) {
        cancelEdit();
        m_current = -1;
        m_bof = true;
        m_eof = !m_rows->ensure(nextSlot(-1));
    } else {
        setCurrent(s);
    }
}

void Recordset::Move(int rows) {
    checkOpen();
    if (!validSlot(m_current)) throw DaoError(err::NoCurrentRecord);
    if (rows == 0) {
        cancelEdit();
        m_rowSlot = -1; // read the row again
        return;
    }
    int s = m_current;
    for (int k = 0; k < std::abs(rows); ++k) {
        s = rows > 0 ? nextSlot(s) : prevSlot(s);
        if (s < 0 || !m_rows->ensure(s)) break;
    }
    if (s >= 0 && !m_rows->ensure(s)) {
        cancelEdit();
        m_current = m_rows->size();
        m_eof = true;
        m_bof = false;
    } else if (s < 0) {
        cancelEdit();
        m_current = -1;
        m_bof = true;
        m_eof = false;
    } else {
        setCurrent(s);
    }
}

void Recordset::Move(int rows, dao::Bookmark start) {
    setBookmark(start);
    Move(rows);
}

int Recordset::RecordCount() const {
    checkOpen();
    return m_rows->liveCount();
}

int Recordset::AbsolutePosition() const {
    checkOpen();
    if (!validSlot(m_current) || m_rows->isDeleted(m_current)) return -1;
    if (m_rows->deletedCount == 0) return m_current;
    int pos = 0;
    for (int s = 0; s < m_current; ++s)
        if (!m_rows->isDeleted(s)) ++pos;
    return pos;
}

void Recordset::setAbsolutePosition(int position) {
    checkOpen();
    // Without deleted rows a position is a slot, and only the keys up to it need to be read.
    const bool direct = m_rows->deletedCount == 0;
    if (position < 0 || (direct ? !m_rows->ensure(position) : position >= m_rows->liveCount()))
        throw DaoError(err::InvalidArgument);
    int slot = position;
    if (!direct) {
        slot = -1;
        for (int k = 0; k <= position; ++k)
            slot = nextSlot(slot);
    }
    setCurrent(slot);
}

dao::Bookmark Recordset::Bookmark() const {
    checkOpen();
    if (!validSlot(m_current)) throw DaoError(err::NoCurrentRecord);
    return m_current;
}

void Recordset::setBookmark(dao::Bookmark bookmark) {
    checkOpen();
    if (!validSlot(bookmark)) throw DaoError(err::InvalidBookmark);
    setCurrent(bookmark);
}

dao::Bookmark Recordset::LastModified() const {
    checkOpen();
    if (!validSlot(m_lastModified)) throw DaoError(err::NoCurrentRecord);
    return m_lastModified;
}

RecordsetPtr Recordset::Clone() {
    checkOpen();
    RecordsetPtr c(new Recordset);
    c->m_conn = m_conn;
    c->m_rows = m_rows;
    c->m_request = m_request;
    c->m_source = m_source;
    c->m_type = m_type;
    c->m_options = m_options;
    c->m_index = m_index;
    c->m_indexFields = m_indexFields;
    // A clone has no current row until it is moved.
    c->m_current = -1;
    c->m_bof = c->m_eof = !m_rows->ensure(c->nextSlot(-1));
    return c;
}

bool Recordset::positionKnown(int position) const {
    checkOpen();
    const RowSource& rs = *m_rows;
    // Rows are deleted only once every key is read, so a position is a slot wherever keys pend.
    return position < rs.fetched() || !rs.keyset || (!rs.pendingKeys && !rs.keysLost);
}

bool Recordset::readKeys(int position, const std::function<bool()>& stopped) {
    RowSource& rs = *m_rows;
    // Each key is one step of the key statement, which over rows that lie far apart may pass
    // many rows of the table itself: the caller is asked after every one.
    while (!positionKnown(position)) {
        if (!rs.ensure(rs.fetched())) return true;
        if (stopped && stopped()) return false;
    }
    return true;
}

bool Recordset::findFirstInSteps(const QString& criteria, const std::function<bool()>& stopped) {
    checkOpen();
    RowSource& rs = *m_rows;
    if (positionKnown(INT_MAX)) {
        FindFirst(criteria);
        return true;
    }
    m_noMatch = true;
    // The keys of the rows that meet the criteria, asked of the recordset's own rows (the
    // statement without its order): the engine answers at once through the table's indexes,
    // where walking the keys in the list's order would read every key of a row not among them.
    std::vector<qint64> among;
    bool asked = false;
    if (!rs.unorderedFrom.isEmpty()) {
        const QString q = Schema::quoteName(rs.qualifier);
        const QString sql =
            QStringLiteral("SELECT \"_kivra_key\" FROM (SELECT %1.rowid AS \"_kivra_key\" FROM%2) WHERE "
                           "\"_kivra_key\" IN (SELECT %1.rowid FROM %3 WHERE (%4))")
                .arg(q, rs.unorderedFrom, rs.fromClause, m_conn->translate(criteria));
        try {
            auto s = m_conn->prepare(sql, rs.countMode, criteria);
            s->bindAll(rs.countParams);
            StmtUse use(*s);
            while (s->step())
                among.push_back(sqlite3_column_int64(s->get(), 0));
            asked = true;
        } catch (const DaoError& e) {
            // A criteria naming a computed field of the list: the keys are read, then searched.
            if (e.number() == err::Cancelled || e.number() == err::TimedOut) throw;
            among.clear();
        }
    }
    if (!asked) {
        if (!readKeys(INT_MAX, stopped)) return false;
        FindFirst(criteria);
        return true;
    }
    if (among.empty()) return true;
    std::sort(among.begin(), among.end());
    for (int slot = 0;; ++slot) {
        const bool reads = !positionKnown(slot);
        if (reads && !rs.ensure(rs.fetched())) return true;
        if (slot >= rs.fetched()) return true;
        if (!rs.isDeleted(slot) &&
            std::binary_search(among.begin(), among.end(), rs.keys[static_cast<size_t>(slot)])) {
            setCurrent(slot);
            m_noMatch = false;
            return true;
        }
        if (reads && stopped && stopped()) return false;
    }
}

// ---- finding ----

void Recordset::FindFirst(const QString& criteria) {
    find(criteria, true, -1);
}
void Recordset::FindLast(const QString& criteria) {
    find(criteria, false, INT_MAX);
}
void Recordset::FindNext(const QString& criteria) {
    checkOpen();
    find(criteria, true, m_bof ? -1 : m_current);
}
void Recordset::FindPrevious(const QString& criteria) {
    checkOpen();
    find(criteria, false, m_eof ? INT_MAX : m_current);
}

void Recordset::find(const QString& criteria, bool forward, int from) {
    checkOpen();
    const QString crit = m_conn->translate(criteria);
    // The rows in the order of the search, from the row after (before) from.
    auto slotsInOrder = [&] {
        const int n = m_rows->size();
        std::vector<int> order;
        if (forward) {
            for (int s = nextSlot(from); s < n; s = nextSlot(s))
                order.push_back(s);
        } else {
            for (int s = prevSlot(qMin(from, n)); s >= 0; s = prevSlot(s))
                order.push_back(s);
        }
        return order;
    };
    m_noMatch = true;
    int found = -1;
    const bool done =
        m_rows->keyset && findWithEngine(crit, criteria, forward, from, nullptr, nullptr, found);
    if (!done) {
        std::vector<int> order = slotsInOrder();
        matchesPerRow(crit, order, found);
    }
    if (found >= 0) {
        setCurrent(found);
        m_noMatch = false;
    }
}

// The rows of the order one statement tests at a time, before the whole table is asked.
constexpr int kFindBatch = 16;

// The statements findLike keeps for the next key, for the rows and the field they were made for.
struct KeptSearch {
    std::weak_ptr<RowSource> rows;
    QString field;
    bool derived = false; // the field is one of the select list, not of the table
    bool ready = false;
    std::unique_ptr<Stmt> all, one;
};

// A search over a keyset's rows answered by the engine: one query for the keys that match crit
// (SQLite text), then the first of them in the recordset's order; forward, the first rows of the
// order are tested one by one by key before. With bind, crit names values the statements take
// from it; with kept, the statements are taken from there, or made and left there for the next
// search. False when no query could be made of crit.
bool Recordset::findWithEngine(const QString& crit, const QString& jetText, bool forward, int from,
                               const std::function<void(sqlite3_stmt*)>* bind, KeptSearch* kept, int& found) {
    std::unique_ptr<Stmt> ownAll, ownOne;
    Stmt* s = nullptr;
    Stmt* one = nullptr;
    if (kept && kept->ready) {
        s = kept->all.get();
        one = kept->one.get();
    } else {
        const QString q = Schema::quoteName(m_rows->qualifier);
        QString batchParams;
        for (int k = 1; k <= kFindBatch; ++k)
            batchParams += (k > 1 ? QStringLiteral(", ?") : QStringLiteral("?")) + QString::number(k);
        QString oneRow;
        bool derived = kept && kept->derived;
        if (!derived) {
            const QString sql =
                QStringLiteral("SELECT %1.rowid FROM %2 WHERE (%3)").arg(q, m_rows->fromClause, crit);
            // The same test for a few rows, by their keys.
            oneRow = QStringLiteral("SELECT %2.rowid FROM %1 WHERE %2.rowid IN (%4) AND (%3)")
                         .arg(m_rows->fromClause, q, crit, batchParams);
            try {
                ownAll = m_conn->prepare(sql, Connection::Mode::QueryOnly, jetText);
            } catch (const DaoError& e) {
                // The criteria may name a computed field of the recordset.
                if (e.number() != err::UnknownField) throw;
                derived = true;
                if (kept) kept->derived = true;
            }
        }
        if (!ownAll && derived && !m_rows->selectList.isEmpty()) {
            // A computed field: the statement's own select list as a derived table named like
            // the table, so one query still answers (qualified names resolve through the name).
            const QString sql =
                QStringLiteral("SELECT %1 FROM (SELECT %2.rowid AS \"_kivra_key\", %3 FROM %4) AS %2 "
                               "WHERE (%5)")
                    .arg(QStringLiteral("%1.\"_kivra_key\"").arg(q), q, m_rows->selectList,
                         m_rows->fromClause, crit);
            oneRow = QStringLiteral("SELECT %1.\"_kivra_key\" FROM (SELECT %1.rowid AS \"_kivra_key\", %2 "
                                    "FROM %3) AS %1 WHERE %1.\"_kivra_key\" IN (%5) AND (%4)")
                         .arg(q, m_rows->selectList, m_rows->fromClause, crit, batchParams);
            try {
                ownAll = m_conn->prepare(sql, Connection::Mode::QueryOnly, jetText);
            } catch (const DaoError& e) {
                if (e.number() != err::UnknownField) throw;
            }
        }
        if (!ownAll) return false;
        if (forward) {
            try {
                ownOne = m_conn->prepare(oneRow, Connection::Mode::QueryOnly, jetText);
            } catch (const DaoError&) {
                // The query over all rows answers alone.
            }
        }
        s = ownAll.get();
        one = ownOne.get();
        if (kept) {
            kept->all = std::move(ownAll);
            kept->one = std::move(ownOne);
            kept->ready = true;
        }
    }
    if (bind) (*bind)(s->get());
    StmtUse usingAll(*s);
    if (forward) {
        // The record searched for often stands among the first rows of the order: those are
        // tested a few at a time by their keys, before the whole table is asked.
        if (one && sqlite3_bind_parameter_count(one->get()) >= kFindBatch) {
            constexpr int kOneByOne = 256;
            // One read of the file for all of them: a row of the table held open keeps it.
            Stmt& hold =
                m_conn->cached(QStringLiteral("SELECT 1 FROM %1").arg(Schema::quoteName(m_rows->baseTable)));
            StmtUse holding(hold);
            hold.step();
            sqlite3_stmt* st = one->get();
            int slot = nextSlot(from);
            int tested = 0;
            std::vector<int> batch;
            batch.reserve(kFindBatch);
            while (tested < kOneByOne && m_rows->ensure(slot)) {
                batch.clear();
                for (; int(batch.size()) < kFindBatch && tested < kOneByOne && m_rows->ensure(slot);
                     ++tested, slot = nextSlot(slot))
                    batch.push_back(slot);
                // The keys left over stay Null and match nothing.
                StmtUse use(*one); // clears the bindings after each batch
                if (bind) (*bind)(st);
                for (size_t k = 0; k < batch.size(); ++k)
                    sqlite3_bind_int64(st, int(k) + 1, m_rows->keys[batch[k]]);
                int first = -1;
                while (one->step()) {
                    const qint64 key = sqlite3_column_int64(st, 0);
                    for (size_t k = 0; k < batch.size() && (first < 0 || int(k) < first); ++k)
                        if (m_rows->keys[batch[k]] == key) first = int(k);
                }
                if (first >= 0) {
                    found = batch[first];
                    return true;
                }
            }
            if (!m_rows->ensure(slot)) return true;
        }
    }
    std::vector<qint64> matching;
    sqlite3_stmt* st = s->get();
    while (s->step())
        matching.push_back(sqlite3_column_int64(st, 0));
    // Walked in the recordset's order only while a matching key is left to meet.
    if (!matching.empty()) {
        const KeySet keys(matching);
        // Forward, keys are read only as far as the first match.
        if (forward) {
            for (int slot = nextSlot(from); m_rows->ensure(slot); slot = nextSlot(slot))
                if (keys.contains(m_rows->keys[slot])) {
                    found = slot;
                    break;
                }
        } else {
            const int n = m_rows->size();
            for (int slot = prevSlot(qMin(from, n)); slot >= 0; slot = prevSlot(slot))
                if (keys.contains(m_rows->keys[slot])) {
                    found = slot;
                    break;
                }
        }
    }
    return true;
}

bool Recordset::findLike(const QString& field, const QString& pattern) {
    checkOpen();
    // A qualified or bracketed name goes the way of the criteria text.
    if (!m_rows->keyset || field.isEmpty() || field.contains(QLatin1Char('.')) ||
        field.contains(QLatin1Char(']')) || field.contains(QLatin1Char('"')))
        return false;
    const QString crit = Schema::quoteName(field) + QStringLiteral(" LIKE :kivra_pattern");
    const QByteArray p = pattern.toUtf8();
    const std::function<void(sqlite3_stmt*)> bind = [&p](sqlite3_stmt* st) {
        const int i = sqlite3_bind_parameter_index(st, ":kivra_pattern");
        if (i > 0) sqlite3_bind_text(st, i, p.constData(), int(p.size()), SQLITE_STATIC);
    };
    if (!m_kept || m_kept->rows.lock() != m_rows || m_kept->field.compare(field, Qt::CaseInsensitive) != 0) {
        m_kept = std::make_unique<KeptSearch>();
        m_kept->rows = m_rows;
        m_kept->field = field;
    }
    int found = -1;
    try {
        if (!findWithEngine(crit, crit, true, -1, &bind, m_kept.get(), found)) return false;
    } catch (const DaoError& e) {
        m_kept.reset();
        if (e.number() != err::UnknownField) throw;
        return false;
    }
    m_noMatch = found < 0;
    if (found >= 0) setCurrent(found);
    return true;
}

bool Recordset::seekPrefix(const QString& field, const QString& prefix) {
    checkOpen();
    RowSource& rs = *m_rows;
    // Keys added, rows deleted or changed since the order was taken break the order's promise.
    if (!rs.keyset || rs.orderLead.isEmpty() || !rs.orderLeadAscending || rs.keysAppended ||
        rs.deletedCount > 0 || m_conn->serial() != rs.openSerial)
        return false;
    if (field.compare(rs.orderLead, Qt::CaseInsensitive) != 0) return false;
    for (const char32_t c : prefix.toUcs4())
        if (!text::sortsLikeItsFold(c)) return false;
    sqlite3* db = m_conn->handle();
    if (rs.orderLeadGerman < 0) {
        const char* collation = nullptr;
        const int rc = sqlite3_table_column_metadata(db, nullptr, rs.baseTable.toUtf8().constData(),
                                                     rs.orderLead.toUtf8().constData(), nullptr, &collation,
                                                     nullptr, nullptr, nullptr);
        rs.orderLeadGerman = rc == SQLITE_OK && collation && qstricmp(collation, "GERMAN") == 0 ? 1 : 0;
    }
    if (rs.orderLeadGerman != 1) return false;

    const int n = rs.size();
    // One read of the file for every probe: a row of the table held open keeps it.
    Stmt& hold = m_conn->cached(QStringLiteral("SELECT 1 FROM %1").arg(Schema::quoteName(rs.baseTable)));
    StmtUse holding(hold);
    hold.step();
    // A change by another connection since the keys were read: the order may be stale.
    if (dataVersion(db) != rs.openDataVersion) return false;
    Stmt& s = m_conn->cached(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                 .arg(Schema::quoteName(rs.orderLead), Schema::quoteName(rs.baseTable)));
    const QByteArray p = prefix.toUtf8();
    const auto* pp = reinterpret_cast<const unsigned char*>(p.constData());
    std::u32string folded;
    text::decodeUtf8(pp, p.size(), folded);
    for (char32_t& c : folded)
        c = text::foldChar(c);
    // Reads the column of a slot's row and hands its text to use (nullptr for Null); false when
    // the row is gone or holds something other than text.
    auto withValue = [&](int slot, auto&& use) {
        StmtUse used(s);
        sqlite3_stmt* st = s.get();
        sqlite3_bind_int64(st, 1, rs.keys[slot]);
        if (!s.step()) return false;
        const int type = sqlite3_column_type(st, 0);
        if (type == SQLITE_NULL) {
            use(nullptr, 0);
            return true;
        }
        if (type != SQLITE_TEXT) return false;
        use(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0));
        return true;
    };
    // The first slot at or after the prefix; Null sorts first.
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        int cmp = 0;
        if (!withValue(mid, [&](const unsigned char* t, int len) {
                cmp = t ? text::compareGermanUtf8(t, len, pp, p.size()) : -1;
            }))
            return false;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The texts that begin with the prefix's letters stand together from there; a few of them
    // may differ in an accent or a sharp s and not match.
    constexpr int kSteps = 4096;
    int found = -1;
    for (int slot = lo, steps = 0; slot < n; ++slot, ++steps) {
        if (steps == kSteps) return false;
        bool stop = false, null = false;
        if (!withValue(slot,
                       [&](const unsigned char* t, int len) {
                           if (!t)
                               null = true;
                           else if (!text::primaryStartsWith(t, len, pp, p.size()))
                               stop = true;
                           else if (text::startsWithFolded(t, len, folded))
                               found = slot;
                       }) ||
            null)
            return false;
        if (stop || found >= 0) break;
    }
    m_noMatch = found < 0;
    if (found >= 0) setCurrent(found);
    return true;
}

bool Recordset::matchesPerRow(const QString& crit, std::vector<int>& order, int& found) {
    // The row's values as a derived table named like the table they come from, so that
    // qualified names in the criteria resolve.
    QString alias;
    for (const auto& f : m_rows->fields) {
        if (f->sourceTable.isEmpty()) continue;
        if (alias.isEmpty())
            alias = f->sourceTable;
        else if (alias.compare(f->sourceTable, Qt::CaseInsensitive) != 0)
            alias = QStringLiteral("row");
    }
    if (alias.isEmpty()) alias = QStringLiteral("row");
    QStringList cols;
    for (int i = 0; i < static_cast<int>(m_rows->fields.size()); ++i)
        cols << QStringLiteral("?%1 AS %2").arg(i + 1).arg(Schema::quoteName(m_rows->fields[i]->name));
    const QString sql = QStringLiteral("SELECT (%1) FROM (SELECT %2) AS %3")
                            .arg(crit, cols.join(QLatin1String(", ")), Schema::quoteName(alias));
    auto s = m_conn->prepare(sql, Connection::Mode::QueryOnly, crit);
    std::vector<Variant> row;
    for (int slot : order) {
        if (!m_rows->load(slot, row)) continue;
        for (int i = 0; i < static_cast<int>(row.size()); ++i)
            s->bind(i + 1, row[i]);
        StmtUse use(*s);
        if (s->step()) {
            sqlite3_stmt* st = s->get();
            if (sqlite3_column_type(st, 0) != SQLITE_NULL && sqlite3_column_double(st, 0) != 0) {
                found = slot;
                return true;
            }
        }
    }
    return false;
}

// ---- Seek on a table recordset ----

void Recordset::setIndex(const QString& name) {
    checkOpen();
    if (m_type != dbOpenTable) throw DaoError(err::NotSupported);
    QString stored;
    QStringList fields;
    if (!name.isEmpty()) {
        const TableDef def = Schema::readTable(m_conn, m_request->table);
        for (const dao::Index& idx : def.Indexes()) {
            if (idx.Name().compare(name, Qt::CaseInsensitive) == 0) {
                stored = idx.Name();
                fields = idx.fieldNames();
            }
        }
        if (stored.isEmpty()) throw DaoError::withArg(err::NotAnIndex, name);
    }
    auto req = std::make_shared<OpenRequest>(*m_request);
    req->index = stored;
    m_rows = openRowSource(m_conn, *req);
    m_request = req;
    m_index = stored;
    m_indexFields = fields;
    moveToStart();
}

void Recordset::Seek(const QString& op, const Params& keys) {
    checkOpen();
    if (m_type != dbOpenTable) throw DaoError(err::NotSupported);
    if (m_index.isEmpty()) throw DaoError(err::NoIndex);
    static const QStringList ops = {"=", ">=", ">", "<=", "<"};
    const QString o = op.trimmed();
    if (!ops.contains(o)) throw DaoError(err::InvalidArgument);
    const int n = qMin<int>(keys.size(), m_indexFields.size());
    if (n == 0) throw DaoError(err::InvalidArgument);
    QStringList cols, marks, eq;
    const bool descending = o.startsWith(QLatin1Char('<'));
    QStringList order;
    for (int i = 0; i < n; ++i) {
        const QString c = Schema::quoteName(m_indexFields[i]);
        cols << c;
        marks << QStringLiteral("?%1").arg(i + 1);
        eq << QStringLiteral("%1 = ?%2").arg(c).arg(i + 1);
        order << c + (descending ? QLatin1String(" DESC") : QLatin1String(" ASC"));
    }
    QString where;
    if (o == QLatin1String("="))
        where = eq.join(QLatin1String(" AND "));
    else if (n == 1)
        where = QStringLiteral("%1 %2 ?1").arg(cols[0], o);
    else
        where = QStringLiteral("(%1) %2 (%3)")
                    .arg(cols.join(QLatin1String(", ")), o, marks.join(QLatin1String(", ")));
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3, rowid%4 LIMIT 1")
                            .arg(Schema::quoteName(m_rows->baseTable), where, order.join(QLatin1String(", ")),
                                 descending ? QStringLiteral(" DESC") : QString());
    Stmt& s = m_conn->cached(sql);
    StmtUse use(s);
    for (int i = 0; i < n; ++i)
        s.bind(i + 1, keys.at(i));
    m_noMatch = true;
    if (s.step()) {
        const qint64 key = sqlite3_column_int64(s.get(), 0);
        int slot = m_rows->slotOf(key);
        if (slot < 0) slot = m_rows->appendKey(key); // a row stored since the table was opened
        setCurrent(slot);
        m_noMatch = false;
    }
}

// ---- editing ----

void Recordset::Edit() {
    checkOpen();
    checkUpdatable();
    if (!validSlot(m_current)) throw DaoError(err::NoCurrentRecord);
    m_conn->probeWriteLock();
    const std::vector<Variant>& row = currentRow();
    auto e = std::make_unique<EditBuffer>();
    e->values = row;
    e->touched.assign(row.size(), false);
    m_edit = std::move(e);
    m_editMode = dbEditInProgress;
}

void Recordset::AddNew() {
    checkOpen();
    checkUpdatable();
    m_conn->probeWriteLock();
    auto e = std::make_unique<EditBuffer>();
    e->values.assign(m_rows->fields.size(), Variant::null());
    e->touched.assign(m_rows->fields.size(), false);
    m_edit = std::move(e);
    m_editMode = dbEditAdd;
}

void Recordset::CancelUpdate() {
    checkOpen();
    if (m_editMode == dbEditNone) throw DaoError(err::UpdateWithoutEdit);
    cancelEdit();
}

void Recordset::Update() {
    checkOpen();
    if (m_editMode == dbEditNone || !m_edit) throw DaoError(err::UpdateWithoutEdit);
    m_conn->completePending();
    RowSource& rs = *m_rows;
    std::vector<int> touched;
    // The statement for this set of fields: kind letter, then one byte per field.
    std::string key(1, m_editMode == dbEditAdd ? 'I' : 'U');
    key.reserve(rs.fields.size() + 1);
    for (int i = 0; i < static_cast<int>(rs.fields.size()); ++i) {
        if (!m_edit->touched[i]) continue;
        const FieldInfo& f = *rs.fields[i];
        const Variant& v = m_edit->values[i];
        if (Schema::isTextType(f.type) && !f.allowZeroLength && v.isString() && v.text().isEmpty())
            throw DaoError::withArg(err::ZeroLength, f.name);
        touched.push_back(i);
        key.resize(i + 2, '-');
        key[i + 1] = '+';
    }
    if (m_editMode == dbEditAdd) {
        auto it = rs.writeStmts.find(key);
        if (it == rs.writeStmts.end()) {
            QStringList cols, marks;
            for (int i : touched) {
                cols << Schema::quoteName(rs.baseColumn[i]);
                marks << QStringLiteral("?");
            }
            const QString sql =
                touched.empty()
                    ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Schema::quoteName(rs.baseTable))
                    : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(Schema::quoteName(rs.baseTable), cols.join(QLatin1String(", ")),
                               marks.join(QLatin1String(", ")));
            it = rs.writeStmts.emplace(key, m_conn->prepare(sql)).first;
        }
        // A recordset whose keys can no longer be read (they changed when its key statement
        // started again) cannot place the new row: it refuses before the row is stored, not
        // after, when the user told of the failure would add it a second time.
        rs.completeKeys();
        Stmt& s = *it->second;
        StmtUse use(s);
        for (int k = 0; k < static_cast<int>(touched.size()); ++k)
            s.bind(k + 1, m_edit->values[touched[k]]);
        s.step();
        const int slot = rs.appendKey(sqlite3_last_insert_rowid(m_conn->handle()));
        m_lastModified = slot;
        if (m_eof) m_current = rs.size(); // still after the last row
    } else {
        if (!validSlot(m_current)) throw DaoError(err::NoCurrentRecord);
        if (!touched.empty()) {
            auto it = rs.writeStmts.find(key);
            if (it == rs.writeStmts.end()) {
                QStringList sets;
                for (int k = 0; k < static_cast<int>(touched.size()); ++k)
                    sets << QStringLiteral("%1 = ?%2")
                                .arg(Schema::quoteName(rs.baseColumn[touched[k]]))
                                .arg(k + 1);
                const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                        .arg(Schema::quoteName(rs.baseTable), sets.join(QLatin1String(", ")))
                                        .arg(touched.size() + 1);
                it = rs.writeStmts.emplace(key, m_conn->prepare(sql)).first;
            }
            Stmt& s = *it->second;
            StmtUse use(s);
            for (int k = 0; k < static_cast<int>(touched.size()); ++k)
                s.bind(k + 1, m_edit->values[touched[k]]);
            sqlite3_bind_int64(s.get(), static_cast<int>(touched.size()) + 1, rs.keys[m_current]);
            s.step();
            if (sqlite3_changes(m_conn->handle()) == 0) throw DaoError(err::RecordDeleted);
        }
        m_lastModified = m_current;
    }
    m_conn->touch();
    cancelEdit();
}

void Recordset::Delete() {
    checkOpen();
    checkUpdatable();
    if (!validSlot(m_current)) throw DaoError(err::NoCurrentRecord);
    if (m_rows->isDeleted(m_current)) throw DaoError(err::RecordDeleted);
    cancelEdit();
    m_conn->completePending();
    RowSource& rs = *m_rows;
    auto it = rs.writeStmts.find("D");
    if (it == rs.writeStmts.end())
        it = rs.writeStmts
                 .emplace("D", m_conn->prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1")
                                                   .arg(Schema::quoteName(rs.baseTable))))
                 .first;
    Stmt& s = *it->second;
    StmtUse use(s);
    sqlite3_bind_int64(s.get(), 1, rs.keys[m_current]);
    s.step();
    rs.markDeleted(m_current);
    m_conn->touch();
}

void Recordset::Requery() {
    checkOpen();
    cancelEdit();
    m_rows = openRowSource(m_conn, *m_request);
    m_lastModified = -1;
    moveToStart();
}

void Recordset::Close() {
    m_closed = true;
    m_kept.reset();
    m_edit.reset();
    m_editMode = dbEditNone;
    m_rows.reset();
    m_row.clear();
}

// ---- fields ----

int Recordset::FieldCount() const {
    checkOpen();
    return static_cast<int>(m_rows->fields.size());
}

int Recordset::fieldIndex(const QString& name) const {
    checkOpen();
    const auto it = m_rows->byExactName.constFind(name);
    if (it != m_rows->byExactName.constEnd()) return it.value();
    return m_rows->byName.value(name.toUpper(), -1);
}

Field Recordset::Fields(int index) {
    checkOpen();
    if (index < 0 || index >= FieldCount()) throw DaoError(err::NotInCollection);
    return Field(m_rows->fields[index], shared_from_this(), index);
}

Field Recordset::Fields(const QString& name) {
    const int i = fieldIndex(name);
    if (i < 0) throw DaoError(err::NotInCollection);
    return Field(m_rows->fields[i], shared_from_this(), i);
}

QStringList Recordset::fieldNames() const {
    checkOpen();
    QStringList names;
    for (const auto& f : m_rows->fields)
        names << f->name;
    return names;
}

Variant Recordset::value(const QString& name) {
    const int i = fieldIndex(name);
    if (i < 0) throw DaoError(err::NotInCollection);
    return fieldValue(i);
}

std::vector<std::optional<Variant>> Recordset::valuesAt(const QList<dao::Bookmark>& bookmarks,
                                                        const QString& field,
                                                        const std::function<bool()>& step) {
    const int index = fieldIndex(field);
    if (index < 0) throw DaoError(err::NotInCollection);
    std::vector<std::optional<Variant>> values(static_cast<size_t>(bookmarks.size()));
    RowSource& rows = *m_rows;
    const QString column = rows.keyset && index < static_cast<int>(rows.baseColumn.size())
                               ? rows.baseColumn[static_cast<size_t>(index)]
                               : QString();
    if (column.isEmpty() || rows.fields[static_cast<size_t>(index)]->type < 0) {
        // Copied rows, or a field the select list computes: row by row through a clone, so that
        // this recordset's current row stays.
        const RecordsetPtr reader = Clone();
        for (qsizetype i = 0; i < bookmarks.size(); ++i) {
            if (step && step()) return {};
            try {
                reader->setBookmark(bookmarks[i]);
                values[static_cast<size_t>(i)] = reader->fieldValue(index);
            } catch (const DaoError&) {
            }
        }
        return values;
    }
    // The rows by their keys in the table, each with its place among the bookmarks.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(static_cast<size_t>(bookmarks.size()));
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        if (step && step()) return {};
        const int slot = bookmarks[i];
        if (validSlot(slot) && !rows.isDeleted(slot))
            order.emplace_back(rows.keys[static_cast<size_t>(slot)], i);
    }
    // The sort of a million keys runs beside the caller, whose step keeps turning meanwhile.
    {
        std::atomic<bool> sorted{false};
        std::thread sorter([&order, &sorted] {
            std::sort(order.begin(), order.end());
            sorted.store(true);
        });
        bool stopped = false;
        while (!sorted.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (step && !stopped) stopped = step();
        }
        sorter.join();
        if (stopped) return {};
    }
    const std::unique_ptr<Stmt> read =
        m_conn->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(Schema::quoteName(column), Schema::quoteName(rows.baseTable)));
    const int type = rows.fields[static_cast<size_t>(index)]->type;
    for (const auto& [key, at] : order) {
        if (step && step()) return {};
        StmtUse use(*read);
        sqlite3_bind_int64(read->get(), 1, key);
        if (read->step()) values[static_cast<size_t>(at)] = columnValue(read->get(), 0, type);
    }
    return values;
}

void Recordset::setValue(const QString& name, const Variant& value) {
    const int i = fieldIndex(name);
    if (i < 0) throw DaoError(err::NotInCollection);
    setFieldValue(i, value);
}

const std::vector<Variant>& Recordset::currentRow() {
    if (!validSlot(m_current)) throw DaoError(err::NoCurrentRecord);
    if (m_rows->isDeleted(m_current)) throw DaoError(err::RecordDeleted);
    if (m_rowSlot != m_current || m_rowSerial != m_conn->serial()) {
        m_rowMissing = !m_rows->load(m_current, m_row);
        m_rowSlot = m_current;
        m_rowSerial = m_conn->serial();
    }
    if (m_rowMissing) throw DaoError(err::RecordDeleted);
    return m_row;
}

Variant Recordset::fieldValue(int index) {
    checkOpen();
    RowSource& rs = *m_rows;
    if (index < 0 || index >= static_cast<int>(rs.fields.size())) throw DaoError(err::NotInCollection);
    if (m_edit) {
        if (m_edit->touched[index] || m_editMode == dbEditInProgress) return m_edit->values[index];
        // A new row shows the defaults of its table until a value is set.
        if (!m_edit->defaultsLoaded) {
            m_edit->defaultsLoaded = true;
            if (!rs.defaultsStmt) {
                QStringList exprs;
                rs.defaultFields.clear();
                for (int i = 0; i < static_cast<int>(rs.fields.size()); ++i) {
                    if (rs.baseColumn[i].isEmpty() || rs.fields[i]->defaultValue.isEmpty()) continue;
                    exprs << QLatin1Char('(') + rs.fields[i]->defaultValue + QLatin1Char(')');
                    rs.defaultFields.push_back(i);
                }
                if (!exprs.isEmpty())
                    rs.defaultsStmt =
                        m_conn->prepare(QStringLiteral("SELECT ") + exprs.join(QLatin1String(", ")));
            }
            if (rs.defaultsStmt) {
                StmtUse use(*rs.defaultsStmt);
                if (rs.defaultsStmt->step()) {
                    for (int k = 0; k < static_cast<int>(rs.defaultFields.size()); ++k) {
                        const int i = rs.defaultFields[k];
                        if (!m_edit->touched[i])
                            m_edit->values[i] = columnValue(rs.defaultsStmt->get(), k, rs.fields[i]->type);
                    }
                }
            }
        }
        return m_edit->values[index];
    }
    return currentRow()[index];
}

void Recordset::setFieldValue(int index, const Variant& value) {
    checkOpen();
    RowSource& rs = *m_rows;
    if (index < 0 || index >= static_cast<int>(rs.fields.size())) throw DaoError(err::NotInCollection);
    if (!m_edit) throw DaoError(err::UpdateWithoutEdit);
    if (!rs.keyset || rs.baseColumn[index].isEmpty()) throw DaoError(err::FieldNotUpdatable);
    m_edit->values[index] = coerceForField(*rs.fields[index], value);
    m_edit->touched[index] = true;
}

void closeQuietly(const RecordsetPtr& rs) noexcept {
    if (!rs) return;
    try {
        rs->Close();
    } catch (...) {
    }
}

} // namespace kivra::dao

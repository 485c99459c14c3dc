#include "platform/dao/RowSource.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetConvert.h"
#include "platform/dao/JetFunctions.h"
#include "platform/dao/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace kivra::dao {

namespace {

// Keys read at open; a list shows its first rows at once and the rest follow.
constexpr int kFirstKeys = 1000;
// Beyond this many missing keys the rest is read in one go.
constexpr int kStepKeys = 4000;
// The keys read in one idle turn of the event loop, in ms.
constexpr int kIdleKeysMs = 20;

std::function<void(int keys, bool last)>& idleKeyStepWatch() {
    static std::function<void(int, bool)> watch;
    return watch;
}
qint64 idleKeyStepSteps = 0;
bool idleKeyReading = true;
// A screen of rows, and the virtual machine steps the index of the order may take to find it
// under a condition (some thousand rows) before the rows are read another way.
constexpr int kScreenKeys = 100;
constexpr int kScreenBudget = 16000;

// ---- a small look at the top level of a SELECT in SQLite text ----

struct Lex {
    int start = 0;
    int end = 0;
    int depth = 0;
    QString word; // upper case for bare words
    QString name; // unquoted name for words and "quoted" names
    QChar punct;  // single punctuation character
    bool param = false;
};

// The text with every comment replaced by one blank, as the engine reads it. A quote or bracket
// inside a comment opens nothing, and the pieces cut from the text for the key and count
// statements carry no comment that could swallow what is put after them.
QString withoutComments(const QString& s) {
    const int n = s.size();
    QString out;
    out.reserve(n);
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            // A doubled quote stays inside; the scan goes on after it.
            while (j < n && s[j] != close)
                ++j;
            out += s.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : int(end) + 2;
            out += QLatin1Char(' ');
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Tokens of a text without comments (see withoutComments).
std::vector<Lex> lexSql(const QString& s) {
    std::vector<Lex> out;
    int depth = 0;
    const int n = s.size();
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Lex l;
        l.start = i;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            int j = i + 1;
            QString v;
            for (; j < n; ++j) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        v += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                v += s[j];
            }
            i = j + 1;
            if (c != QLatin1Char('\''))
                l.name = v;
            else
                l.punct = c;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j] == QLatin1Char('$')))
                ++j;
            l.name = s.mid(i, j - i);
            l.word = l.name.toUpper();
            i = j;
        } else if (c.isDigit()) {
            int j = i;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('.')))
                ++j;
            i = j;
            l.punct = QLatin1Char('0');
        } else {
            l.punct = c;
            l.param = c == QLatin1Char('?');
            if (c == QLatin1Char(')')) --depth;
            ++i;
        }
        l.end = i;
        l.depth = depth;
        if (c == QLatin1Char('(')) ++depth;
        out.push_back(l);
    }
    return out;
}

struct SimpleSelect {
    QString selectList;
    QString fromClause;
    QString afterFrom; // everything after FROM
    QString tableName;
    QString qualifier;
    // afterFrom without its ORDER BY, for counting the rows; empty when the order cannot be left
    // out (a LIMIT or OFFSET picks rows by it, or it holds parameters) or the rows may differ from
    // one run to the next (the clock, random numbers).
    QString unorderedAfterFrom;
    QString orderClause; // "ORDER BY ..." as it stands, when unorderedAfterFrom is given
    bool hasWhere = false;
};

// Functions whose value changes between two runs of a statement.
bool changesBetweenRuns(const Lex& word, const Lex* next) {
    static const QSet<QString> calls = {"DATE",       "NOW",      "TIME",          "RANDOM",
                                        "RANDOMBLOB", "DATETIME", "JULIANDAY",     "STRFTIME",
                                        "UNIXEPOCH",  "CHANGES",  "TOTAL_CHANGES", "LAST_INSERT_ROWID"};
    static const QSet<QString> keywords = {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"};
    if (word.word.isEmpty()) return false;
    if (keywords.contains(word.word)) return true;
    return next && next->punct == QLatin1Char('(') && calls.contains(word.word);
}

// The text after FROM without the top-level ORDER BY, and that clause (see SimpleSelect).
void splitOrder(const QString& sql, const std::vector<Lex>& t, size_t from, SimpleSelect& out) {
    int orderStart = -1, orderEnd = sql.size();
    for (size_t k = from + 1; k < t.size(); ++k) {
        const Lex& l = t[k];
        if (changesBetweenRuns(l, k + 1 < t.size() ? &t[k + 1] : nullptr)) return;
        if (l.depth != 0) continue;
        if (l.word == QLatin1String("WHERE")) out.hasWhere = true;
        if (l.word == QLatin1String("LIMIT") || l.word == QLatin1String("OFFSET")) return;
        if (l.punct == QLatin1Char(';')) {
            if (orderStart >= 0 && orderEnd == sql.size()) orderEnd = l.start;
            continue;
        }
        if (orderStart < 0 && l.word == QLatin1String("ORDER") && k + 1 < t.size() &&
            t[k + 1].word == QLatin1String("BY")) {
            orderStart = l.start;
            continue;
        }
        if (orderStart >= 0 && orderEnd == sql.size() &&
            (l.param || l.punct == QLatin1Char(':') || l.punct == QLatin1Char('@') ||
             l.punct == QLatin1Char('$')))
            return;
    }
    const int start = t[from].end;
    if (orderStart < 0) {
        out.unorderedAfterFrom = sql.mid(start);
        return;
    }
    out.unorderedAfterFrom = sql.mid(start, orderStart - start) + sql.mid(orderEnd);
    out.orderClause = sql.mid(orderStart, orderEnd - orderStart).trimmed();
}

bool analyzeSimple(const QString& text, SimpleSelect& out) {
    const QString sql = withoutComments(text);
    const std::vector<Lex> t = lexSql(sql);
    if (t.empty() || t[0].word != QLatin1String("SELECT")) return false;
    size_t i = 1;
    if (i < t.size() && t[i].word == QLatin1String("DISTINCT")) return false;
    if (i < t.size() && t[i].word == QLatin1String("ALL")) ++i;
    const size_t listStart = i;
    static const QSet<QString> aggregates = {"COUNT",  "SUM",          "AVG",   "MIN",  "MAX",
                                             "TOTAL",  "GROUP_CONCAT", "FIRST", "LAST", "STDEV",
                                             "STDEVP", "VAR",          "VARP"};
    size_t from = 0;
    for (; i < t.size(); ++i) {
        const Lex& l = t[i];
        if (l.param) return false;
        if (!l.word.isEmpty() && aggregates.contains(l.word) && i + 1 < t.size() &&
            t[i + 1].punct == QLatin1Char('('))
            return false;
        if (l.depth == 0 && l.word == QLatin1String("FROM")) {
            from = i;
            break;
        }
    }
    if (from == 0 || from == listStart) return false;
    size_t fromEnd = from + 1;
    while (fromEnd < t.size()) {
        const Lex& l = t[fromEnd];
        if (l.depth == 0 && (l.word == QLatin1String("WHERE") || l.word == QLatin1String("ORDER") ||
                             l.word == QLatin1String("LIMIT") || l.punct == QLatin1Char(';')))
            break;
        if (l.depth == 0 && (l.word == QLatin1String("GROUP") || l.word == QLatin1String("HAVING") ||
                             l.word == QLatin1String("UNION") || l.word == QLatin1String("INTERSECT") ||
                             l.word == QLatin1String("EXCEPT") || l.word == QLatin1String("WINDOW")))
            return false;
        ++fromEnd;
    }
    for (size_t k = fromEnd; k < t.size(); ++k) {
        const Lex& l = t[k];
        if (l.depth == 0 && (l.word == QLatin1String("GROUP") || l.word == QLatin1String("HAVING") ||
                             l.word == QLatin1String("UNION") || l.word == QLatin1String("INTERSECT") ||
                             l.word == QLatin1String("EXCEPT") || l.word == QLatin1String("WINDOW")))
            return false;
    }
    // FROM name [[AS] alias]
    std::vector<const Lex*> parts;
    for (size_t k = from + 1; k < fromEnd; ++k)
        parts.push_back(&t[k]);
    if (parts.empty() || parts.size() > 3) return false;
    for (const Lex* p : parts)
        if (p->name.isEmpty()) return false;
    out.tableName = parts[0]->name;
    if (parts.size() == 1) {
        out.qualifier = out.tableName;
    } else if (parts.size() == 2) {
        if (parts[1]->word == QLatin1String("AS") || parts[1]->word == QLatin1String("INDEXED")) return false;
        out.qualifier = parts[1]->name;
    } else {
        if (parts[1]->word != QLatin1String("AS")) return false;
        out.qualifier = parts[2]->name;
    }
    out.selectList = sql.mid(t[listStart].start, t[from].start - t[listStart].start).trimmed();
    out.fromClause =
        sql.mid(t[from].end, (fromEnd < t.size() ? t[fromEnd].start : sql.size()) - t[from].end).trimmed();
    out.afterFrom = sql.mid(t[from].end);
    splitOrder(sql, t, from, out);
    return true;
}

// The column an ORDER BY clause leads with, when its first term is a plain column (optionally
// with the table's qualifier), and whether that term ascends; "" otherwise.
QString leadingOrderColumn(const QString& orderClause, const QString& qualifier, bool& ascending) {
    const std::vector<Lex> t = lexSql(orderClause);
    size_t k = 2;
    if (t.size() <= k || t[0].word != QLatin1String("ORDER") || t[1].word != QLatin1String("BY")) return {};
    if (t[k].name.isEmpty()) return {};
    QString column = t[k].name;
    ++k;
    if (k + 1 < t.size() && t[k].punct == QLatin1Char('.')) {
        if (t[k + 1].name.isEmpty() || column.compare(qualifier, Qt::CaseInsensitive) != 0) return {};
        column = t[k + 1].name;
        k += 2;
    }
    ascending = true;
    if (k < t.size() && (t[k].word == QLatin1String("ASC") || t[k].word == QLatin1String("DESC"))) {
        ascending = t[k].word == QLatin1String("ASC");
        ++k;
    }
    if (k < t.size() && t[k].punct != QLatin1Char(',')) return {};
    return column;
}

int inferType(int storage, double value) {
    switch (storage) {
    case SQLITE_INTEGER:
        return (value >= -2147483648.0 && value <= 2147483647.0) ? dbLong : dbDouble;
    case SQLITE_FLOAT:
        return dbDouble;
    case SQLITE_BLOB:
        return dbLongBinary;
    default:
        return dbText;
    }
}

// Field properties of a statement's result columns; duplicate names over several tables become
// "TABLE.COLUMN".
std::vector<std::shared_ptr<FieldInfo>> fieldsOf(Connection& c, sqlite3_stmt* s) {
    std::vector<std::shared_ptr<FieldInfo>> fields;
    const int n = sqlite3_column_count(s);
    QHash<QString, int> counts;
    QHash<QString, std::vector<FieldInfo>> tables;
    for (int i = 0; i < n; ++i) {
        auto f = std::make_shared<FieldInfo>();
        f->name = QString::fromUtf8(sqlite3_column_name(s, i));
        const char* decl = sqlite3_column_decltype(s, i);
        if (decl)
            Schema::typeFromDeclared(QString::fromUtf8(decl), f->type, f->size);
        else
            f->type = -1; // taken from the first value
        f->allowZeroLength = true;
        f->ordinalPosition = i;
        const char* table = sqlite3_column_table_name(s, i);
        const char* origin = sqlite3_column_origin_name(s, i);
        if (table && origin) {
            f->sourceTable = QString::fromUtf8(table);
            f->sourceField = QString::fromUtf8(origin);
            auto known = tables.find(f->sourceTable);
            if (known == tables.end())
                known = tables.insert(f->sourceTable, Schema::tableFields(c, f->sourceTable));
            for (const FieldInfo& tf : known.value()) {
                if (tf.name.compare(f->sourceField, Qt::CaseInsensitive) == 0) {
                    f->allowZeroLength = tf.allowZeroLength;
                    f->required = tf.required;
                    f->defaultValue = tf.defaultValue;
                    break;
                }
            }
        }
        counts[f->name.toUpper()]++;
        fields.push_back(f);
    }
    for (auto& f : fields)
        if (counts.value(f->name.toUpper()) > 1 && !f->sourceTable.isEmpty())
            f->name = f->sourceTable + QLatin1Char('.') + f->sourceField;
    return fields;
}

void indexNames(RowSource& rs) {
    rs.byName.clear();
    rs.byExactName.clear();
    for (int i = static_cast<int>(rs.fields.size()) - 1; i >= 0; --i)
        rs.byExactName.insert(rs.fields[i]->name, i);
    for (int i = 0; i < static_cast<int>(rs.fields.size()); ++i) {
        const QString key = rs.fields[i]->name.toUpper();
        if (!rs.byName.contains(key)) rs.byName.insert(key, i);
    }
}

// Copies the rows of a statement already stepped once (hasRow: that step gave a row); the
// caller holds the statement's reset.
void materialize(RowSource& rs, Stmt& stmt, bool hasRow) {
    sqlite3_stmt* s = stmt.get();
    const int n = static_cast<int>(rs.fields.size());
    for (bool row = hasRow; row; row = stmt.step()) {
        for (int i = 0; i < n; ++i) {
            Cell cell{};
            cell.type = static_cast<quint8>(sqlite3_column_type(s, i));
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.v.i = sqlite3_column_int64(s, i);
                break;
            case SQLITE_FLOAT:
                cell.v.d = sqlite3_column_double(s, i);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void* p = cell.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, i))
                                                         : sqlite3_column_blob(s, i);
                const int len = sqlite3_column_bytes(s, i);
                cell.v.t.off = static_cast<quint32>(rs.pool.size());
                cell.v.t.len = static_cast<quint32>(len);
                rs.pool.append(static_cast<const char*>(p), len);
                break;
            }
            default:
                break;
            }
            if (rs.fields[i]->type < 0 && cell.type != SQLITE_NULL) {
                rs.fields[i]->type =
                    inferType(cell.type, cell.type == SQLITE_INTEGER ? double(cell.v.i) : 0.0);
                rs.fields[i]->size = rs.fields[i]->type == dbText ? 255 : 8;
            }
            rs.cells.push_back(cell);
        }
        ++rs.rowCount;
    }
    for (auto& f : rs.fields)
        if (f->type < 0) {
            f->type = dbText;
            f->size = 255;
        }
}

Connection::Mode modeOf(int options) {
    return (options & dbOnlyQuery) ? Connection::Mode::QueryOnly : Connection::Mode::Normal;
}

// The index a statement walks whole to give its order, "" for any other plan (a search, a
// sort of its own, several tables).
QString orderIndexOf(Connection& conn, const QString& sql) {
    std::unique_ptr<Stmt> plan;
    try {
        plan = conn.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    } catch (const DaoError&) {
        return QString();
    }
    static const QRegularExpression scan(QStringLiteral("^SCAN \\S+ USING (?:COVERING )?INDEX (.+)$"));
    QString index;
    int loops = 0;
    StmtUse use(*plan);
    sqlite3_stmt* s = plan->get();
    while (plan->step()) {
        const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
        if (detail.contains(QLatin1String("ORDER BY"))) return QString();
        if (sqlite3_column_int(s, 1) != 0) continue;
        if (detail.startsWith(QLatin1String("SCAN ")) || detail.startsWith(QLatin1String("SEARCH "))) {
            ++loops;
            const auto m = scan.match(detail);
            if (m.hasMatch()) index = m.captured(1);
        }
    }
    return loops == 1 ? index : QString();
}

// The keys in the order of the index the key statement walks, when the condition's rows lie
// far apart in it: the rows that meet the condition are found in one pass over the table, then
// the index is walked alone, reading no row beside it. The same walk of the same index gives the
// same order as the key statement; early are the keys that statement gave before it stopped.
bool keysThroughIndex(Connection& conn, const OpenRequest& req, RowSource& rs, const SimpleSelect& sel,
                      const QString& index, const std::vector<qint64>& early) {
    const QString q = Schema::quoteName(sel.qualifier);
    const QString walk =
        QStringLiteral("SELECT %1.rowid FROM %2 INDEXED BY %3 WHERE kivra_key_in(?1, %1.rowid) %4")
            .arg(q, sel.fromClause, Schema::quoteName(index), sel.orderClause);
    if (orderIndexOf(conn, walk) != index) return false;
    std::vector<qint64> keys;
    try {
        // One read of the file for both passes: a row of the table held open keeps it.
        auto hold = conn.prepare(QStringLiteral("SELECT 1 FROM %1").arg(Schema::quoteName(rs.baseTable)));
        StmtUse holding(*hold);
        hold->step();
        std::vector<qint64> found;
        {
            auto s = conn.prepare(QStringLiteral("SELECT %1.rowid FROM%2").arg(q, sel.unorderedAfterFrom),
                                  modeOf(req.options), req.jetText);
            s->bindAll(req.params);
            StmtUse use(*s);
            while (s->step())
                found.push_back(sqlite3_column_int64(s->get(), 0));
        }
        const KeySet set(found);
        auto s = conn.prepare(walk, modeOf(req.options), req.jetText);
        set.bind(s->get(), 1);
        StmtUse use(*s);
        keys.reserve(found.size());
        while (s->step())
            keys.push_back(sqlite3_column_int64(s->get(), 0));
    } catch (const DaoError&) {
        return false;
    }
    if (keys.size() < early.size() || !std::equal(early.begin(), early.end(), keys.begin())) return false;
    rs.keys = std::move(keys);
    return true;
}

// A budget of engine steps for the reads of a connection while it lives (see
// Connection::setStepBudget); none again when it ends, however the reads end.
class StepBudget {
public:
    StepBudget(Connection& conn, int steps) : m_conn(conn) { m_conn.setStepBudget(steps); }
    StepBudget(const StepBudget&) = delete;
    StepBudget& operator=(const StepBudget&) = delete;
    ~StepBudget() { m_conn.setStepBudget(0); }

private:
    Connection& m_conn;
};

// Reads the keys a recordset holds at open: a first part, or all of them where the condition's
// rows lie far apart in the order's index.
void readFirstKeys(Connection& conn, const OpenRequest& req, RowSource& rs, const SimpleSelect* sel,
                   const QString& keysetSql) {
    QString index;
    if (sel && sel->hasWhere && !sel->orderClause.isEmpty()) index = orderIndexOf(conn, keysetSql);
    if (!index.isEmpty()) {
        bool spent = false;
        {
            const StepBudget budget(conn, kScreenBudget);
            while (rs.keys.size() < static_cast<size_t>(kScreenKeys) && rs.nextKey(&spent)) {
            }
        }
        if (spent) {
            const std::vector<qint64> early = std::move(rs.keys);
            rs.keys.clear();
            if (keysThroughIndex(conn, req, rs, *sel, index, early)) {
                rs.pendingKeys.reset();
                conn.removePending(&rs);
                return;
            }
            // The key statement starts again from its first row.
        } else if (rs.keys.size() < static_cast<size_t>(kScreenKeys)) {
            rs.pendingKeys.reset();
            conn.removePending(&rs);
            return;
        }
    }
    rs.ensure(kFirstKeys - 1);
}

// Keeps the connection's read of the file while keys are pending (RowSource::keysHold): one row
// of the base table held open. Without it the reading goes on all the same; a key statement that
// starts again then checks the keys it passes.
void holdForKeys(Connection& conn, RowSource& rs) {
    try {
        rs.keysHold = conn.prepare(QStringLiteral("SELECT 1 FROM %1").arg(Schema::quoteName(rs.baseTable)));
        if (!rs.keysHold->step()) rs.keysHold.reset();
    } catch (const DaoError&) {
        rs.keysHold.reset();
    }
}

bool tryKeyset(const std::shared_ptr<Connection>& conn, const OpenRequest& req, RowSource& rs) {
    QString keysetSql, rowSql;
    SimpleSelect sel;
    const bool fromSelect = req.table.isEmpty();
    if (!req.table.isEmpty()) {
        const QString q = Schema::quoteName(req.table);
        rs.baseTable = req.table;
        rs.qualifier = req.table;
        rs.fromClause = q;
        QString order = QStringLiteral("rowid");
        if (!req.index.isEmpty()) {
            const TableDef def = Schema::readTable(conn, req.table);
            const Index idx = def.Indexes(req.index);
            QStringList cols;
            for (const QString& f : idx.fieldNames())
                cols << Schema::quoteName(f);
            order = cols.join(QLatin1String(", ")) + QLatin1String(", rowid");
            rs.orderLead = idx.fieldNames().value(0);
            rs.orderLeadAscending = true;
        }
        keysetSql = QStringLiteral("SELECT rowid FROM %1 ORDER BY %2").arg(q, order);
        rs.countSql = QStringLiteral("SELECT count(*) FROM %1").arg(q);
        rs.unorderedFrom = QLatin1Char(' ') + q;
        rowSql = QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(q);
        rs.walkSql = QStringLiteral("SELECT rowid, * FROM %1 ORDER BY %2").arg(q, order);
    } else {
        if (!analyzeSimple(req.sql, sel)) return false;
        rs.baseTable = Schema::tableName(*conn, sel.tableName);
        if (rs.baseTable.isEmpty()) return false; // a view or a missing table: the query decides
        rs.qualifier = sel.qualifier;
        rs.fromClause = sel.fromClause;
        rs.selectList = sel.selectList;
        const QString q = Schema::quoteName(sel.qualifier);
        keysetSql = QStringLiteral("SELECT %1.rowid FROM%2").arg(q, sel.afterFrom);
        if (!sel.orderClause.isEmpty())
            rs.orderLead = leadingOrderColumn(sel.orderClause, sel.qualifier, rs.orderLeadAscending);
        if (!sel.unorderedAfterFrom.isEmpty()) {
            rs.countSql = QStringLiteral("SELECT count(*) FROM%1").arg(sel.unorderedAfterFrom);
            rs.unorderedFrom = sel.unorderedAfterFrom;
        }
        rowSql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3.rowid = ?").arg(sel.selectList, sel.fromClause, q);
        rs.walkSql = QStringLiteral("SELECT %1.rowid, %2 FROM%3").arg(q, sel.selectList, sel.afterFrom);
    }
    std::unique_ptr<Stmt> keys;
    try {
        rs.rowStmt = conn->prepare(rowSql, modeOf(req.options), req.jetText);
        if (!(req.options & dbAppendOnly)) keys = conn->prepare(keysetSql, modeOf(req.options), req.jetText);
    } catch (const DaoError&) {
        // The order or condition names an alias of the select list: read the rows instead.
        if (req.table.isEmpty()) return false;
        throw;
    }
    rs.keyset = true;
    rs.fields = fieldsOf(*conn, rs.rowStmt->get());
    rs.baseColumn.clear();
    for (const auto& f : rs.fields) {
        const bool base =
            f->sourceTable.compare(rs.baseTable, Qt::CaseInsensitive) == 0 && !f->sourceField.isEmpty();
        rs.baseColumn.push_back(base ? f->sourceField : QString());
    }
    if (keys) {
        keys->bindAll(req.params);
        rs.countParams = req.params;
        rs.countMode = modeOf(req.options);
        rs.countJetText = req.jetText;
        rs.pendingKeys = std::move(keys);
        conn->addPending(&rs);
        readFirstKeys(*conn, req, rs, fromSelect ? &sel : nullptr, keysetSql);
        if (rs.pendingKeys) holdForKeys(*conn, rs);
    } else {
        rs.walkSql.clear();
    }
    rs.openSerial = conn->serial();
    rs.openDataVersion = dataVersion(conn->handle());
    return true;
}

// The rest of a recordset's keys follows while the program waits for input, a short step at
// a time: the keys of a million rows read at once kept the window from its turn for a second.
// A step of the key statement that alone would run past a turn's share of the engine's work (a
// condition over a slow view, or one that passes most rows) is stopped, and the idle reading of
// that recordset ends: what is left is read when it is wanted, where the user's Escape reaches it.
void completeKeysWhileIdle(const std::shared_ptr<RowSource>& rs) {
    QTimer::singleShot(0, QCoreApplication::instance(), [w = std::weak_ptr<RowSource>(rs)] {
        const std::shared_ptr<RowSource> r = w.lock();
        if (!r) return;
        if (!idleKeyReading) {
            r->idleStopped = true;
            return;
        }
        try {
            const size_t before = r->keys.size();
            const RowSource::KeysRead read =
                r->completeKeysFor(kIdleKeysMs, idleStepKeys, idleStepEngineSteps);
            idleKeyStepSteps = r->lastReadSteps;
            const bool more = read == RowSource::KeysRead::More;
            r->idleStopped = read == RowSource::KeysRead::Stopped;
            if (const auto& watch = idleKeyStepWatch())
                watch(static_cast<int>(r->keys.size() - before), !more);
            if (more) completeKeysWhileIdle(r);
        } catch (const DaoError&) {
        }
    });
}

} // namespace

namespace {

// The columns of a cached query as last read; read again after the engine re-prepared it for a
// change of the schema (which its first step does).
const std::vector<FieldInfo>& shapeAfterFirstStep(Connection& conn, sqlite3_stmt* s,
                                                  Connection::QueryShape* shape) {
    const int reprepares = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (shape->reprepares != reprepares) {
        shape->fields.clear();
        for (const auto& f : fieldsOf(conn, s))
            shape->fields.push_back(*f);
        shape->reprepares = reprepares;
    }
    return shape->fields;
}

// Reads a query from a statement kept for the next open of the same text (the program repeats
// its reads with other parameters, and preparing costs more than a small read): fn gets the
// statement after its first step, whether that gave a row, and the query's columns. Only a read
// is a query: a statement that would change the file is refused.
template <typename Fn> void readCachedQuery(Connection& conn, const OpenRequest& req, Fn&& fn) {
    Connection::QueryShape* shape = nullptr;
    Stmt& stmt = conn.cached(req.sql, modeOf(req.options), req.jetText, &shape);
    StmtUse use(stmt);
    sqlite3_stmt* s = stmt.get();
    if (!sqlite3_stmt_readonly(s) || sqlite3_column_count(s) == 0) throw DaoError(err::InvalidOperation);
    stmt.bindAll(req.params);
    const bool hasRow = stmt.step();
    fn(stmt, hasRow, shapeAfterFirstStep(conn, s, shape));
}

} // namespace

void readQueryRows(const std::shared_ptr<Connection>& conn, const OpenRequest& req,
                   const std::function<void(const RowView&)>& row) {
    readCachedQuery(*conn, req, [&](Stmt& stmt, bool hasRow, const std::vector<FieldInfo>& fields) {
        const RowView view(stmt.get(), &fields);
        // The engine takes its connection's lock again for every cell read; held across the
        // row, those takes are the holder's own, which cost next to nothing.
        sqlite3_mutex* const held = sqlite3_db_mutex(sqlite3_db_handle(stmt.get()));
        const auto leave = [](sqlite3_mutex* m) { sqlite3_mutex_leave(m); };
        for (; hasRow; hasRow = stmt.step()) {
            sqlite3_mutex_enter(held);
            const std::unique_ptr<sqlite3_mutex, decltype(leave)> holding(held, leave);
            row(view);
        }
    });
}

Variant RowView::value(int column) const {
    const FieldInfo& f = (*m_fields)[static_cast<size_t>(column)];
    int type = f.type;
    if (type < 0 && sqlite3_column_type(m_stmt, column) != SQLITE_NULL)
        type = inferType(sqlite3_column_type(m_stmt, column), sqlite3_column_double(m_stmt, column));
    return columnValue(m_stmt, column, type);
}

bool RowView::text(int column, QString& out) const {
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT ||
        !Schema::isTextType((*m_fields)[static_cast<size_t>(column)].type))
        return false;
    out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                            sqlite3_column_bytes(m_stmt, column));
    return true;
}

bool RowView::textBytes(int column, QByteArrayView& out) const {
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT ||
        !Schema::isTextType((*m_fields)[static_cast<size_t>(column)].type))
        return false;
    out = QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                         sqlite3_column_bytes(m_stmt, column));
    return true;
}

RowView::Stored RowView::stored(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return Stored::Integer;
    case SQLITE_FLOAT:
        return Stored::Real;
    case SQLITE_TEXT:
        return Stored::Text;
    case SQLITE_BLOB:
        return Stored::Blob;
    default:
        return Stored::Null;
    }
}

qint64 RowView::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

double RowView::number(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

bool RowView::readsAsNumber(int column) const {
    const int type = (*m_fields)[static_cast<size_t>(column)].type;
    return type != dbBoolean && type != dbDate;
}

std::shared_ptr<RowSource> openRowSource(const std::shared_ptr<Connection>& conn, const OpenRequest& req) {
    auto rs = std::make_shared<RowSource>();
    rs->conn = conn;
    if (req.type != dbOpenSnapshot && tryKeyset(conn, req, *rs)) {
        rs->updatable = !conn->readOnly() && !(req.options & dbReadOnly);
    } else {
        // Copied rows, from the cached statement.
        readCachedQuery(*conn, req, [&](Stmt& stmt, bool hasRow, const std::vector<FieldInfo>& fields) {
            rs->fields.reserve(fields.size());
            for (const FieldInfo& f : fields)
                rs->fields.push_back(std::make_shared<FieldInfo>(f));
            materialize(*rs, stmt, hasRow);
        });
    }
    indexNames(*rs);
    if (rs->pendingKeys && QCoreApplication::instance()) completeKeysWhileIdle(rs);
    return rs;
}

RowSource::~RowSource() {
    if ((pendingKeys || walk) && conn) conn->removePending(this);
}

bool RowSource::ensure(int slot) {
    if (slot < fetched()) return true;
    if (keysLost) throw DaoError(err::DataChanged);
    if (!keyset || !pendingKeys) return false;
    if (slot - fetched() > kStepKeys) {
        completeKeys();
        return slot < fetched();
    }
    while (slot >= fetched()) {
        if (!nextKey()) {
            keysDone();
            return false;
        }
    }
    // Read on past the step that stopped the idle reading: the keys after it may be quick to
    // read, and the file is held for others until they are.
    if (idleStopped && QCoreApplication::instance()) {
        idleStopped = false;
        completeKeysWhileIdle(shared_from_this());
    }
    return true;
}

bool RowSource::nextKey(bool* spent) {
    Stmt& st = *pendingKeys;
    sqlite3_stmt* s = st.get();
    // A statement that is not running starts from its first row: after a stopped step the engine
    // reset it. The hold keeps the file as it was, so its first rows are the keys read before.
    if (!sqlite3_stmt_busy(s)) keysRun = 0;
    for (;;) {
        bool row = false;
        if (spent) {
            row = st.step(*spent);
            if (*spent) return false;
        } else {
            row = st.step();
        }
        if (row && keysRun >= keys.size()) {
            keys.push_back(sqlite3_column_int64(s, 0));
            ++keysRun;
            return true;
        }
        if (row && sqlite3_column_int64(s, 0) == keys[keysRun]) {
            ++keysRun;
            continue;
        }
        if (!row && keysRun == keys.size()) return false;
        // Other keys than before, or fewer: the file is not the one the keys were read from.
        // Keys read twice or left out would show other rows than the user was shown; the
        // recordset refuses to go on instead.
        keysDone();
        keysLost = true;
        throw DaoError(err::DataChanged);
    }
}

void RowSource::keysDone() {
    pendingKeys.reset();
    keysHold.reset();
    if (!walk) conn->removePending(this);
    if (keys.capacity() > keys.size() + keys.size() / 4) keys.shrink_to_fit();
}

int RowSource::liveCount() {
    if (!pendingKeys || countSql.isEmpty()) return size() - deletedCount;
    if (counted < 0) {
        // The key statement (or the hold beside it) still holds the file for reading, so the count
        // sees the same rows; it leaves out the order, which costs far more than the count.
        try {
            auto s = conn->prepare(countSql, countMode, countJetText);
            s->bindAll(countParams);
            if (s->step()) counted = static_cast<int>(sqlite3_column_int64(s->get(), 0));
        } catch (const DaoError&) {
            counted = -1;
        }
        if (counted < 0) {
            countSql.clear();
            return size() - deletedCount;
        }
    }
    // Rows are deleted or added only after every key is read.
    return counted;
}

void setIdleKeyStepWatch(std::function<void(int keys, bool last)> watch) {
    idleKeyStepWatch() = std::move(watch);
}

void setIdleKeyReading(bool on) {
    idleKeyReading = on;
}

qint64 idleKeyStepEngineSteps() {
    return idleKeyStepSteps;
}

RowSource::KeysRead RowSource::completeKeysFor(int budgetMs, int maxKeys, int engineSteps) {
    lastReadSteps = 0;
    if (!pendingKeys) {
        if (keysLost) throw DaoError(err::DataChanged);
        return KeysRead::All;
    }
    QElapsedTimer clock;
    clock.start();
    // The open key statement keeps reading the file as it was at open.
    sqlite3_stmt* s = pendingKeys->get();
    const auto stepsBefore = static_cast<quint32>(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0));
    auto stepsSince = [&] {
        return static_cast<quint32>(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0)) - stepsBefore;
    };
    if (counted > 0 && keys.capacity() < static_cast<size_t>(counted))
        keys.reserve(static_cast<size_t>(counted));
    // With a budget, the read ends on its own while half of it is left, so that only a step that
    // alone needs more than that half is stopped.
    std::optional<StepBudget> budget;
    if (engineSteps > 0) budget.emplace(*conn, engineSteps);
    bool spent = false;
    for (int n = 1;; ++n) {
        if (!nextKey(budget ? &spent : nullptr)) break;
        if (n >= maxKeys || (n % 64 == 0 && clock.elapsed() >= budgetMs) ||
            (budget && conn->stepBudgetLeft() < engineSteps / 2)) {
            lastReadSteps = stepsSince();
            return KeysRead::More;
        }
    }
    lastReadSteps = stepsSince();
    if (spent) return KeysRead::Stopped;
    keysDone();
    return KeysRead::All;
}

void RowSource::completeKeys() {
    completeKeysFor(std::numeric_limits<int>::max());
}

void Connection::completePending() {
    const std::vector<RowSource*> pending = m_pending;
    for (RowSource* rs : pending) {
        try {
            rs->completeKeys();
        } catch (const DaoError&) {
            // Keys that can no longer be read are that recordset's failure, said when it is
            // used; a stop or a failure of the file stops the write that asked.
            if (!rs->keysLost) throw;
        }
        rs->endWalk();
    }
}

void RowSource::endWalk() {
    if (!walk) return;
    if (walkStepping) {
        walkEndWanted = true;
        return;
    }
    walk.reset();
    walkSlot = -1;
    walkEndWanted = false;
    if (!pendingKeys) conn->removePending(this);
}

void RowSource::markDeleted(int slot) {
    if (deleted.size() != keys.size()) deleted.resize(keys.size(), false);
    if (!deleted[slot]) {
        deleted[slot] = true;
        ++deletedCount;
    }
}

int RowSource::appendKey(qint64 key) {
    completeKeys();
    keys.push_back(key);
    keysAppended = true;
    if (deletedCount > 0) deleted.push_back(false);
    const int slot = static_cast<int>(keys.size()) - 1;
    if (slotMapBuilt) slotOfKey[key] = slot;
    return slot;
}

int RowSource::slotOf(qint64 key) {
    completeKeys();
    if (!slotMapBuilt) {
        slotOfKey.reserve(keys.size());
        for (int i = 0; i < static_cast<int>(keys.size()); ++i)
            slotOfKey.emplace(keys[i], i);
        slotMapBuilt = true;
    }
    const auto it = slotOfKey.find(key);
    return it == slotOfKey.end() ? -1 : it->second;
}

int dataVersion(sqlite3* db) {
    unsigned int v = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK) return -1;
    return static_cast<int>(v & 0x7fffffff);
}

namespace {

// A whole-number column's value: typed when the stored number is a whole number the type holds;
// otherwise the number as stored. Another tool may have put 2.5 or 2^40 into such a column, and
// a value cut to fit would name another record than the one the engine compares.
Variant wholeNumberValue(double d, int type) {
    const double lo = type == dbLong ? -2147483648.0 : -32768.0;
    const double hi = type == dbLong ? 2147483647.0 : 32767.0;
    if (!(d >= lo && d <= hi) || d != std::floor(d)) return Variant(d);
    return type == dbLong ? Variant::fromLong(static_cast<qint32>(d))
                          : Variant::fromInteger(static_cast<qint16>(d));
}

} // namespace

Variant columnValue(sqlite3_stmt* s, int col, int type) {
    const int storage = sqlite3_column_type(s, col);
    if (storage == SQLITE_NULL) return Variant::null();
    switch (type) {
    case dbBoolean:
        return Variant(sqlite3_column_double(s, col) != 0);
    case dbByte:
    case dbInteger:
    case dbLong:
        if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) break;
        return wholeNumberValue(storage == SQLITE_INTEGER ? static_cast<double>(sqlite3_column_int64(s, col))
                                                          : sqlite3_column_double(s, col),
                                type);
    case dbDate:
        if (storage == SQLITE_TEXT) break;
        return Variant::fromDate(sqlite3_column_double(s, col));
    case dbSingle:
    case dbDouble:
    case dbCurrency:
    case dbBigInt:
        if (storage == SQLITE_TEXT) break;
        return Variant(sqlite3_column_double(s, col));
    default:
        break;
    }
    switch (storage) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(s, col);
        if (v >= INT_MIN && v <= INT_MAX) return Variant::fromLong(static_cast<qint32>(v));
        return Variant(static_cast<double>(v));
    }
    case SQLITE_FLOAT:
        return Variant(sqlite3_column_double(s, col));
    case SQLITE_BLOB:
        return Variant(QString::fromLatin1(static_cast<const char*>(sqlite3_column_blob(s, col)),
                                           sqlite3_column_bytes(s, col)));
    default:
        return Variant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                                         sqlite3_column_bytes(s, col)));
    }
}

Variant RowSource::cellValue(int slot, int field) const {
    const Cell& c = cells[static_cast<size_t>(slot) * fields.size() + field];
    const int type = fields[field]->type;
    switch (c.type) {
    case SQLITE_NULL:
        return Variant::null();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double d = c.type == SQLITE_INTEGER ? static_cast<double>(c.v.i) : c.v.d;
        switch (type) {
        case dbBoolean:
            return Variant(d != 0);
        case dbByte:
        case dbInteger:
        case dbLong:
            return wholeNumberValue(d, type);
        case dbDate:
            return Variant::fromDate(d);
        case dbSingle:
        case dbDouble:
        case dbCurrency:
        case dbBigInt:
            return Variant(d);
        default:
            if (c.type == SQLITE_INTEGER && c.v.i >= INT_MIN && c.v.i <= INT_MAX)
                return Variant::fromLong(static_cast<qint32>(c.v.i));
            if (Schema::isTextType(type) && c.type == SQLITE_INTEGER) return Variant(QString::number(c.v.i));
            return Variant(d);
        }
    }
    case SQLITE_BLOB:
        return Variant(QString::fromLatin1(pool.constData() + c.v.t.off, c.v.t.len));
    default:
        return Variant(QString::fromUtf8(pool.constData() + c.v.t.off, c.v.t.len));
    }
}

bool RowSource::load(int slot, std::vector<Variant>& out) {
    out.resize(fields.size());
    if (!keyset) {
        for (int i = 0; i < static_cast<int>(fields.size()); ++i)
            out[i] = cellValue(slot, i);
        return true;
    }
    const int previous = lastLoaded;
    lastLoaded = slot;
    readFromStart = slot == 0 || (readFromStart && slot == previous + 1);
    if (walk && (slot != walkSlot + 1 || conn->serial() != walkSerial)) endWalk();
    // Rows read one after the other from the first, further than any screen shows, start a walk.
    // A list's first screen never does: the walk's statement may have to pass over most of the
    // table before its first row, which the keys were read to avoid.
    if (!walk && readFromStart && slot == kRowsBeforeWalk && !walkSql.isEmpty()) startWalk();
    // A row wanted while the walk steps (from the poll of a stoppable command) is read by its key.
    if (walk && !walkStepping) {
        // A step may wait for input (a stoppable command's poll); the walk ends after it, never
        // inside it.
        walkStepping = true;
        try {
            while (walkSlot < slot && walk->step() &&
                   sqlite3_column_int64(walk->get(), 0) == keys[walkSlot + 1])
                ++walkSlot;
        } catch (const DaoError&) {
            walkSlot = -2;
        }
        walkStepping = false;
        const bool read = walkSlot == slot;
        if (read) readColumns(walk->get(), 1, out);
        if (!read || walkEndWanted) endWalk();
        if (read) return true;
    }
    StmtUse use(*rowStmt);
    sqlite3_stmt* s = rowStmt->get();
    sqlite3_bind_int64(s, 1, keys[slot]);
    if (!rowStmt->step()) return false;
    readColumns(s, 0, out);
    return true;
}

void RowSource::readColumns(sqlite3_stmt* s, int first, std::vector<Variant>& out) {
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        FieldInfo& f = *fields[i];
        const int col = first + i;
        if (f.type < 0 && sqlite3_column_type(s, col) != SQLITE_NULL) {
            f.type = inferType(sqlite3_column_type(s, col), sqlite3_column_double(s, col));
            f.size = f.type == dbText ? 255 : 8;
        }
        out[i] = columnValue(s, col, f.type);
    }
}

void RowSource::startWalk() {
    try {
        walk = conn->prepare(walkSql, countMode, countJetText);
        walk->bindAll(countParams);
    } catch (const DaoError&) {
        walk.reset();
        return;
    }
    walkSlot = -1;
    walkSerial = conn->serial();
    if (!pendingKeys) conn->addPending(this);
    if (QCoreApplication::instance()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [w = weak_from_this()] {
            if (auto r = w.lock()) r->endWalk();
        });
    }
}

Variant coerceForField(const FieldInfo& f, const Variant& v) {
    if (v.isNull() || v.isEmpty() || v.isMissing()) return Variant::null();
    auto number = [&](double& d) {
        if (v.isNumeric()) {
            d = v.number();
            return true;
        }
        return convert::textToNumber(v.text(), d) || convert::textToDate(v.text(), d);
    };
    double d = 0;
    switch (f.type) {
    case dbText:
    case dbChar:
    case dbMemo:
    case dbGUID: {
        const QString t = v.isString() ? v.text() : v.toString();
        if ((f.type == dbText || f.type == dbChar) && f.size > 0 && t.size() > f.size)
            throw DaoError(err::FieldTooSmall);
        return Variant(t);
    }
    case dbDate:
        if (v.isNumeric()) return Variant::fromDate(v.number());
        if (convert::textToDate(v.text(), d) || convert::textToNumber(v.text(), d))
            return Variant::fromDate(d);
        throw DaoError(err::TypeMismatch);
    case dbBoolean: {
        if (v.isNumeric()) return Variant(v.number() != 0);
        const QString t = v.text().trimmed().toLower();
        if (t == QLatin1String("wahr") || t == QLatin1String("true") || t == QLatin1String("ja") ||
            t == QLatin1String("yes"))
            return Variant(true);
        if (t == QLatin1String("falsch") || t == QLatin1String("false") || t == QLatin1String("nein") ||
            t == QLatin1String("no"))
            return Variant(false);
        if (convert::textToNumber(t, d)) return Variant(d != 0);
        throw DaoError(err::TypeMismatch);
    }
    case dbByte:
    case dbInteger:
    case dbLong: {
        if (!number(d)) throw DaoError(err::TypeMismatch);
        d = convert::roundEven(d);
        const double lo = f.type == dbByte ? 0 : f.type == dbInteger ? -32768.0 : -2147483648.0;
        const double hi = f.type == dbByte ? 255 : f.type == dbInteger ? 32767.0 : 2147483647.0;
        if (!(d >= lo && d <= hi)) throw DaoError(err::NumericOverflow);
        return f.type == dbLong ? Variant::fromLong(static_cast<qint32>(d))
                                : Variant::fromInteger(static_cast<qint16>(d));
    }
    case dbSingle:
    case dbDouble:
    case dbCurrency:
    case dbBigInt:
        if (!number(d)) throw DaoError(err::TypeMismatch);
        if (f.type == dbCurrency) d = std::round(d * 10000.0) / 10000.0;
        if (f.type == dbBigInt) d = convert::roundEven(d);
        return Variant(d);
    default:
        return v;
    }
}

} // namespace kivra::dao

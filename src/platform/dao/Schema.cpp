#include "platform/dao/Schema.h"
#include "platform/dao/Connection.h"
#include "platform/dao/JetSql.h"

#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>

namespace kivra::dao {

namespace {

// A NULL column gives a null pointer and length 0 and so becomes an empty string, which is how a
// column without a default reads.
QString columnText(sqlite3_stmt* s, int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                             sqlite3_column_bytes(s, i));
}

// A type added here also needs a name in declaredType and a branch in typeFromDeclared, or it
// cannot be written or reads back as dbMemo.
bool validType(int t) {
    switch (t) {
    case dbBoolean:
    case dbByte:
    case dbInteger:
    case dbLong:
    case dbCurrency:
    case dbSingle:
    case dbDouble:
    case dbDate:
    case dbText:
    case dbLongBinary:
    case dbMemo:
    case dbGUID:
    case dbBigInt:
    case dbChar:
        return true;
    default:
        return false;
    }
}

int fixedSize(int type) {
    switch (type) {
    case dbBoolean:
    case dbByte:
        return 1;
    case dbInteger:
        return 2;
    case dbLong:
    case dbSingle:
        return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate:
    case dbBigInt:
        return 8;
    case dbGUID:
        return 16;
    default:
        return 0;
    }
}

// The default-value expression of a definition in SQLite form: a bare word that is no
// constant of the engine stands for itself as text, as the definitions write short texts.
QString defaultExpression(const QString& jetDefault) {
    // '=Neu' and 'Neu' both end as a quoted text literal, while '=0' and 'Yes' go through
    // translateJetSql. A lone '=' counts as no default.
    QString d = jetDefault.trimmed();
    if (d.startsWith(QLatin1Char('='))) d = d.mid(1).trimmed();
    if (d.isEmpty()) return QString();
    static const QRegularExpression bareWord(QStringLiteral(R"(^[^\W\d]\w*$)"));
    static const QStringList constants = {"TRUE", "FALSE", "YES", "NO", "NULL"};
    if (bareWord.match(d).hasMatch() && !constants.contains(d.toUpper())) return sqlQuote(d);
    return translateJetSql(d).trimmed();
}

} // namespace

// SQLite derives a column's affinity from parts of this name: INT gives integer, CHAR and TEXT
// give text, FLOA and DOUB give real, and the remaining names here give numeric. Renaming a type
// can thus change how its values are stored. The size counts only for dbText and dbChar.
QString Schema::declaredType(int type, int size) {
    switch (type) {
    case dbBoolean:
        return QStringLiteral("YESNO");
    case dbByte:
        return QStringLiteral("TINYINT");
    case dbInteger:
        return QStringLiteral("SMALLINT");
    case dbLong:
        return QStringLiteral("INTEGER");
    case dbCurrency:
        return QStringLiteral("CURRENCY");
    case dbSingle:
        return QStringLiteral("FLOAT");
    case dbDouble:
        return QStringLiteral("DOUBLE");
    case dbDate:
        return QStringLiteral("DATETIME");
    case dbText:
        return QStringLiteral("VARCHAR(%1)").arg(size);
    case dbChar:
        return QStringLiteral("CHAR(%1)").arg(size);
    case dbMemo:
        return QStringLiteral("LONGTEXT");
    case dbLongBinary:
        return QStringLiteral("LONGBINARY");
    case dbGUID:
        return QStringLiteral("GUID");
    case dbBigInt:
        return QStringLiteral("BIGINT");
    default:
        throw DaoError(err::InvalidFieldType);
    }
}

// Reverses declaredType and also accepts common names from other SQL dialects. It does not reject
// a declaration: a name it does not know becomes dbMemo.
void Schema::typeFromDeclared(const QString& declared, int& type, int& size) {
    // Splits off the name and the first number. VARCHAR(50) gives VARCHAR and 50. DECIMAL(10,2)
    // gives DECIMAL and 10, but as a dbDouble it ends with size 8. INT8 does not match because of
    // its digit, so the whole text is taken as the name and ends as dbMemo.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([A-Za-z ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*\d+\s*)?\))?\s*$)"));
    const auto m = re.match(declared);
    const QString name = m.hasMatch() ? m.captured(1).toUpper() : declared.toUpper();
    const int n = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
    size = 0;
    if (name == QLatin1String("YESNO") || name == QLatin1String("BIT") || name == QLatin1String("BOOLEAN"))
        type = dbBoolean;
    else if (name == QLatin1String("TINYINT") || name == QLatin1String("BYTE"))
        type = dbByte;
    else if (name == QLatin1String("SMALLINT") || name == QLatin1String("SHORT"))
        type = dbInteger;
    else if (name == QLatin1String("INTEGER") || name == QLatin1String("INT") ||
             name == QLatin1String("LONG"))
        type = dbLong;
    else if (name == QLatin1String("BIGINT"))
        type = dbBigInt;
    else if (name == QLatin1String("CURRENCY") || name == QLatin1String("MONEY"))
        type = dbCurrency;
    else if (name == QLatin1String("FLOAT") || name == QLatin1String("SINGLE"))
        type = dbSingle;
    else if (name == QLatin1String("DOUBLE") || name == QLatin1String("REAL") ||
             name == QLatin1String("NUMERIC") || name == QLatin1String("DECIMAL") ||
             name == QLatin1String("NUMBER") || name == QLatin1String("DOUBLE PRECISION"))
        type = dbDouble;
    else if (name == QLatin1String("DATETIME") || name == QLatin1String("DATE") ||
             name == QLatin1String("TIME"))
        type = dbDate;
    else if (name == QLatin1String("CHAR") || name == QLatin1String("CHARACTER")) {
        type = dbChar;
        size = n > 0 ? n : 255;
    } else if ((name == QLatin1String("VARCHAR") || name == QLatin1String("TEXT") ||
                name == QLatin1String("NVARCHAR") || name == QLatin1String("CHARACTER VARYING")) &&
               n > 0) {
        // TEXT belongs here only with a length: TEXT(20) is a dbText of size 20, plain TEXT falls
        // through to dbMemo, and plain VARCHAR is caught by the next branch with 255.
        type = dbText;
        size = n;
    } else if (name == QLatin1String("VARCHAR") || name == QLatin1String("NVARCHAR")) {
        type = dbText;
        size = 255;
    } else if (name == QLatin1String("LONGBINARY") || name == QLatin1String("BLOB") ||
               name == QLatin1String("LONGBLOB") || name == QLatin1String("IMAGE") ||
               name == QLatin1String("OLEOBJECT"))
        type = dbLongBinary;
    else if (name == QLatin1String("GUID") || name == QLatin1String("UNIQUEIDENTIFIER"))
        type = dbGUID;
    else
        type = dbMemo; // TEXT, LONGTEXT, MEMO, CLOB and anything unknown hold text of any length
    if (size == 0) size = fixedSize(type);
}

// Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
QString Schema::quoteName(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// readTable strips this prefix again, so the separator must be the same in both places: table A
// and index KEY give A.KEY, which reads back as KEY.
QString Schema::indexFileName(const QString& table, const QString& index) {
    return table + QLatin1Char('.') + index;
}

// Builds one column for CREATE TABLE or ADD COLUMN. The checks let NULL pass, because length(NULL)
// compares as NULL and typeof(NULL) is 'null'; only NOT NULL, set by required, keeps it out.
QString Schema::columnDefinition(const FieldInfo& f, bool forAlter, bool ownCollation) {
    if (!validType(f.type)) throw DaoError(err::InvalidFieldType);
    int size = f.size;
    if (f.type == dbText || f.type == dbChar) {
        // A size of 0 or less means not given and becomes 255; 256 and more is refused, not cut.
        if (size <= 0) size = 255;
        if (size > 255) throw DaoError(err::InvalidArgument);
    }
    const QString q = quoteName(f.name);
    QString def = q + QLatin1Char(' ') + declaredType(f.type, size);
    if (isTextType(f.type) && ownCollation) def += QLatin1String(" COLLATE GERMAN");
    if (f.required) def += QLatin1String(" NOT NULL");
    const QString dflt = defaultExpression(f.defaultValue);
    // CREATE TABLE needs the parentheses for anything beyond a plain literal, while SQLite's ADD
    // COLUMN does not take a default expression in parentheses.
    if (!dflt.isEmpty())
        def += forAlter ? QLatin1String(" DEFAULT ") + dflt
                        : QLatin1String(" DEFAULT (") + dflt + QLatin1Char(')');
    // Named rules, so that the error names the field and the rule it broke.
    if (f.type == dbText || f.type == dbChar)
        def += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) <= %3)")
                   .arg(quoteName(f.name + QLatin1String(":Size")), q)
                   .arg(size);
    // Numbers and dates stay numbers: SQL text that the column's affinity cannot turn into a
    // number is refused instead of being stored as text that no condition would find.
    if (!isTextType(f.type) && f.type != dbLongBinary)
        def += QStringLiteral(" CONSTRAINT %1 CHECK (typeof(%2) <> 'text' AND typeof(%2) <> 'blob')")
                   .arg(quoteName(f.name + QLatin1String(":Type")), q);
    // tableFields searches the table's SQL for this constraint name to restore allowZeroLength.
    // Under another name SQLite would still enforce the rule, but the field would read back as
    // allowing empty text.
    if (isTextType(f.type) && !f.allowZeroLength)
        def += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) > 0)")
                   .arg(quoteName(f.name + QLatin1String(":ZeroLength")), q);
    return def;
}

std::vector<QString> Schema::tableNames(Connection& c) {
    std::vector<QString> names;
    Stmt& s = c.cached(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name COLLATE GERMAN"));
    StmtUse use(s);
    while (s.step()) {
        const QString n = columnText(s.get(), 0);
        if (!n.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) names.push_back(n);
    }
    return names;
}

// The scan runs only when the query finds nothing: KÄUFER does not match Käufer under NOCASE but
// does in the Qt comparison.
QString Schema::tableName(Connection& c, const QString& name) {
    Stmt& s = c.cached(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    StmtUse use(s);
    s.bind(1, name);
    if (s.step()) return columnText(s.get(), 0);
    // NOCASE folds ASCII only; names with other letters are compared here.
    for (const QString& n : tableNames(c))
        if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
    return QString();
}

// The name must be spelled exactly as in sqlite_master, as tableName returns it: the lookup of the
// CREATE text is case-sensitive, and without that text every text field would seem to allow zero
// length. An unknown table gives an empty list.
std::vector<FieldInfo> Schema::tableFields(Connection& c, const QString& stored) {
    int version = 0;
    {
        // SQLite raises this number on a schema change, also one made through another connection.
        // It does not tell which table changed, so the whole cache goes.
        Stmt& s = c.cached(QStringLiteral("PRAGMA schema_version"));
        StmtUse use(s);
        if (s.step()) version = sqlite3_column_int(s.get(), 0);
    }
    if (version != c.fieldCacheSchema) {
        c.fieldCache.clear();
        c.fieldCacheSchema = version;
    }
    const QString key = stored.toUpper();
    auto it = c.fieldCache.find(key);
    if (it != c.fieldCache.end()) return it.value();
    std::vector<FieldInfo> fields;
    QString createSql;
    {
        Stmt& s =
            c.cached(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1"));
        StmtUse use(s);
        s.bind(1, stored);
        if (s.step()) createSql = columnText(s.get(), 0);
    }
    auto info = c.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(stored)));
    while (info->step()) {
        sqlite3_stmt* s = info->get();
        FieldInfo f;
        f.name = columnText(s, 1);
        typeFromDeclared(columnText(s, 2), f.type, f.size);
        f.required = sqlite3_column_int(s, 3) != 0;
        QString dflt = columnText(s, 4);
        if (dflt.startsWith(QLatin1Char('(')) && dflt.endsWith(QLatin1Char(')')))
            dflt = dflt.mid(1, dflt.size() - 2);
        f.defaultValue = dflt;
        f.ordinalPosition = sqlite3_column_int(s, 0);
        // For text the rule shows only in the table's SQL: a field Ort refuses empty text if
        // "Ort:ZeroLength" stands there in double quotes. Other types report true.
        f.allowZeroLength =
            !isTextType(f.type) ||
            !createSql.contains(quoteName(f.name + QLatin1String(":ZeroLength")), Qt::CaseInsensitive);
        f.sourceTable = stored;
        f.sourceField = f.name;
        fields.push_back(f);
    }
    return c.fieldCache.insert(key, fields).value();
}

// The result has the connection attached, so fields and indexes appended to it go straight to the
// table. Each FieldInfo is a copy, which keeps the cached list apart from the definition.
TableDef Schema::readTable(const std::shared_ptr<Connection>& c, const QString& stored) {
    TableDef def;
    def.m_name = stored;
    def.m_conn = c;
    for (const FieldInfo& fi : tableFields(*c, stored))
        def.m_fields.push_back(Field(std::make_shared<FieldInfo>(fi), nullptr, -1));
    auto list = c->prepare(QStringLiteral("PRAGMA index_list(%1)").arg(quoteName(stored)));
    std::vector<std::pair<QString, Index>> indexes;
    while (list->step()) {
        const QString fileName = columnText(list->get(), 1);
        if (fileName.startsWith(QLatin1String("sqlite_autoindex_"))) continue;
        QString name = fileName;
        if (name.startsWith(stored + QLatin1Char('.'), Qt::CaseInsensitive))
            name = name.mid(stored.size() + 1);
        Index idx(name);
        idx.setUnique(sqlite3_column_int(list->get(), 2) != 0);
        auto cols = c->prepare(QStringLiteral("PRAGMA index_info(%1)").arg(quoteName(fileName)));
        std::vector<std::pair<int, QString>> ordered;
        while (cols->step())
            ordered.emplace_back(sqlite3_column_int(cols->get(), 0), columnText(cols->get(), 2));
        std::sort(ordered.begin(), ordered.end());
        for (const auto& oc : ordered)
            idx.AppendField(oc.second);
        indexes.emplace_back(fileName, idx);
    }
    // The engine's order of indexes: as they were created.
    {
        Stmt& s = c->cached(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 ORDER BY rowid"));
        StmtUse use(s);
        s.bind(1, stored);
        while (s.step()) {
            const QString fileName = columnText(s.get(), 0);
            for (const auto& p : indexes)
                if (p.first == fileName) def.m_indexes.push_back(p.second);
        }
    }
    return def;
}

// All checks and column texts come before begin, so bad input throws with the file untouched. A
// failure up to the commit leaves def as the caller made it; after success it is attached to the
// connection.
void Schema::createTable(const std::shared_ptr<Connection>& c, TableDef& def) {
    if (def.m_name.trimmed().isEmpty()) throw DaoError(err::InvalidArgument);
    if (!tableName(*c, def.m_name).isEmpty()) throw DaoError::withArg(err::TableExists, def.m_name);
    if (def.m_fields.empty()) throw DaoError::withArg(err::NoFields, def.m_name);
    std::vector<Field> fields = def.m_fields;
    // Equal positions keep the order of appending: positions 1, 0, 0 give the second, third and
    // first field.
    std::stable_sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) {
        return a.info().ordinalPosition < b.info().ordinalPosition;
    });
    QStringList cols;
    QStringList seen;
    for (const Field& f : fields) {
        if (seen.contains(f.info().name, Qt::CaseInsensitive))
            throw DaoError::withArg(err::DuplicateField, f.info().name);
        seen << f.info().name;
        cols << columnDefinition(f.info(), false, !def.m_portable);
    }
    for (size_t i = 0; i < def.m_indexes.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (def.m_indexes[i].Name().compare(def.m_indexes[j].Name(), Qt::CaseInsensitive) == 0)
                throw DaoError(err::IndexExists);
    // CREATE TABLE and CREATE INDEX are transactional in SQLite, so a failing index also takes the
    // new table away again.
    c->begin();
    try {
        c->exec(QStringLiteral("CREATE TABLE %1 (\n    %2\n)")
                    .arg(quoteName(def.m_name), cols.join(QLatin1String(",\n    "))));
        for (const Index& idx : def.m_indexes)
            addIndex(*c, def.m_name, idx);
        c->commit();
    } catch (...) {
        c->rollback();
        throw;
    }
    c->touch();
    def.m_conn = c;
    // Read back what the file now holds (positions, defaults as stored).
    def = readTable(c, def.m_name);
}

// SQLite refuses a NOT NULL column without a non-null default when the table already has rows. The
// new column comes last, whatever its ordinalPosition says.
void Schema::addField(Connection& c, const QString& table, const FieldInfo& f) {
    c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteName(table), columnDefinition(f, true)));
    c.touch();
}

// A primary index is created as a unique one, since Unique() is true for both. Creating it fails
// if existing rows hold duplicate keys.
void Schema::addIndex(Connection& c, const QString& table, const Index& idx) {
    if (idx.Name().trimmed().isEmpty() || idx.fieldNames().isEmpty()) throw DaoError(err::InvalidArgument);
    QStringList cols;
    for (const QString& f : idx.fieldNames())
        cols << quoteName(f);
    c.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
               .arg(idx.Unique() ? QStringLiteral("UNIQUE ") : QString(),
                    quoteName(indexFileName(table, idx.Name())), quoteName(table),
                    cols.join(QLatin1String(", "))));
    c.touch();
}

void Schema::dropTable(Connection& c, const QString& table) {
    c.exec(QStringLiteral("DROP TABLE %1").arg(quoteName(table)));
    c.touch();
}

} // namespace kivra::dao

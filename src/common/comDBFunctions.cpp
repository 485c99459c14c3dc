/*
 * Reads single values and counts, copies field values and rebuilds SQL statements on top of DAO
 * recordsets. The reading and checking functions catch DaoError and answer a fallback, while
 * setFieldValue, the two bookmark conversions and copyRecord let it through to their caller. A
 * small scanner finds keywords in a statement, and addWhereCondition cuts and rejoins the text at
 * the places it reports. Nothing is remembered between calls; database and recordset always come
 * from the caller.
 */
#include "common/comDBFunctions.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/TableDef.h"
#include "platform/variant/comTypedText.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>

namespace kivra {

namespace {

// Digits and the underscore count as part of a word, so a column such as ORDER_BY or WHERE2 is not
// taken for a keyword.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Positions of a keyword at the statement's top level: whole word, any case, outside quotes,
// brackets and parentheses. "ORDER BY" may have any blanks between its words.
struct KeywordHit {
    // Stays -1 when nothing was found; end is the position just behind the last keyword.
    qsizetype start = -1;
    qsizetype end = -1;
};

// Scans from left to right and returns the first hit. In "SELECT a FROM t ORDER  BY b" the match
// starts at 16, the two blanks are skipped, and the result is {16, 25}.
KeywordHit findTopLevel(const QString& s, const QStringList& words) {
    int depth = 0;
    QChar quote;
    bool bracket = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            // A doubled quote inside a text ('it''s') closes it here and opens it again at the
            // next character, so the scan stays in step without a case of its own.
            if (c == quote) quote = QChar();
            continue;
        }
        if (bracket) {
            if (c == QLatin1Char(']')) bracket = false;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('[')) {
            bracket = true;
            continue;
        }
        if (c == QLatin1Char('(')) ++depth;
        // A closing parenthesis too many is ignored; a negative depth would upset the count for
        // the rest of the statement.
        if (c == QLatin1Char(')') && depth > 0) --depth;
        // A hit may begin only where the character before it is no word character, which rules out
        // the tail of a longer name.
        if (depth > 0 || (i > 0 && isWordChar(s[i - 1]))) continue;
        qsizetype pos = i;
        bool match = true;
        for (qsizetype w = 0; w < words.size() && match; ++w) {
            if (w > 0) {
                const qsizetype before = pos;
                while (pos < s.size() && s[pos].isSpace())
                    ++pos;
                // At least one blank must part two keywords, so "ORDERBY" is no match.
                if (pos == before) match = false;
            }
            if (match && s.mid(pos, words[w].size()).compare(words[w], Qt::CaseInsensitive) == 0) {
                pos += words[w].size();
            } else {
                match = false;
            }
        }
        // The character behind the match is checked too: "WHERE" must not be found at the start of
        // a longer name.
        if (match && (pos >= s.size() || !isWordChar(s[pos]))) return {i, pos};
    }
    return {};
}

// Tells an ORDER BY without a column ("ORDER BY" or "ORDER BY DESC") from a real one. afterKeyword
// counts from the start of orderPart, not of the whole statement.
bool onlyDirectionFollows(const QString& orderPart, qsizetype afterKeyword) {
    const QString rest = orderPart.mid(afterKeyword).trimmed();
    return rest.isEmpty() || rest.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0 ||
           rest.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString sqlName(const QString& name) {
    QString inner = name;
    // Brackets already in the name go first, so "Name" and "[Name]" both give "[Name]", and a
    // bracket inside a name cannot end the quoted part early.
    inner.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

// Counts the records the statement returns, not the value of a COUNT(*) in it: such a statement
// yields one record and so the answer 1.
qint32 DCount(const QString& statement, const dao::DatabasePtr& db, const dao::Params& params) {
    qint32 count = 0;
    try {
        // Thrown inside the try, so a missing database takes the same way as any other failure:
        // traced, then answered with 0.
        if (!db) throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
        dao::RecordsetPtr rs = db->OpenRecordset(statement, params, dao::dbOpenSnapshot);
        // DAO's RecordCount covers only the records visited so far, so the last one is visited
        // before counting. An empty recordset has no last record, hence the check.
        if (!rs->isEOF()) rs->MoveLast();
        count = rs->RecordCount();
        dao::closeQuietly(rs);
    } catch (const dao::DaoError& e) {
        writeTrace(errorLogLine(QStringLiteral("DCount"), failureOf(e)));
        count = 0;
    }
    return count;
}

// Answers the field from the first record of the statement; further records are not looked at. No
// record, a Null in the field and a DaoError all give defaultValue.
Variant DLookUp(const QString& fieldName, const QString& statement, const dao::DatabasePtr& db,
                const Variant& defaultValue, const dao::Params& params) {
    // A bracketed name ("[VALUE]") names the field without its brackets.
    QString name = fieldName.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    Variant result = defaultValue;
    try {
        if (!db) throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
        dao::RecordsetPtr rs = db->OpenRecordset(statement, params, dao::dbOpenSnapshot);
        if (!rs->isEOF()) {
            const Variant v = rs->value(name);
            result = v.isNull() ? defaultValue : v;
        }
        rs->Close();
    } catch (const dao::DaoError& e) {
        writeTrace(errorLogLine(QStringLiteral("DLookUp"), failureOf(e)));
        // Close lies inside the try as well, so a value already read is given up for the default
        // when closing fails.
        result = defaultValue;
    }
    return result;
}

// Answers a value callers can use without a Null check: an empty text for text types, 0 for the
// others.
Variant getDBValue(const dao::RecordsetPtr& rs, const QString& fieldName) {
    // Text is assumed until the field has told its type, so a field that cannot be found gives an
    // empty text, while a failure after that follows the real type.
    int type = dao::dbText;
    auto substitute = [&type]() {
        return (type == dao::dbText || type == dao::dbMemo || type == dao::dbChar) ? Variant(QString())
                                                                                   : Variant(0);
    };
    try {
        dao::Field f = rs->Fields(fieldName);
        type = f.Type();
        const Variant v = f.Value();
        return v.isNull() ? substitute() : v;
    } catch (const dao::DaoError& e) {
        writeTrace(QStringLiteral("getDBValue(") + fieldName + QStringLiteral(") ") +
                   failureText(failureOf(e)));
        return substitute();
    }
}

// The other types get the value unchanged. A blank returns before the type is looked at, so this
// function cannot be used to clear a field.
void setFieldValue(const dao::Field& field, const Variant& value) {
    if (IsEmptyOrNull(value)) return;
    switch (field.Type()) {
    case dao::dbDate: {
        // A text that reads as no date is refused, never stored as 0, which is 30.12.1899.
        const std::optional<double> day =
            value.isNumeric() ? std::optional<double>(value.number()) : dateFromTypedText(value.toString());
        if (!day)
            throw dao::DaoError(dao::err::TypeMismatch, unreadDateWords(value.toString(), field.Name()));
        field.setValue(Variant::fromDate(*day));
        break;
    }
    case dao::dbText:
        // A field that reports no size is treated as one of 255 characters.
        field.setValue(leftWhole(value.toString(), field.Size() > 0 ? field.Size() : 255));
        break;
    default:
        field.setValue(value);
        break;
    }
}

// Walks the source's fields and looks up each one in the target by name. With convert the values
// pass through setFieldValue, so blanks leave the target as it is; without it they are assigned
// directly, Nulls included.
void copyFieldsByName(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const QString& skippedField, bool convert) {
    const int count = source->FieldCount();
    for (int i = 0; i < count; ++i) {
        // The try sits inside the loop so that one refused field, or a date text setFieldValue
        // cannot read, costs that field alone.
        try {
            dao::Field from = source->Fields(i);
            const QString name = from.Name().toUpper();
            // The name was put in capitals above but skippedField is compared as passed, so
            // callers must give it in capitals.
            if (name == skippedField) continue;
            dao::Field to = target->Fields(from.Name());
            if (to.Name().toUpper() != name) continue;
            if (convert)
                setFieldValue(to, from.Value());
            else
                to.setValue(from.Value());
        } catch (const dao::DaoError&) {
            // a field the target lacks or refuses is skipped; the copy goes on
        }
    }
}

// "SELECT * FROM t WHERE a=1 ORDER BY b" with "WHERE c=2" becomes, blanks aside, "SELECT * FROM t
// WHERE c=2 AND (a=1) ORDER BY b".
QString addWhereCondition(const QString& statement, const QString& whereClause, const QString& orderBy) {
    QString stmt = statement;
    QString orderPart;
    // The order is cut off before WHERE is looked for; otherwise it would end up inside the
    // parentheses put around the old condition.
    const KeywordHit order = findTopLevel(stmt, {QStringLiteral("ORDER"), QStringLiteral("BY")});
    if (order.start >= 0) {
        orderPart = stmt.mid(order.start);
        stmt.truncate(order.start);
        // An ORDER BY without a column is no valid SQL and is dropped. The orderBy argument does
        // not step in for it, since the statement did have a clause of its own.
        if (onlyDirectionFollows(orderPart, order.end - order.start)) orderPart.clear();
    } else if (!orderBy.trimmed().isEmpty()) {
        orderPart = orderBy.trimmed();
        // Callers may pass "b DESC" or "ORDER BY b DESC"; the keywords are added only where they
        // do not already lead.
        if (findTopLevel(orderPart, {QStringLiteral("ORDER"), QStringLiteral("BY")}).start != 0)
            orderPart = QStringLiteral("ORDER BY ") + orderPart;
    }
    QString where = whereClause;
    const KeywordHit w = findTopLevel(stmt, {QStringLiteral("WHERE")});
    if (w.start >= 0) {
        // Without a new clause the statement's own condition is put back as it was, keyword
        // included.
        if (IsEmptyOrNull(whereClause)) {
            where = stmt.mid(w.start);
        } else {
            where = whereClause + QStringLiteral(" AND (") + stmt.mid(w.end) + QStringLiteral(")");
        }
        stmt.truncate(w.start);
    }
    return stmt + QLatin1Char(' ') + where + QLatin1Char(' ') + orderPart;
}

// Compares without regard to case. A missing database or a DaoError counts as "not there", so
// false does not prove that the table is absent.
bool TableExists(const dao::DatabasePtr& db, const QString& table) {
    if (!db) return false;
    try {
        for (const dao::TableDef& t : db->TableDefs())
            if (t.Name().toUpper() == table.toUpper()) return true;
    } catch (const dao::DaoError&) {
    }
    return false;
}

bool FieldExists(const dao::DatabasePtr& db, const QString& table, const QString& field) {
    if (IsEmptyOrNull(table) || !db) return false;
    try {
        // Checked first, so that a missing table is answered without asking TableDefs for a name
        // it does not have.
        if (!TableExists(db, table)) return false;
        const dao::TableDef def = db->TableDefs(table);
        for (const dao::Field& f : def.fields())
            if (f.Name().toUpper() == field.toUpper()) return true;
    } catch (const dao::DaoError&) {
    }
    return false;
}

bool RecordsetHasField(const dao::RecordsetPtr& rs, const QString& field) {
    if (!rs) return false;
    try {
        for (const QString& name : rs->fieldNames())
            if (name.toUpper() == field.toUpper()) return true;
    } catch (const dao::DaoError&) {
    }
    return false;
}

// Works on a clone, which in DAO shares its bookmarks with the original, so the caller's current
// record does not move. positionToBookmark goes the opposite way by the same means.
qint32 bookmarkToPosition(dao::Bookmark bookmark, const dao::RecordsetPtr& rs) {
    dao::RecordsetPtr clone = rs->Clone();
    clone->setBookmark(bookmark);
    const qint32 position = clone->AbsolutePosition();
    clone->Close();
    return position;
}

dao::Bookmark positionToBookmark(const dao::RecordsetPtr& rs, qint32 position) {
    dao::RecordsetPtr clone = rs->Clone();
    clone->setAbsolutePosition(position);
    const dao::Bookmark bookmark = clone->Bookmark();
    clone->Close();
    return bookmark;
}

// Relies on the combo box listing the recordset's records one to one and in the same order. Index
// 2 means MoveFirst and two MoveNext, so the third record. Unlike the bookmark functions this
// moves the caller's own recordset.
Variant comboRecordValue(const dao::RecordsetPtr& rs, const QComboBox* combo, const QString& field) {
    if (!combo || combo->currentIndex() < 0) return Variant::null();
    try {
        rs->MoveFirst();
        for (int i = 0; i < combo->currentIndex(); ++i)
            rs->MoveNext();
        return rs->value(field);
    } catch (const dao::DaoError&) {
        return Variant();
    }
}

qint32 copyRecord(const dao::DatabasePtr& db, const QString& table, const QString& keyColumn, qint32 key,
                  const QString& nameField, const QString&) {
    QWidget* main = FindForm(QStringLiteral("kivMain"));
    if (main) QApplication::setOverrideCursor(Qt::BusyCursor);
    // Restores the cursor on every way out, the early return and an exception included, but only
    // if it was set: Qt keeps override cursors on a stack.
    struct CursorBack {
        bool active;
        ~CursorBack() {
            if (active) QApplication::restoreOverrideCursor();
        }
    } cursorBack{main != nullptr};

    dao::RecordsetPtr source =
        db->OpenRecordset(QStringLiteral("SELECT * FROM ") + sqlName(table) + QStringLiteral(" WHERE ") +
                              sqlName(keyColumn) + QStringLiteral("=?"),
                          dao::Params{Variant::fromLong(key)}, dao::dbOpenSnapshot);
    dao::RecordsetPtr target = db->OpenRecordset(table, dao::dbOpenTable);
    // Without a new record to fill nothing is copied, and 0 tells the caller so.
    if (!comTryAddNew(*target)) return 0;
    for (int i = 0; i < source->FieldCount(); ++i) {
        dao::Field from = source->Fields(i);
        const QString name = from.Name();
        // Both names are compared with their case, so nameField and keyColumn must be spelled as
        // the recordset reports them.
        if (!IsEmptyOrNull(nameField) && name == nameField) {
            dao::Field to = target->Fields(name);
            const QString copy =
                QStringLiteral("- Kopie von \"") + from.Value().toString() + QLatin1Char('"');
            // The added words make the name longer than the original, so it is cut to what the
            // field holds.
            to.setValue(leftWhole(copy, to.Size()));
        } else if (name != keyColumn) {
            target->Fields(name).setValue(from.Value());
        }
    }
    // The loop left the key column out, as the old key belongs to the source record; the new key
    // is the hook's answer.
    const qint32 newKey =
        callHook(hooks().storeNewRecord, "storeNewRecord", qint32{0}, target, keyColumn, keyColumn, db);
    source->Close();
    target->Close();
    return newKey;
}

} // namespace kivra

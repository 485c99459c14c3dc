#pragma once

#include <QString>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kivra::dao {

// Registers the collation GERMAN, Jet LIKE and the Jet functions on a connection. SQLite result
// code. utf8File: the file keeps its texts as UTF-8 (SQLite's default), so functions may read
// them in place; register again with false once a file turns out to be UTF-16.
int registerJetFunctions(sqlite3* db, bool utf8File = true);

// The functions that read a value kept as text for a field of another kind as that kind, by the
// readers its own sheet reads it with: a day number, a number; Null where none reads.
inline const QString kTextDayFunction = QStringLiteral("kivra_text_day");
inline const QString kTextNumberFunction = QStringLiteral("kivra_text_number");

// A set of rowids a statement tests with kivra_key_in(?n, rowid), the set bound to ?n with bind().
// The layer uses it to walk an index for the order of rows found another way.
class KeySet {
public:
    explicit KeySet(const std::vector<qint64>& keys);
    bool contains(qint64 key) const;
    // Binds the set (it must outlive the statement's run) to parameter index of s.
    void bind(sqlite3_stmt* s, int index) const;

private:
    qint64 m_first = 0;
    std::vector<quint64> m_bits;            // from m_first on, while the keys lie close together
    std::unordered_set<qint64> m_scattered; // otherwise
};

// Format(number, pattern) with German regional settings: named formats ("Short Date",
// "Standard", "Currency", "Yes/No" ...), date patterns (dd.mm.yyyy hh:nn:ss, dddd, mmmm ...) and
// number patterns (0, #, ".", ",", %; sections by ";"). An empty pattern gives the plain text.
QString jetFormat(double value, const QString& pattern);
// Format(text, pattern): ">" upper case, "<" lower case, "@" places.
QString jetFormatText(const QString& value, const QString& pattern);

} // namespace kivra::dao

#pragma once

#include "platform/dao/Field.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace kivra::dao {

class Stmt;
struct KeptSearch;

class Connection;
struct RowSource;
struct EditBuffer;
struct OpenRequest;

// Rows of a table or query with a current row.
// - dbOpenTable: a table by name, rows in stored order (or the order of Index), Seek on an index.
// - dbOpenDynaset: holds the keys of the rows (the first thousand at open, the rest when wanted,
//   when the program is idle, or before this database writes; all at open where a condition's
//   rows lie far apart in the index that gives the order) and reads a row's values when it
//   becomes current, so the program's own changes show. Queries over several tables, with
//   grouping, DISTINCT or UNION, give a read-only dynaset holding the rows themselves.
// - dbOpenSnapshot: a read-only copy of the rows taken at open.
// Handles are shared (RecordsetPtr); a closed recordset, or one whose database was closed,
// raises DaoError 3420 on every call but isOpen.
class Recordset : public std::enable_shared_from_this<Recordset> {
public:
    ~Recordset();

    int Type() const { return m_type; }
    bool Updatable() const;
    bool isOpen() const;
    // The statement or table name the recordset was opened with.
    QString Name() const { return m_source; }

    bool isBOF() const;
    bool isEOF() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // rows forward (negative: back) from the current row, or from start when given.
    void Move(int rows);
    void Move(int rows, dao::Bookmark start);

    // Rows of the recordset (without deleted ones); always exact, as the engine's count was after
    // MoveLast: while keys are still to be read, a count of the statement's rows without its order.
    int RecordCount() const;
    // 0-based position of the current row, -1 when there is none. Setting it moves there (3001
    // when out of range).
    int AbsolutePosition() const;
    void setAbsolutePosition(int position);
    dao::Bookmark Bookmark() const;           // 3021 without a current row
    void setBookmark(dao::Bookmark bookmark); // 3159 for a bookmark it did not give
    // The bookmark of the row last stored or added; 3021 when there is none.
    dao::Bookmark LastModified() const;
    // A second recordset over the same rows, with its own current row (none at first) and
    // the same bookmarks.
    RecordsetPtr Clone();

    // Whether setAbsolutePosition(position) reads no key: the keys of a dynaset not read at its
    // open are read there, which over a condition whose rows lie far apart takes seconds. A
    // caller that must never wait (a grid's paint) asks first, and reads them with readKeys.
    bool positionKnown(int position) const;
    // Reads the keys up to position (INT_MAX: every key) in short steps, asking stopped() between
    // them (a caller on the window's thread gives the windows their turn there): false once it
    // said stop, the keys read so far kept; true once the position is known or every key is read.
    bool readKeys(int position, const std::function<bool()>& stopped);
    // FindFirst of a list of any length, without waiting long between two calls of stopped():
    // whether any row meets the criteria is asked of the engine over the recordset's own rows
    // first, so a row that is not among them reads no key at all; a row that is, is looked for
    // through the keys in short steps. False when stopped() stopped the look (NoMatch then true).
    bool findFirstInSteps(const QString& criteria, const std::function<bool()>& stopped);

    // Jet criteria (a WHERE clause without WHERE). On a match the row becomes current and
    // NoMatch is false; otherwise the current row stays and NoMatch is true.
    void FindFirst(const QString& criteria);
    void FindLast(const QString& criteria);
    void FindNext(const QString& criteria);
    void FindPrevious(const QString& criteria);
    bool NoMatch() const { return m_noMatch; }
    // Finds what FindFirst("[field] LIKE 'prefix*'") finds, the prefix taken literally, by a
    // binary search of the rows' order and a few steps on: only where that order leads with field,
    // a text column in the German order, ascending, and the rows are still those the order was
    // taken from. False when it cannot tell (nothing moved; FindFirst answers then), true when it
    // answered as FindFirst would, NoMatch included.
    bool seekPrefix(const QString& field, const QString& prefix);
    // Finds what FindFirst("[field] LIKE 'pattern'") finds (pattern as Jet writes it, quotes not
    // doubled), the pattern handed to the engine as a value: the statements are prepared once per
    // field and reused for every pattern. False when it cannot tell (a qualified field, a recordset
    // without keys; nothing moved, FindFirst answers then), true when it answered, NoMatch included.
    bool findLike(const QString& field, const QString& pattern);

    // Table recordsets: the current index by name (the table's own index names), "" for stored
    // order. Seek finds the first row whose index fields compare with keys by op
    // ("=", ">=", ">", "<=", "<"); NoMatch tells whether one was found. 3251 on other types,
    // 3019 without an index.
    QString Index() const { return m_index; }
    void setIndex(const QString& name);
    void Seek(const QString& op, const Params& keys);

    void Edit();
    void AddNew();
    // Stores the edit buffer. After AddNew the current row stays what it was before AddNew
    // (use LastModified to go to the new row); the new row is added at the end.
    void Update();
    void CancelUpdate();
    void Delete();
    int EditMode() const { return m_editMode; }

    // Runs the statement again; the current row is the first.
    void Requery();
    void Close();

    int FieldCount() const;
    Field Fields(int index);
    Field Fields(const QString& name); // case-insensitive; 3265 when missing
    // Shorthands for Fields(name).Value() and Fields(name).setValue(v).
    Variant value(const QString& name);
    void setValue(const QString& name, const Variant& value);
    // The field names in order.
    QStringList fieldNames() const;

    // The value of one field in each row the bookmarks name, in the bookmarks' order; none for a
    // bookmark this recordset did not give or a row that is gone. The current row stays. Over the
    // keys of one table the rows are read in the order the table stores them, each lookup one
    // short read: a large part of a large table is read in one sweep of the file instead of a
    // read from anywhere in it per row, their order sorted beside the caller. step is called
    // before each row and while the order is sorted (a caller on the window's thread turns
    // there); true from it ends the reads, and the answer is empty.
    std::vector<std::optional<Variant>> valuesAt(const QList<dao::Bookmark>& bookmarks, const QString& field,
                                                 const std::function<bool()>& step);

private:
    friend class Database;
    friend class Field;
    friend class ReadTransaction;
    Recordset();
    void checkOpen() const;
    void checkUpdatable() const;
    bool validSlot(int slot) const;
    int nextSlot(int slot) const;
    int prevSlot(int slot) const;
    void moveToStart();
    void setCurrent(int slot);
    void cancelEdit();
    const std::vector<Variant>& currentRow();
    void find(const QString& criteria, bool forward, int from);
    bool findWithEngine(const QString& crit, const QString& jetText, bool forward, int from,
                        const std::function<void(sqlite3_stmt*)>* bind, KeptSearch* kept, int& found);
    bool matchesPerRow(const QString& criteria, std::vector<int>& order, int& found);
    Variant fieldValue(int index);
    void setFieldValue(int index, const Variant& value);
    int fieldIndex(const QString& name) const;

    std::shared_ptr<Connection> m_conn;
    std::shared_ptr<RowSource> m_rows; // shared with clones
    std::shared_ptr<OpenRequest> m_request;
    std::unique_ptr<EditBuffer> m_edit;
    QString m_source;
    int m_type = dbOpenDynaset;
    int m_options = 0;
    int m_current = -1; // slot of the current row; -1 before the first, size() after the last
    bool m_bof = true;
    bool m_eof = true;
    bool m_noMatch = false;
    bool m_closed = false;
    int m_editMode = dbEditNone;
    int m_lastModified = -1;
    QString m_index;
    QStringList m_indexFields;
    // The current row's values, read once per row and change of the file.
    std::vector<Variant> m_row;
    int m_rowSlot = -1;
    quint64 m_rowSerial = 0;
    bool m_rowMissing = false;
    // The statements of the last findLike, kept for the next key (declared last: they go
    // before the connection they belong to).
    std::unique_ptr<KeptSearch> m_kept;
};

// Closes rs where it is no longer needed and a failure to close changes nothing for the caller
// (only reading was done, or an error is being reported already). A null pointer is harmless.
void closeQuietly(const RecordsetPtr& rs) noexcept;

} // namespace kivra::dao

// First cut: the interface compiles and links; the engine follows.
#include "platform/dao/Dao.h"
#include "platform/dao/JetSql.h"

namespace kivra::dao {

struct EditBuffer {};
struct RowSource {};

namespace {
// Being [[noreturn]], it lets the methods below that return a value consist of this call alone,
// with no return statement after it. A caller gets a DaoError carrying NotSupported and can catch
// it like other DaoErrors.
[[noreturn]] void notYet() { throw DaoError(err::NotSupported); }
} // namespace

Workspace jetWorkspace;

// Works on a copy, so the caller's text keeps its single quotes. The inner quotes are doubled
// before the outer pair is added; in the other order the enclosing quotes would be doubled too. An
// empty text gives '' and a lone single quote gives four of them.
QString sqlQuote(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

Workspace::~Workspace() = default;
DatabasePtr Workspace::OpenDatabase(const QString&, bool, bool, const QString&) { notYet(); }
DatabasePtr Workspace::CreateDatabase(const QString&, const QString&, int) { notYet(); }
void Workspace::CompactDatabase(const QString&, const QString&, const QString&, int) { notYet(); }
void Workspace::BeginTrans() { notYet(); }
void Workspace::CommitTrans() { notYet(); }
void Workspace::Rollback() { notYet(); }
void Workspace::Close() {}
void Workspace::forget(Connection*) {}

Database::Database(std::shared_ptr<Connection> c) : m_conn(std::move(c)) {}
Database::~Database() = default;
// This and the next three queries answer with an empty name or false instead of throwing, so code
// that only asks for the state of a database needs no catch.
QString Database::Name() const { return {}; }
bool Database::isOpen() const { return false; }
bool Database::isReadOnly() const { return false; }
bool Database::isExclusive() const { return false; }
RecordsetPtr Database::OpenRecordset(const QString&, int, int) { notYet(); }
RecordsetPtr Database::OpenRecordset(const QString&, const Params&, int, int) { notYet(); }
void Database::Execute(const QString&, int) { notYet(); }
void Database::Execute(const QString&, const Params&, int) { notYet(); }
int Database::RecordsAffected() const { return 0; }
std::vector<TableDef> Database::TableDefs() const { notYet(); }
TableDef Database::TableDefs(const QString&) const { notYet(); }
// Fills in the name and nothing else. The connection is not touched, so the definition stays
// separate from the database and isAppended() is false for it.
TableDef Database::CreateTableDef(const QString& name) const {
    TableDef t;
    t.setName(name);
    return t;
}
void Database::AppendTableDef(TableDef&) { notYet(); }
void Database::DeleteTableDef(const QString&) { notYet(); }
void Database::Close() {}
QString Database::translate(const QString& jetSql) { return translateJetSql(jetSql); }
std::shared_ptr<Connection> Database::connection() const { return m_conn; }

// The constructor throws, so no WriteLock ever comes to exist and the destructor of one does not
// run; commit() and rollback() are never reached on a finished object.
WriteLock::WriteLock(const DatabasePtr&) { notYet(); }
WriteLock::~WriteLock() = default;
void WriteLock::commit() {}
void WriteLock::rollback() {}

// The FieldInfo is made here and held through a shared pointer, so a memberwise copy of the Field
// leads to the same FieldInfo.
Field::Field(const QString& name, int type, int size) : m_info(std::make_shared<FieldInfo>()) {
    m_info->name = name;
    m_info->type = type;
    m_info->size = size;
}
// The getters below read through this method. A Field without a FieldInfo therefore raises
// ObjectClosed in each of them instead of following a null pointer.
const FieldInfo& Field::info() const {
    if (!m_info) throw DaoError(err::ObjectClosed);
    return *m_info;
}
QString Field::Name() const { return info().name; }
int Field::Type() const { return info().type; }
int Field::Size() const { return info().size; }
bool Field::AllowZeroLength() const { return info().allowZeroLength; }
bool Field::Required() const { return info().required; }
QString Field::DefaultValue() const { return info().defaultValue; }
int Field::OrdinalPosition() const { return info().ordinalPosition; }
QString Field::SourceTable() const { return info().sourceTable; }
QString Field::SourceField() const { return info().sourceField; }
// The setters write through m_info directly, not through info(). They need a Field that has its
// FieldInfo, such as one built from name, type and size.
void Field::setSize(int v) { m_info->size = v; }
void Field::setAllowZeroLength(bool v) { m_info->allowZeroLength = v; }
void Field::setRequired(bool v) { m_info->required = v; }
void Field::setDefaultValue(const QString& v) { m_info->defaultValue = v; }
void Field::setOrdinalPosition(int v) { m_info->ordinalPosition = v; }
Variant Field::Value() const { notYet(); }
void Field::setValue(const Variant&) const { notYet(); }

void TableDef::setName(const QString& name) { m_name = name; }
// The definition holds its connection weakly. A weak pointer that was never set counts as expired,
// as does one whose connection is gone, and both read as not appended.
bool TableDef::isAppended() const { return !m_conn.expired(); }
// The index counts from 0 in the order of the AppendField calls, whatever OrdinalPosition the
// fields carry: the second field appended is index 1.
Field TableDef::Fields(int index) const { return m_fields.at(index); }
Field TableDef::Fields(const QString&) const { notYet(); }
void TableDef::AppendField(const Field& f) { m_fields.push_back(f); }
Index TableDef::Indexes(const QString&) const { notYet(); }
void TableDef::AppendIndex(const Index& i) { m_indexes.push_back(i); }

Recordset::~Recordset() = default;
bool Recordset::Updatable() const { return false; }
bool Recordset::isOpen() const { return false; }
// Beginning and end are both true, which is how a recordset without rows looks: a loop that runs
// until isEOF() ends before its first pass. RecordCount() of 0 and AbsolutePosition() of -1 agree
// with that.
bool Recordset::isBOF() const { return true; }
bool Recordset::isEOF() const { return true; }
void Recordset::MoveFirst() { notYet(); }
void Recordset::MoveLast() { notYet(); }
void Recordset::MoveNext() { notYet(); }
void Recordset::MovePrevious() { notYet(); }
void Recordset::Move(int) { notYet(); }
void Recordset::Move(int, dao::Bookmark) { notYet(); }
int Recordset::RecordCount() const { return 0; }
int Recordset::AbsolutePosition() const { return -1; }
void Recordset::setAbsolutePosition(int) { notYet(); }
dao::Bookmark Recordset::Bookmark() const { notYet(); }
void Recordset::setBookmark(dao::Bookmark) { notYet(); }
dao::Bookmark Recordset::LastModified() const { notYet(); }
RecordsetPtr Recordset::Clone() { notYet(); }
void Recordset::FindFirst(const QString&) { notYet(); }
void Recordset::FindLast(const QString&) { notYet(); }
void Recordset::FindNext(const QString&) { notYet(); }
void Recordset::FindPrevious(const QString&) { notYet(); }
void Recordset::setIndex(const QString&) { notYet(); }
void Recordset::Seek(const QString&, const Params&) { notYet(); }
void Recordset::Edit() { notYet(); }
void Recordset::AddNew() { notYet(); }
void Recordset::Update() { notYet(); }
void Recordset::CancelUpdate() { notYet(); }
void Recordset::Delete() { notYet(); }
void Recordset::Requery() { notYet(); }
// Does nothing and throws nothing, so it can be called in cleanup and more than once.
void Recordset::Close() {}
int Recordset::FieldCount() const { return 0; }
Field Recordset::Fields(int) { notYet(); }
Field Recordset::Fields(const QString&) { notYet(); }
Variant Recordset::value(const QString&) { notYet(); }
void Recordset::setValue(const QString&, const Variant&) { notYet(); }
QStringList Recordset::fieldNames() const { return {}; }

// Gives the text back unchanged, and Database::translate with it.
QString translateJetSql(const QString& jetSql) { return jetSql; }
// The result is negative, zero or positive, as with QString::compare. Case is ignored and no
// locale is consulted: "Abc" and "aBC" give 0, "a" and "B" a negative number.
int compareGerman(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }
bool jetLike(const QString&, const QString&) { notYet(); }

} // namespace kivra::dao

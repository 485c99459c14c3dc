#pragma once

#include <QString>
#include <stdexcept>

namespace kivra::dao {

// A failure of the database engine, numbered as the program's error handling knows them
// (3021 no current row, 3022 duplicate key, 3024 file not found ...).
class DaoError : public std::runtime_error {
public:
    DaoError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}
    // The error with the engine's own German text for the number.
    explicit DaoError(int number);
    // The same with "$0" in that text replaced by arg (a field or file name).
    static DaoError withArg(int number, const QString& arg);
    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    // The file beside the database that the engine's file layer refused because it is not the
    // user's own (another account's journal): the database itself may be whole, and only that
    // file's owner can take it away. Empty for every other failure.
    const QString& refusedBesideFile() const { return m_refusedBeside; }
    void setRefusedBesideFile(const QString& file) { m_refusedBeside = file; }

private:
    int m_number;
    QString m_description;
    QString m_refusedBeside;
};

// The engine's German text of an error number ("" for numbers it does not know).
QString daoErrorText(int number);

// Numbers the layer raises besides those named in the header of DaoError.
namespace err {
constexpr int InvalidArgument = 3001;
constexpr int TableExists = 3010;
constexpr int UpdateWithoutEdit = 3020;
constexpr int NoCurrentRecord = 3021;
constexpr int Duplicate = 3022;
constexpr int FileNotFound = 3024;
constexpr int ReadOnly = 3027;
constexpr int InvalidPath = 3044;
constexpr int FileInUse = 3045;
constexpr int CannotOpen = 3051;
constexpr int TooFewParameters = 3061;
constexpr int SyntaxError = 3075;
constexpr int NoSuchTable = 3078;
constexpr int AmbiguousField = 3079;
constexpr int NoReadPermission = 3112;
constexpr int InvalidBookmark = 3159;
constexpr int FieldTooSmall = 3163;
constexpr int RecordDeleted = 3167;
// A recordset's keys, read again from its statement, were no longer those it had read.
constexpr int DataChanged = 3197;
constexpr int Locked = 3218;
constexpr int InvalidOperation = 3219;
constexpr int NotSupported = 3251;
constexpr int NotInCollection = 3265;
constexpr int IndexExists = 3284;
constexpr int Required = 3314;
constexpr int ZeroLength = 3315;
constexpr int NotADatabase = 3343;
constexpr int UnknownField = 3345;
constexpr int ObjectClosed = 3420;
constexpr int TypeMismatch = 3421;
constexpr int NotAllowed = 3032;
constexpr int NoIndex = 3019;
constexpr int CommitWithoutBegin = 3034;
constexpr int SelectNotExecutable = 3065;
constexpr int UndefinedFunction = 3085;
constexpr int InvalidSql = 3129;
constexpr int TextAfterStatement = 3142;
constexpr int FieldNotUpdatable = 3164;
constexpr int DuplicateField = 3191;
constexpr int InvalidFieldType = 3259;
constexpr int NoFields = 3264;
constexpr int NumericOverflow = 3349;
constexpr int IncompatibleTypes = 3464;
constexpr int NotAnIndex = 3800;
constexpr int DatabaseExists = 3204;
// A statement stopped by the user's cancel, or by the deadline its caller set.
constexpr int Cancelled = 3059;
constexpr int TimedOut = 3234;
// Text nested deeper than the translator follows.
constexpr int TooComplex = 3360;
// SQLite errors without a counterpart keep SQLite's text under this base plus its code.
constexpr int SqliteBase = 30000;
// A write the disk had no room for (SQLite's SQLITE_FULL), whatever the engine called it.
constexpr int DiskFull = SqliteBase + 13;
} // namespace err

} // namespace kivra::dao

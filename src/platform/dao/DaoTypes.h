#pragma once

#include "platform/variant/Variant.h"

#include <QList>
#include <QString>
#include <memory>

namespace kivra::dao {

// Field type codes, as the definition file and the callers store and test them.
constexpr int dbBoolean = 1;
constexpr int dbByte = 2;
constexpr int dbInteger = 3;
constexpr int dbLong = 4;
constexpr int dbCurrency = 5;
constexpr int dbSingle = 6;
constexpr int dbDouble = 7;
constexpr int dbDate = 8;
constexpr int dbText = 10;
constexpr int dbLongBinary = 11;
constexpr int dbMemo = 12;
constexpr int dbGUID = 15;
constexpr int dbBigInt = 16;
constexpr int dbChar = 18;

// Recordset types. 0 lets the engine choose: a table for a bare table name, a dynaset otherwise.
constexpr int dbOpenDefault = 0;
constexpr int dbOpenTable = 1;
constexpr int dbOpenDynaset = 2;
constexpr int dbOpenSnapshot = 4;

// Edit modes of a recordset.
constexpr int dbEditNone = 0;
constexpr int dbEditInProgress = 1;
constexpr int dbEditAdd = 2;

// Options of OpenDatabase/OpenRecordset/Execute.
constexpr int dbDenyWrite = 1;
constexpr int dbDenyRead = 2;
constexpr int dbReadOnly = 4;
constexpr int dbAppendOnly = 8;
constexpr int dbFailOnError = 128;
constexpr int dbSeeChanges = 512;
// Restricted statement modes for statements that come from data rather than from program code
// (the conversion steps of the definition file): only INSERT/UPDATE/DELETE, or only SELECT (or a
// bare table name). In both, DDL, PRAGMA, ATTACH/DETACH, transactions and extensions are refused.
constexpr int dbOnlyAction = 0x10000;
constexpr int dbOnlyQuery = 0x20000;

// Options of CreateDatabase/CompactDatabase. The file format of the old engine has no meaning
// here; the values are accepted and ignored.
constexpr int dbVersion30 = 32;
constexpr int dbVersion40 = 64;
constexpr const char* dbLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";

// A row's bookmark: valid for the recordset that gave it and for its clones, until a Requery.
using Bookmark = qint32;

// Values bound to the "?" placeholders of a statement, in order.
using Params = QList<Variant>;

class Workspace;
class Database;
class Recordset;
class Field;
class TableDef;
class Index;

using DatabasePtr = std::shared_ptr<Database>;
using RecordsetPtr = std::shared_ptr<Recordset>;

// The one way the program puts a text into SQL: in single quotes, every inner single quote
// doubled. "O'Neil" gives 'O''Neil'.
QString sqlQuote(const QString& text);

} // namespace kivra::dao

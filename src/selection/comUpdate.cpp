#include "selection/comUpdate.h"

#include "binding/comZusatzfelder.h"
#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comNetwork.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "common/comText.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "selection/comUpdateDialog.h"
#include "selection/prgFunctionsDep.h"
#include "shell_ui/comWorkerRun.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace kivra {

namespace {

// The first record of each key value, in the recordset's order, from one pass over the keys:
// a search per key would read the table once for every marked person.
QHash<qint32, dao::Bookmark> firstRecordOfKeys(dao::Recordset& rs, const QString& keyField,
                                               comBusyCancelScope& running) {
    QHash<qint32, dao::Bookmark> found;
    if (rs.isBOF() && rs.isEOF()) return found;
    int read = 0;
    for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext()) {
        // The poll turns by the clock; asked at every record, a slow read never holds it back.
        if (running.pollCanceled()) return found;
        const std::optional<qint32> key = keyFromStored(rs.value(keyField));
        if (!key) continue;
        if (!found.contains(*key)) found.insert(*key, rs.Bookmark());
    }
    return found;
}

// How a walk over the records of the marked keys ended.
enum class KeyWalk { Done, Ended, Stopped };

// Sets the recordset on the first record of each of keys in turn (keys without a record are
// passed over) and calls visit there; visit returns true to end the walk.
KeyWalk walkRecordsOfKeys(const dao::RecordsetPtr& rs, const QString& keyField, const QList<qint32>& keys,
                          comBusyCancelScope& running, const std::function<bool()>& visit) {
    const QHash<qint32, dao::Bookmark> records = firstRecordOfKeys(*rs, keyField, running);
    for (const qint32 key : keys) {
        // Every later read or edit would fail on the stopped connection: the walk ends here.
        if (running.pollCanceled()) return KeyWalk::Stopped;
        const auto it = records.constFind(key);
        if (it == records.constEnd()) continue;
        rs->setBookmark(it.value());
        if (visit()) return KeyWalk::Ended;
    }
    return KeyWalk::Done;
}

// Bound keys per statement: few statements, each well below the engine's limit of parameters.
constexpr int keysPerStatement = 500;

// "(?,?,...)" for count keys.
QString keyMarks(qsizetype count) {
    QString marks;
    marks.reserve(2 * count + 2);
    marks += QLatin1Char('(');
    for (qsizetype i = 0; i < count; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    marks += QLatin1Char(')');
    return marks;
}

// Runs visit(marks, keyParams) over the keys in slices of keysPerStatement; stops between slices
// once the user cancelled (false then) or when visit answers false.
template <typename Visit>
bool forEachSlice(const QList<qint32>& keys, comBusyCancelScope& running, Visit visit) {
    QString fullMarks;
    for (qsizetype start = 0; start < keys.size(); start += keysPerStatement) {
        if (running.pollCanceled()) return false;
        const qsizetype count = std::min<qsizetype>(keysPerStatement, keys.size() - start);
        dao::Params params;
        params.reserve(count + 1);
        for (qsizetype i = start; i < start + count; ++i)
            params.push_back(Variant::fromLong(keys[i]));
        if (count == keysPerStatement && fullMarks.isEmpty()) fullMarks = keyMarks(count);
        if (!visit(count == keysPerStatement ? fullMarks : keyMarks(count), std::move(params))) return false;
    }
    return !running.canceled();
}

// The new content as one SQL expression over the record's own columns, where it gives every
// record exactly what the record-by-record conversion gives it. refused names the records that
// need their own conversion or message (a value the field would refuse, a type the expression
// does not convert alike); one such record among the marked sends the whole run record by record.
struct SetForm {
    // "?" stands for the value the first record received, for a content the same for every record.
    QString expression;
    QString refused;
    bool valueOfFirstRecord = false;
};

bool isTextField(int type) {
    return type == dao::dbText || type == dao::dbChar || type == dao::dbMemo;
}

// The field function a "=" content names, in upper case; empty for the standard function.
QString functionNameOf(const QString& content) {
    const QString lower = content.toLower();
    if (lower == QLatin1String("=funktion()") || lower == QLatin1String("=standard")) return QString();
    QString functionText = content.mid(1);
    if (lower.startsWith(QLatin1String("=funktion("))) {
        functionText = content.mid(10);
        functionText.chop(1);
    }
    QList<QString> parts(11);
    splitText(functionText, parts, QStringLiteral(","));
    return parts[1].toUpper();
}

std::optional<SetForm> setFormOf(const dao::RecordsetPtr& rs, const QString& field, const QString& content,
                                 const ZusatzfeldDefinition* declared) {
    if (content == QLatin1String("_DELETE_") ||
        (!content.startsWith(QLatin1Char('=')) && !content.startsWith(QLatin1String("_FIELD_"))))
        return SetForm{QStringLiteral("?"), QString(), true};
    // A user field reads each record's value by its declared type, which no expression does.
    if (declared) return std::nullopt;
    const dao::Field target = rs->Fields(field);
    if (!isTextField(target.Type())) return std::nullopt;
    const bool cut = target.Type() != dao::dbMemo && target.Size() > 0;
    const QString size = QString::number(target.Size());
    // Null reads as an empty text in both conversions below, which a field without zero-length
    // texts refuses.
    auto refusedFor = [&](const QString& source, const QString& result) {
        QString refused = QStringLiteral("typeof(%1) NOT IN ('text', 'null')").arg(source);
        if (!target.AllowZeroLength()) refused += QStringLiteral(" OR coalesce(%1, '') = ''").arg(result);
        return refused;
    };
    if (content.startsWith(QLatin1String("_FIELD_"))) {
        const QString sourceName = content.mid(7);
        if (!RecordsetHasField(rs, sourceName) || !isTextField(rs->Fields(sourceName).Type()))
            return std::nullopt;
        const QString source = sqlName(rs->Fields(sourceName).Name());
        // A text longer than the field is refused whole by the record path, never cut; len is
        // the layer's own, counting as that path counts.
        QString refused = refusedFor(source, source);
        if (cut) refused += QStringLiteral(" OR len(%1) > %2").arg(source, size);
        return SetForm{QStringLiteral("coalesce(%1, '')").arg(source), refused, false};
    }
    const QString name = functionNameOf(content);
    QString function;
    if (name == QLatin1String("GROSS") || name == QLatin1String("UCASE"))
        function = QStringLiteral("ucase");
    else if (name == QLatin1String("KLEIN") || name == QLatin1String("LCASE"))
        function = QStringLiteral("lcase");
    else
        return std::nullopt;
    const QString own = sqlName(target.Name());
    const QString result = QStringLiteral("%1(%2)").arg(function, own);
    // A case change leaves a text empty exactly when it was empty, so the emptiness is asked of
    // the text itself: one case change less per record.
    QString refused = refusedFor(own, own);
    // A text that grows in case (ß to SS) may no longer fit, which the record refuses.
    if (cut) refused += QStringLiteral(" OR len(%1) > %2").arg(result, size);
    return SetForm{QStringLiteral("coalesce(%1, '')").arg(result), refused, false};
}

// What is built over a million marked keys (their sets, their rounds) takes most of a second:
// it is built beside the window, which keeps its turns.
template <typename Build> auto builtBeside(Build build) {
    decltype(build()) built;
    comRunInWorker([&](const WorkerStop&) { built = build(); });
    return built;
}

// The marked keys in order of first marking, once each.
QList<qint32> distinctKeys(const QList<qint32>& keys) {
    QList<qint32> out;
    out.reserve(keys.size());
    QSet<qint32> seen;
    seen.reserve(keys.size());
    for (const qint32 key : keys)
        if (!seen.contains(key)) {
            seen.insert(key);
            out.push_back(key);
        }
    return out;
}

// Where the set-based path may run, and whether the marked keys name every record of the table.
struct SetScope {
    bool fits = false;
    bool wholeTable = false;
};

// The key a record's KEY value names, as the record-by-record path reads it; none for Null or
// Empty. unclear is set for a value that is no whole number in range: which key the record
// path would give it differs from what a key list in SQL matches, so such a table is left to
// the record path.
std::optional<qint32> keyOfValue(const Variant& value, bool& unclear) {
    if (IsEmptyOrNull(value)) return std::nullopt;
    // A text of digits is a key to the record path but not to a key list in SQL.
    const std::optional<qint32> key = value.isNumeric() ? keyFromStored(value) : std::nullopt;
    if (!key) unclear = true;
    return key;
}

// The scope from one read of the table's keys (and of what a record refuses): cheaper than a
// key list per few hundred marked keys once the marked are a good part of the table.
std::optional<SetScope> scopeFromTableScan(const QString& table, const QString& key,
                                           const QList<qint32>& marked, const SetForm& form,
                                           comBusyCancelScope& running) {
    if (running.pollCanceled()) return std::nullopt;
    QSet<qint32> met;
    const QSet<qint32> wanted = builtBeside([&marked, &met] {
        met.reserve(marked.size());
        return QSet<qint32>(marked.begin(), marked.end());
    });
    QString statement = QStringLiteral("SELECT ") + key;
    if (!form.refused.isEmpty()) statement += QStringLiteral(", (") + form.refused + QStringLiteral(") AS R");
    statement += QStringLiteral(" FROM ") + sqlName(table);
    const dao::RecordsetPtr rows = mandantDatabase->OpenRecordset(statement, dao::dbOpenSnapshot);
    const bool refusable = !form.refused.isEmpty();
    qint64 records = 0;
    qint64 matched = 0;
    bool fits = true;
    for (; fits && !rows->isEOF(); rows->MoveNext()) {
        ++records;
        if (running.pollCanceled()) break;
        bool unclear = false;
        const std::optional<qint32> k = keyOfValue(rows->Fields(0).Value(), unclear);
        if (unclear) fits = false;
        if (!k || !wanted.contains(*k)) continue;
        ++matched;
        // A key met twice names two records, of which the record path changes the first alone.
        if (met.contains(*k)) fits = false;
        met.insert(*k);
        if (refusable && CLngErrorless(rows->Fields(1).Value()) != 0) fits = false;
    }
    rows->Close();
    if (running.canceled()) return std::nullopt;
    if (!fits) return SetScope{};
    return SetScope{true, records == matched};
}

// One UPDATE over many keys is only the same change when a key names one record at most (the
// record-by-record path changes the first record of each key alone) and no marked record needs
// its own conversion. Read from the data: KEY is the record's key, filled from the program's
// counters, but the program's tables carry no unique index that would say so.
SetScope setBasedScope(const QString& table, const QString& keyField, const dao::RecordsetPtr& rs,
                       const QList<qint32>& keys, const SetForm& form, comBusyCancelScope& running) {
    if (!RecordsetHasField(rs, keyField) || rs->Fields(keyField).Type() != dao::dbLong) return {};
    const QString key = sqlName(keyField);
    const QList<qint32> marked = builtBeside([&keys] { return distinctKeys(keys); });
    try {
        const qint64 records = mandantDatabase->countRows(table);
        // Reading every key costs about what looking up a quarter of them by lists does.
        if (4 * static_cast<qint64>(marked.size()) >= records) {
            const std::optional<SetScope> scope = scopeFromTableScan(table, key, marked, form, running);
            return scope ? *scope : SetScope{};
        }
        // Slices hold distinct keys, so records counted apart from keys apart say whether a key
        // repeats anywhere.
        QString head =
            QStringLiteral("SELECT COUNT(*) AS N, COUNT(DISTINCT ") + key + QStringLiteral(") AS D");
        if (!form.refused.isEmpty())
            head += QStringLiteral(", MAX(") + form.refused + QStringLiteral(") AS R");
        head += QStringLiteral(" FROM ") + sqlName(table) + QStringLiteral(" WHERE ") + key +
                QStringLiteral(" IN ");
        qint64 matched = 0;
        bool fits = true;
        const bool whole = forEachSlice(marked, running, [&](const QString& marks, dao::Params params) {
            const dao::RecordsetPtr found =
                mandantDatabase->OpenRecordset(head + marks, params, dao::dbOpenSnapshot);
            const qint64 n = CLngErrorless(found->value(QStringLiteral("N")));
            fits = n == CLngErrorless(found->value(QStringLiteral("D"))) &&
                   (form.refused.isEmpty() || CLngErrorless(found->value(QStringLiteral("R"))) == 0);
            found->Close();
            matched += n;
            return fits;
        });
        if (!whole || !fits) return {};
        return {true, records == matched};
    } catch (...) {
        // A check the engine cannot answer leaves the run to the path that needs none; a stop
        // stays a stop.
        if (running.canceled()) throw;
        return {};
    }
}

// The marked keys as rounds of distinct keys: a key marked n times is in the first n rounds, so
// each record is written as often as the record-by-record path writes it. skipOnce is left out
// once: its record was written already.
QList<QList<qint32>> roundsOf(const QList<qint32>& keys, std::optional<qint32> skipOnce) {
    QHash<qint32, int> times;
    times.reserve(keys.size());
    QList<qint32> order;
    order.reserve(keys.size());
    for (const qint32 key : keys) {
        int& n = times[key];
        if (n++ == 0) order.push_back(key);
    }
    QList<QList<qint32>> rounds;
    // The usual marking names each key once: one round, without asking the table of counts again.
    if (order.size() == keys.size()) {
        if (skipOnce) order.removeOne(*skipOnce);
        if (!order.isEmpty()) rounds.push_back(std::move(order));
        return rounds;
    }
    if (skipOnce) --times[*skipOnce];
    for (int round = 1;; ++round) {
        QList<qint32> keysOfRound;
        for (const qint32 key : order)
            if (times.value(key) >= round) keysOfRound.push_back(key);
        if (keysOfRound.isEmpty()) break;
        rounds.push_back(std::move(keysOfRound));
    }
    return rounds;
}

// The rounds in statements over a few hundred keys each. A first round that holds every record
// of the table is one statement without a key list, as a plain UPDATE of the table.
bool writeRounds(const QString& table, const QString& keyField, const QString& field, const SetForm& form,
                 const std::optional<Variant>& value, const QList<qint32>& keys,
                 std::optional<qint32> written, bool wholeTable, comBusyCancelScope& running,
                 qint64& reached) {
    // A statement may change the whole table: a stop in it makes the engine roll the change
    // back before it returns, beside the window.
    const dao::LongWrites longWrites(mandantDatabase);
    const QString update = QStringLiteral("UPDATE ") + sqlName(table) + QStringLiteral(" SET ") +
                           sqlName(field) + QStringLiteral(" = ") + form.expression;
    const QString head = update + QStringLiteral(" WHERE ") + sqlName(keyField) + QStringLiteral(" IN ");
    const QList<QList<qint32>> rounds = builtBeside([&keys, written] { return roundsOf(keys, written); });
    for (qsizetype r = 0; r < rounds.size(); ++r) {
        const QList<qint32>& round = rounds[r];
        if (r == 0 && wholeTable) {
            if (running.pollCanceled()) return false;
            // Every key names one record, so the record written already is the one of its key;
            // it is left out unless it was marked again.
            const bool skip = written && !round.contains(*written);
            dao::Params params;
            if (value) params.push_back(*value);
            if (skip) params.push_back(Variant::fromLong(*written));
            mandantDatabase->Execute(skip ? update + QStringLiteral(" WHERE ") + sqlName(keyField) +
                                                QStringLiteral(" <> ?")
                                          : update,
                                     params, dao::dbFailOnError);
            reached += mandantDatabase->RecordsAffected();
            continue;
        }
        const bool whole = forEachSlice(round, running, [&](const QString& marks, dao::Params params) {
            if (value) params.prepend(*value);
            mandantDatabase->Execute(head + marks, params, dao::dbFailOnError);
            reached += mandantDatabase->RecordsAffected();
            return true;
        });
        if (!whole) return false;
    }
    return true;
}

// The new content put into one record; false when a field function stopped the run.
bool fillRecord(const dao::RecordsetPtr& rs, const QString& field, const QString& content,
                const ZusatzfeldDefinition* declared) {
    std::optional<RuntimeError> fillFailure;
    const bool filled = fillFieldWithString(rs, field, content, &fillFailure, declared);
    if (fillFailure) throw RuntimeException(*fillFailure);
    if (!filled) rs->CancelUpdate();
    return filled;
}

bool isParentField(const QString& table, const QString& field) {
    return table.compare(QLatin1String("PERSONEN"), Qt::CaseInsensitive) == 0 &&
           (field.compare(QLatin1String("VKEY"), Qt::CaseInsensitive) == 0 ||
            field.compare(QLatin1String("MKEY"), Qt::CaseInsensitive) == 0);
}

// Whether the record's new father's or mother's key is its own.
bool namesItsOwnParent(const dao::RecordsetPtr& rs, const QString& keyField, const QString& field) {
    const std::optional<qint32> own = keyFromStored(rs->value(keyField));
    const std::optional<qint32> given = keyFromStored(rs->value(field));
    return own && given && *given != 0 && *own == *given;
}

// Record by record through the recordset, each record read and written in the one pass; false
// when a field function, the user or a record that would name itself as its parent (ownParent
// set) stopped it. reached counts the records written. A value the field refuses raises its
// refusal here, and the caller's transaction takes back what was written.
bool changeEachRecord(const dao::RecordsetPtr& rs, const QString& table, const QString& keyField,
                      const QList<qint32>& keys, const QString& field, const QString& content,
                      const ZusatzfeldDefinition* declared, comBusyCancelScope& running, qint64& reached,
                      bool& ownParent) {
    bool failed = false;
    const bool parent = isParentField(table, field);
    const KeyWalk walk = walkRecordsOfKeys(rs, keyField, keys, running, [&] {
        if (!comTryEdit(*rs)) return false;
        if (!fillRecord(rs, field, content, declared)) return failed = true;
        if (parent && namesItsOwnParent(rs, keyField, field)) {
            rs->CancelUpdate();
            ownParent = true;
            return failed = true;
        }
        rs->Update();
        ++reached;
        return false;
    });
    return walk == KeyWalk::Done && !failed && !running.canceled();
}

// The marked records in a few statements. A content the same for every record is put into the
// first record found through the record-by-record path, so its checks and messages are those of
// any record, and the value it was given goes to the others. False when stopped.
bool changeAllAtOnce(const dao::RecordsetPtr& rs, const QString& table, const QString& keyField,
                     const QList<qint32>& keys, const QString& field, const QString& content,
                     const SetForm& form, const ZusatzfeldDefinition* declared, bool wholeTable,
                     comBusyCancelScope& running, qint64& reached) {
    if (!form.valueOfFirstRecord)
        return writeRounds(table, keyField, field, form, std::nullopt, keys, std::nullopt, wholeTable,
                           running, reached);
    for (const qint32 key : keys) {
        if (running.pollCanceled()) return false;
        rs->FindFirst(sqlName(keyField) + QStringLiteral(" = ") + QString::number(key));
        if (rs->NoMatch()) continue;
        if (!comTryEdit(*rs)) continue;
        if (!fillRecord(rs, field, content, declared)) return false;
        const Variant value = rs->value(field);
        rs->Update();
        ++reached;
        return writeRounds(table, keyField, field, form, value, keys, key, wholeTable, running, reached);
    }
    return true;
}

// A copy into a yes/no field reads the value of every marked record first, as the field reads
// a typed one: the first it cannot read ("Yes", "X", Null) stops the change before anything is
// written. That value as the message shows it; none when every value reads.
std::optional<QString> unreadableYesNoCopy(const dao::RecordsetPtr& rs, const QString& keyField,
                                           const QList<qint32>& keys, const QString& field,
                                           const QString& content, comBusyCancelScope& running) {
    if (!content.startsWith(QLatin1String("_FIELD_"))) return std::nullopt;
    const QString source = content.mid(7);
    if (rs->Fields(field).Type() != dao::dbBoolean || !RecordsetHasField(rs, source)) return std::nullopt;
    std::optional<QString> unreadable;
    walkRecordsOfKeys(rs, keyField, keys, running, [&] {
        const Variant value = rs->value(source);
        if (yesNoOfValue(value)) return false;
        unreadable = value.isNull() ? QStringLiteral("(leer)") : value.toString();
        return true;
    });
    return unreadable;
}

// What the look at the new content, or the run as it wrote, found that stops the change.
struct Precheck {
    // A marked person would become her own father or mother.
    bool ownParent = false;
    // What the field refuses to take, as the refusal says it.
    std::optional<QString> refusal;
};

// A typed content is the same for every record: read once before the run, it says whether the
// field refuses it (a user field by its declared type) or whether it names a marked person as her
// own father or mother. What a copied field or a field function gives depends on the record; the
// run itself reads it as it writes, and its transaction takes back every record written before
// the first refusal.
Precheck checkBeforeWriting(const dao::RecordsetPtr& rs, const QString& table, const QList<qint32>& keys,
                            const QString& field, const QString& content,
                            const ZusatzfeldDefinition* declared) {
    Precheck found;
    if (content == QLatin1String("_DELETE_") || !RecordsetHasField(rs, field)) return found;
    if (content.startsWith(QLatin1String("_FIELD_")) || content.startsWith(QLatin1Char('='))) return found;
    if (declared) {
        try {
            valueForUserField(rs->Fields(field), *declared, Variant(content));
        } catch (const RuntimeException& refused) {
            found.refusal = refused.description();
        }
        return found;
    }
    if (!isParentField(table, field)) return found;
    try {
        const std::optional<qint32> given = keyFromStored(valueForField(rs->Fields(field), Variant(content)));
        found.ownParent = given && *given != 0 && keys.contains(*given);
    } catch (const RuntimeException& refused) {
        found.refusal = refused.description();
    }
    return found;
}

void reportFailure(const RuntimeError& error) {
    writeTrace(errorLogLine(QStringLiteral("comUpdateField"), error));
    showMessage(msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"),
                        {error.description}),
                msgCritical);
}

} // namespace

void comUpdateField(const QString& table, const QString& keyField, const QList<qint32>& keys, bool showDone,
                    const std::function<void()>& refresh) {
    if (keys.isEmpty()) return;
    dao::RecordsetPtr rs;
    try {
        rs = mandantDatabase->OpenRecordset(QStringLiteral("SELECT * FROM ") + sqlName(table),
                                            dao::dbOpenDynaset);
    } catch (...) {
        reportFailure(currentFailure());
        return;
    }

    QString feld;
    QString feldShown;
    QString newValue;
    const bool isPersons = table.compare(QLatin1String("PERSONEN"), Qt::CaseInsensitive) == 0;
    {
        // The person's user fields are offered under the captions the user gave them.
        const QMap<QString, QString> captions =
            isPersons ? zusatzfeldCaptions(QStringLiteral("Person"), 16) : QMap<QString, QString>();
        auto dialog = std::make_unique<comUpdateDialog>(rs, keyField, nullptr, captions);
        if (isPersons) dialog->setUserFieldKind(QStringLiteral("Person"));
        execModal(dialog.get());
        if (dialog->wasCanceled()) {
            rs->Close();
            return;
        }
        feld = dialog->getFeld();
        feldShown = dialog->getFeldShown();
        newValue = dialog->getNewValue();
    }

    // All or nothing: a failure halfway, or a function that is not found, leaves every record as
    // it was, so the user never has to find out which persons were changed.
    std::optional<RuntimeError> failure;
    bool committed = false;
    bool canceled = false;
    bool lateStop = false;
    qint64 reached = 0;
    std::optional<QString> unreadable;
    Precheck precheck;
    {
        comBusyCancelScope running;
        try {
            // The look-up of the keys reads inside the transaction too: one lock for the run
            // instead of one per record read.
            // The person's user fields hold what their definitions declare.
            const std::optional<ZusatzfeldDefinition> declaredField =
                isPersons ? zusatzfeldDeclared(QStringLiteral("Person"), feld) : std::nullopt;
            const ZusatzfeldDefinition* declared = declaredField ? &*declaredField : nullptr;
            dao::WriteTransaction transaction;
            unreadable = unreadableYesNoCopy(rs, keyField, keys, feld, newValue, running);
            if (unreadable) throw RuntimeException(runtimeError(13));
            precheck = checkBeforeWriting(rs, table, keys, feld, newValue, declared);
            if (precheck.ownParent || precheck.refusal) throw RuntimeException(runtimeError(13));
            const std::optional<SetForm> form = setFormOf(rs, feld, newValue, declared);
            const SetScope scope =
                form ? setBasedScope(table, keyField, rs, keys, *form, running) : SetScope{};
            const bool completed =
                !running.canceled() &&
                (scope.fits ? changeAllAtOnce(rs, table, keyField, keys, feld, newValue, *form, declared,
                                              scope.wholeTable, running, reached)
                            : changeEachRecord(rs, table, keyField, keys, feld, newValue, declared, running,
                                               reached, precheck.ownParent));
            // A stop that a field function swallowed still leaves the run incomplete; an Escape
            // still waiting in the queue is taken before the commit, not after it.
            if (!completed || comBusyCancelScope::letEventsRun() || running.canceled()) {
                transaction.rollback();
            } else {
                transaction.commit();
                committed = true;
                running.workDone();
            }
        } catch (...) {
            failure = currentFailure();
            // A value the field refuses is no unexpected fault: the user is told what it was.
            if (!precheck.refusal && isFieldRefusal(*failure)) precheck.refusal = failure->description;
            try {
                if (rs->EditMode() != 0) rs->CancelUpdate();
            } catch (...) {
            }
        }
        canceled = running.canceled();
        if (committed) {
            if (refresh) refresh();
            lateStop = running.finishTurn();
        }
    }

    // Stopped by the user: rolled back, whatever the statement that met the stop raised, and said
    // once. Every record is as it was, so there is no fault to trace.
    if (canceled && !committed)
        showMessage(msgText(QStringLiteral("Die Massenänderung des Feldes '$0' wurde abgebrochen. Es wurde "
                                           "nichts geändert."),
                            {feldShown}),
                    msgInformation);
    else if (precheck.ownParent)
        showMessage(msgText(QStringLiteral(
                                "Die Massenänderung des Feldes '$0' wurde nicht durchgeführt: eine Person "
                                "kann nicht ihr eigener Vater oder ihre eigene Mutter sein. Es wurde nichts "
                                "geändert."),
                            {feldShown}),
                    msgExclamation);
    else if (unreadable)
        showMessage(
            msgText(QStringLiteral("Die Massenänderung des Feldes '$0' wurde nicht durchgeführt: der Wert "
                                   "'$1' des Feldes '$2' ist kein Ja/Nein-Wert. Es wurde nichts geändert."),
                    {feldShown, *unreadable, newValue.mid(7)}),
            msgExclamation);
    // The refusal was traced where the value was read.
    else if (precheck.refusal)
        showMessage(
            msgText(QStringLiteral("Die Massenänderung des Feldes '$0' wurde nicht durchgeführt: $1 Es "
                                   "wurde nichts geändert."),
                    {feldShown, *precheck.refusal}),
            msgExclamation);
    else if (failure)
        reportFailure(*failure);
    else if (lateStop)
        showMessage(msgText(QStringLiteral("Der Abbruch kam zu spät: die Massenänderung des Feldes '$0' war "
                                           "bereits durchgeführt."),
                            {feldShown}),
                    msgInformation);
    // No marked key names a stored record (a key another tool stored as 2.5 is no key 2): nothing
    // was done, and the user is told so even where the caller wants no word when it is done.
    else if (committed && reached == 0)
        showMessage(msgText(QStringLiteral("Die Massenänderung des Feldes '$0' hat keinen der markierten "
                                           "Datensätze erreicht. Es wurde nichts geändert."),
                            {feldShown}),
                    msgExclamation);
    else if (committed && showDone)
        showMessage(
            msgText(QStringLiteral("Die Massenänderung des Feldes '$0' wurde durchgeführt!"), {feldShown}),
            msgInformation);
    dao::closeQuietly(rs);
}

} // namespace kivra

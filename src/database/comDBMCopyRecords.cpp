/*
 * Copies rows between two recordsets, converting text where the target field's type asks for it.
 * comDBMCopyRecords builds the field map once from the source's names, and comDBMCopyRecordLoop
 * then walks the source and calls comDBMCopyRecord for each row. Values and rows the target
 * refuses don't stop the walk: they are gathered in one list shared by the process and written out
 * after the last row. Copies must therefore run one after another, since each loop empties that
 * list.
 */
#include "database/comDBMCopyRecords.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "shell/comProgressLogger.h"

#include <QDate>
#include <QRegularExpression>

namespace kivra {

namespace {

// Refusals of the current copy, shown in the progress log after its count so that the count
// stays on the table's line.
QStringList& pendingRefusals() {
    // Emptied when a loop starts and again before it prints, so lines left by a copy that ended in
    // an exception don't turn up in the next one.
    static QStringList lines;
    return lines;
}

void noteRefusal(const dao::DaoError& e) {
    const QString line = QStringLiteral("comDBMCopyRecord() Fehler ") + QString::number(e.number()) +
                         QStringLiteral(": '") + e.description() + QStringLiteral("'");
    pendingRefusals() << line;
}

// Two digits split at 30: "29" gives 2029, "30" gives 1930. Four digits are taken as they stand.
int yearOf(const QString& digits) {
    int y = digits.toInt();
    if (digits.size() <= 2) y += y < 30 ? 2000 : 1900;
    return y;
}

// A text holding a calendar date (day.month.year or year-month-day, a time may follow) as a
// day number; nothing when it holds none.
std::optional<double> calendarDate(const QString& text) {
    static const QRegularExpression german(QStringLiteral(
        "^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}|\\d{2})(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    // Both patterns keep the time in groups 4 to 6, so the code after the branch reads it from
    // whichever matched.
    static const QRegularExpression iso(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    int y = 0, m = 0, d = 0;
    QRegularExpressionMatch match = german.match(text);
    if (match.hasMatch()) {
        d = match.captured(1).toInt();
        m = match.captured(2).toInt();
        y = yearOf(match.captured(3));
    } else {
        match = iso.match(text);
        if (!match.hasMatch()) return std::nullopt;
        y = match.captured(1).toInt();
        m = match.captured(2).toInt();
        d = match.captured(3).toInt();
    }
    // Catches what the patterns let through, such as 31.2.2024.
    if (!QDate(y, m, d).isValid()) return std::nullopt;
    double days = dateSerial(y, m, d);
    if (!match.captured(4).isEmpty()) {
        // Missing seconds leave group 6 empty, which toInt() reads as 0: "1.2.29 7:05" becomes 1
        // February 2029, 07:05:00. An hour of 24 makes the whole text no date.
        const int h = match.captured(4).toInt(), n = match.captured(5).toInt(), s = match.captured(6).toInt();
        if (h > 23 || n > 59 || s > 59) return std::nullopt;
        days += timeSerial(h, n, s);
    }
    return days;
}

// Null passes unchanged, and so does any pair of types not handled here, such as a memo into a
// date field; setValue() then takes or refuses it.
Variant adapted(const Variant& value, int sourceType, const dao::Field& target) {
    const bool sourceText = sourceType == dao::dbText || sourceType == dao::dbMemo;
    if (target.Type() == dao::dbDate && sourceType == dao::dbText) {
        if (value.isNull()) return value;
        if (const std::optional<double> days = calendarDate(value.toString()))
            return Variant::fromDate(*days);
        return Variant(timeFromText(value, QString()));
    }
    // Text into a text field is cut to the field's size, a memo too, rather than refused.
    if (target.Type() == dao::dbText && sourceText) {
        if (value.isNull()) return value;
        return Variant(value.toString().left(target.Size()));
    }
    return value;
}

} // namespace

// Works in two passes, so a marked name may stand before or after its plain one: NAME first maps
// to itself, then NAME__ takes over as the source of that pair. NAME__ alone gets a new pair with
// the target NAME.
CopyFieldMap copyFieldMap(const QStringList& sourceFields) {
    CopyFieldMap map;
    const QString marker = QStringLiteral("__");
    for (const QString& name : sourceFields)
        if (!name.contains(marker)) map.append({name, name});
    for (const QString& name : sourceFields) {
        if (!name.contains(marker)) continue;
        const QString target = QString(name).remove(marker);
        bool matched = false;
        for (CopyFieldPair& pair : map) {
            if (pair.source == target) {
                pair.source = name;
                matched = true;
                break;
            }
        }
        if (!matched) map.append({name, target});
    }
    return map;
}

// A refused value costs only its field: the row is still stored and refused stays false. Only a
// failed Update() sets it.
bool comDBMCopyRecord(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const CopyFieldMap& map, const QString& unique, bool* refused) {
    if (refused) *refused = false;
    if (!unique.isEmpty()) {
        try {
            // Searches the target's current index, so the caller must have chosen the one of the
            // unique column. A match returns before AddNew(), leaving no row begun.
            target->Seek(QStringLiteral("="), {source->value(unique)});
            if (!target->NoMatch()) return false;
        } catch (const dao::DaoError&) {
            // Without a usable index every row is copied.
        }
    }
    const QStringList sourceFields = source->fieldNames();
    const QStringList targetFields = target->fieldNames();
    target->AddNew();
    for (const CopyFieldPair& pair : map) {
        if (!targetFields.contains(pair.target, Qt::CaseInsensitive) ||
            !sourceFields.contains(pair.source, Qt::CaseInsensitive))
            continue;
        try {
            const dao::Field from = source->Fields(pair.source);
            const dao::Field to = target->Fields(pair.target);
            to.setValue(adapted(from.Value(), from.Type(), to));
        } catch (const dao::DaoError& e) {
            // The field keeps its default.
            noteRefusal(e);
        }
    }
    try {
        target->Update();
    } catch (const dao::DaoError& e) {
        noteRefusal(e);
        try {
            // Drops the begun row so that the next source row can start its own.
            target->CancelUpdate();
        } catch (const dao::DaoError&) {
        }
        if (refused) *refused = true;
        return false;
    }
    return true;
}

int comDBMCopyRecordLoop(const dao::RecordsetPtr& source, const CopyFieldMap& map,
                         const dao::RecordsetPtr& target, const QString& unique) {
    pendingRefusals().clear();
    qint32 count = 0;
    int refusedRows = 0;
    // Both flags set together mean an empty recordset, which has no first row to move to.
    if (!source->isEOF() || !source->isBOF()) source->MoveFirst();
    while (!source->isEOF()) {
        bool refused = false;
        const bool stored = comDBMCopyRecord(source, target, map, unique, &refused);
        source->MoveNext();
        if (refused) ++refusedRows;
        // With one row stored, one skipped and one refused, the log counts 1 and the function
        // returns 1.
        if (stored) comProgressLoggerCount(++count, false);
    }
    comProgressLoggerCount(count, true);
    const QStringList refusals = pendingRefusals();
    pendingRefusals().clear();
    // The progress log writes its lines to the general log as well.
    for (const QString& line : refusals) {
        if (comProgressLoggerWindow())
            comProgressLoggerAdd(line);
        else
            writeLog(line);
    }
    return refusedRows;
}

int comDBMCopyRecords(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const QString& unique) {
    return comDBMCopyRecordLoop(source, copyFieldMap(source->fieldNames()), target, unique);
}

} // namespace kivra

#include "database/comDBMCopy.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DaoTypes.h"
#include "shell_ui/comProgressLogger.h"

#include <QRegularExpression>
#include <utility>

namespace kivra {

namespace {

int fieldIndex(const dao::RecordsetPtr& rs, const QString& name) {
    const QStringList names = rs->fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A text that names a calendar date (day.month.year or year-month-day, a time may follow)
// becomes that date; only texts without a date are read as a time of day.
Variant dateTimeValue(const Variant& value) {
    static const QRegularExpression calendar(
        QStringLiteral("^\\s*(\\d{1,2}\\.\\d{1,2}\\.\\d{2,4}|\\d{4}-\\d{1,2}-\\d{1,2})([ "
                       "T]\\d{1,2}:\\d{2}(:\\d{2})?)?\\s*$"));
    const QString text = value.toString();
    if (calendar.match(text).hasMatch()) {
        QString datePart = text.trimmed();
        QString timePart;
        const qsizetype sep = datePart.indexOf(QRegularExpression(QStringLiteral("[ T]")));
        if (sep > 0) {
            timePart = datePart.mid(sep + 1);
            datePart.truncate(sep);
        }
        double day = dateFromText(datePart, 0).toDate();
        if (day != 0 && !timePart.isEmpty()) {
            const QStringList t = timePart.split(QLatin1Char(':'));
            day = joinDayAndTime(day, timeSerial(t.value(0).toInt(), t.value(1).toInt(), t.value(2).toInt()));
        }
        return Variant::fromDate(day);
    }
    return timeFromText(value, QString());
}

// Refusals are collected while the rows run and reported after the final count, so the
// running count keeps rewriting the table's own line of the progress log.
QStringList& pendingRefusals() {
    static QStringList lines;
    return lines;
}

void logRefusal(const dao::DaoError& e) {
    pendingRefusals().append(errorLogLine(QStringLiteral("comDBMCopyRecord"), failureOf(e)));
}

void reportRefusals() {
    const QStringList lines = std::exchange(pendingRefusals(), {});
    for (const QString& line : lines) {
        // The progress log writes its lines to the general log itself.
        if (comProgressLoggerRunning())
            comProgressLoggerAdd(line, false);
        else
            writeLog(line);
    }
}

} // namespace

comDBMFieldMap comDBMBuildFieldMap(const dao::RecordsetPtr& source) {
    comDBMFieldMap map;
    const QStringList names = source->fieldNames();
    for (const QString& name : names)
        if (!name.contains(QLatin1String("__"))) map.append({name, name});
    for (const QString& name : names) {
        if (!name.contains(QLatin1String("__"))) continue;
        QString target = name;
        target.remove(QLatin1String("__"));
        bool replaced = false;
        for (auto& pair : map) {
            if (pair.first == target) {
                pair.first = name;
                replaced = true;
                break;
            }
        }
        if (!replaced) map.append({name, target});
    }
    return map;
}

int comDBMCopyRecords(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const QString& uniqueColumn) {
    return comDBMCopyRecordLoop(source, comDBMBuildFieldMap(source), target, uniqueColumn);
}

int comDBMCopyRecordLoop(const dao::RecordsetPtr& source, const comDBMFieldMap& map,
                         const dao::RecordsetPtr& target, const QString& uniqueColumn) {
    qint32 count = 0;
    int refused = 0;
    if (!source->isEOF()) source->MoveFirst();
    while (!source->isEOF()) {
        const comDBMCopyResult r = comDBMCopyRecord(source, target, map, uniqueColumn);
        source->MoveNext();
        if (r == comDBMCopyResult::Added) {
            ++count;
            comProgressLoggerCount(count, false);
        } else if (r == comDBMCopyResult::Refused) {
            ++refused;
        }
    }
    comProgressLoggerCount(count, true);
    reportRefusals();
    return refused;
}

comDBMCopyResult comDBMCopyRecord(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                                  const comDBMFieldMap& map, const QString& uniqueColumn) {
    if (!uniqueColumn.isEmpty()) {
        try {
            target->Seek(QStringLiteral("="), dao::Params{source->value(uniqueColumn)});
            if (!target->NoMatch()) return comDBMCopyResult::Skipped;
        } catch (const dao::DaoError&) {
        }
    }
    target->AddNew();
    for (const auto& [sourceName, targetName] : map) {
        const int ti = fieldIndex(target, targetName);
        const int si = fieldIndex(source, sourceName);
        if (ti < 0 || si < 0) continue;
        try {
            dao::Field to = target->Fields(ti);
            dao::Field from = source->Fields(si);
            const Variant v = from.Value();
            const int toType = to.Type();
            const int fromType = from.Type();
            if (toType == dao::dbDate && fromType == dao::dbText) {
                to.setValue(v.isNull() ? Variant::null() : dateTimeValue(v));
            } else if (toType == dao::dbText && (fromType == dao::dbText || fromType == dao::dbMemo)) {
                to.setValue(v.isNull() ? Variant::null() : Variant(leftWhole(v.toString(), to.Size())));
            } else {
                to.setValue(v);
            }
        } catch (const dao::DaoError& e) {
            logRefusal(e);
        }
    }
    try {
        target->Update();
    } catch (const dao::DaoError& e) {
        logRefusal(e);
        target->CancelUpdate();
        return comDBMCopyResult::Refused;
    }
    return comDBMCopyResult::Added;
}

} // namespace kivra

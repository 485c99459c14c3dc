#include "database/comDBMCopy.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DaoTypes.h"
#include "shell_ui/comProgressLogger.h"

#include "platform/variant/comTypedText.h"

#include <QRegularExpression>
#include <optional>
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
// becomes that moment. Every other text reads as the person sheet's date reader reads it: a year
// alone is the first of January of that year, "9:30" that time on day 0. Digits alone are never
// the time of a clock ("1850" at 18:50): our columns hold dates, and no date column means that
// hour. None for a text that reads as neither (a day the month does not have, "930", "abc"): 0
// would be 30.12.1899, a day nobody wrote.
std::optional<double> dateTimeValue(const QString& text) {
    static const QRegularExpression calendar(
        QStringLiteral("^\\s*(\\d{1,2}\\.\\d{1,2}\\.\\d{2,4}|\\d{4}-\\d{1,2}-\\d{1,2})([ "
                       "T]\\d{1,2}:\\d{2}(:\\d{2})?)?\\s*$"));
    QString moment = text.trimmed();
    // The ISO form's "T" between day and time is the date reader's blank.
    if (calendar.match(text).hasMatch()) {
        const qsizetype t = moment.indexOf(QLatin1Char('T'));
        if (t > 0) moment[t] = QLatin1Char(' ');
    }
    return dateFromTypedText(moment);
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
        if (r == comDBMCopyResult::Added || r == comDBMCopyResult::AddedWithoutRefused) {
            ++count;
            comProgressLoggerCount(count, false);
        }
        if (r == comDBMCopyResult::Refused || r == comDBMCopyResult::AddedWithoutRefused) ++refused;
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
    bool valueRefused = false;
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
                const QString text = v.isNull() ? QString() : v.toString();
                if (text.trimmed().isEmpty()) {
                    to.setValue(Variant::null());
                } else if (const std::optional<double> moment = dateTimeValue(text)) {
                    to.setValue(Variant::fromDate(*moment));
                } else {
                    throw dao::DaoError(dao::err::TypeMismatch, unreadDateWords(text, targetName));
                }
            } else if (toType == dao::dbText && (fromType == dao::dbText || fromType == dao::dbMemo)) {
                to.setValue(v.isNull() ? Variant::null() : Variant(leftWhole(v.toString(), to.Size())));
            } else {
                to.setValue(v);
            }
        } catch (const dao::DaoError& e) {
            logRefusal(e);
            valueRefused = true;
        }
    }
    try {
        target->Update();
    } catch (const dao::DaoError& e) {
        logRefusal(e);
        target->CancelUpdate();
        return comDBMCopyResult::Refused;
    }
    return valueRefused ? comDBMCopyResult::AddedWithoutRefused : comDBMCopyResult::Added;
}

} // namespace kivra

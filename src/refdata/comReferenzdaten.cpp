#include "refdata/comReferenzdaten.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"

namespace kivra {

namespace {

void openReferenceList(const QString& kind, const QString& title, const QString& sort, int maxLen) {
    callHook(hooks().showReferenceList, "showReferenceList", QStringLiteral("VORLAGEN"),
             QStringLiteral("VORLAGE"), kind, title, sort, maxLen, 0);
}

} // namespace

bool referenceListNames(const QString& table, const QString& column, QString& sqlTable, QString& sqlColumn) {
    // The one spelling each accepted table and column has, so the statements carry ours and
    // never the caller's text.
    const QString t = table.trimmed().toUpper();
    const QString c = column.trimmed().toUpper();
    if (t == QLatin1String("VORLAGEN") && c == QLatin1String("VORLAGE")) {
        sqlTable = QStringLiteral("VORLAGEN");
        sqlColumn = QStringLiteral("VORLAGE");
        return true;
    }
    if (t == QLatin1String("ZUSATZLISTEN") && c == QLatin1String("INHALT")) {
        sqlTable = QStringLiteral("ZUSATZLISTEN");
        sqlColumn = QStringLiteral("INHALT");
        return true;
    }
    writeLog(QStringLiteral("Referenzdaten: Tabelle '") + table + QStringLiteral("' mit Feld '") + column +
             QStringLiteral("' ist keine Referenzliste."));
    return false;
}

QString referenceKindCondition(const QString& kind) {
    if (IsEmptyOrNull(kind)) return QString();
    return QStringLiteral("[ART]=") + dao::sqlQuote(kind);
}

QString referenceValueCondition(const QString& column, const QString& value, const QString& kind) {
    const QString valueTest = QLatin1Char('[') + column + QStringLiteral("]=") + dao::sqlQuote(value);
    if (IsEmptyOrNull(kind)) return valueTest;
    return referenceKindCondition(kind) + QStringLiteral(" AND ") + valueTest;
}

bool comReferenzdatenExists(const QString& value, const QString& table, const QString& column,
                            const QString& kind) {
    QString t, c;
    if (!referenceListNames(table, column, t, c)) return false;
    const QString sql = QStringLiteral("SELECT ") + c + QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE ") +
                        referenceValueCondition(c, value, kind);
    return !IsEmptyOrNull(DLookUp(c, sql, globalDatabase, Variant(QString())));
}

bool comReferenzdatenAddIfMissing(const QString& value, const QString& table, const QString& column,
                                  const QString& kind, bool noAsk) {
    QString t, c;
    if (!referenceListNames(table, column, t, c)) return false;
    if (value.isEmpty() || comReferenzdatenExists(value, t, c, kind)) return false;
    if (!noAsk &&
        !askYesNo(msgText(QStringLiteral("Dieser Datensatz ist noch nicht in der Referenztabelle! Übernehmen?")),
                  ansYes))
        return false;
    const QString sql =
        IsEmptyOrNull(kind)
            ? QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + c + QStringLiteral(") SELECT ") +
                  dao::sqlQuote(value)
            : QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (ART, ") + c + QStringLiteral(") SELECT ") +
                  dao::sqlQuote(kind) + QStringLiteral(", ") + dao::sqlQuote(value);
    try {
        if (!globalDatabase) throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
        globalDatabase->Execute(sql, dao::dbFailOnError);
    } catch (...) {
        // The user typed the value into a sheet that keeps it anyway; the list just stays without it.
        writeLog(errorLogLine(QStringLiteral("comReferenzdatenAddIfMissing"), currentFailure()));
        return false;
    }
    comReferenzdatenNotifyUpdate(value);
    return true;
}

void comReferenzdatenEditBerufe() {
    openReferenceList(QStringLiteral("Beruf"), QStringLiteral("Beruf"), QStringLiteral("Nein"), 0);
}

void comReferenzdatenEditDokumenttypen() {
    openReferenceList(QStringLiteral("Dokumenttyp"), QStringLiteral("Dokument-Kategorie"), QStringLiteral("Ja"),
                      25);
}

void comReferenzdatenEditNotizvorlagen(const QString& suffix) {
    openReferenceList(QStringLiteral("Notiz-") + suffix, QStringLiteral("Notizvorlage"), QStringLiteral("Nein"),
                      0);
}

void comReferenzdatenShowOrtsverzeichnis() {}

void comReferenzdatenNotifyUpdate(const QString& value) {
    callHook(hooks().notifyUpdateRefDat, "notifyUpdateRefDat", value);
}

void comReferenzdatenNotifyPLZUpdate(const QString& country, const QString& postalCode, const QString& town) {
    callHook(hooks().notifyUpdatePLZ, "notifyUpdatePLZ", country, postalCode, town);
}

} // namespace kivra

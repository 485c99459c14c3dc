/*
 * Serves value lists kept in VORLAGEN and ZUSATZLISTEN and the place directory PLZORT. For a value
 * list, referenceListNames first turns the caller's table and column into fixed names, the
 * condition builders add kind and value, and the exists and add functions run the resulting SQL
 * against globalDatabase. A place travels as a LandPLZOrt: the lookup fills its gaps from PLZORT
 * or from the modal place list, and IsValid tells the caller whether to take it over. Successful
 * changes made here end in a notify call, which lets open windows refresh. The flag lookupRunning
 * is the state the place lookup keeps between calls.
 */
#include "refdata/comReferenzdaten.h"

#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFormMembers.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "refdata/comReferenzdatenPLZEigenschaften.h"
#include "refdata/comReferenzdatenPLZListe.h"

#include <limits>

namespace kivra {

namespace {

// Runs through a hook, so this code needs no direct tie to the list window. Table and column are
// fixed here; the callers below vary kind, title, sort flag and length.
void openReferenceList(const QString& kind, const QString& title, const QString& sort, int maxLen) {
    callHook(hooks().showReferenceList, "showReferenceList", QStringLiteral("VORLAGEN"),
             QStringLiteral("VORLAGE"), kind, title, sort, maxLen, 0);
}

} // namespace

// Table and column are accepted as a pair: " vorlagen " with "Vorlage" gives VORLAGEN and VORLAGE,
// while VORLAGEN with INHALT is refused although both names occur. On a refusal the two output
// strings stay untouched, so a caller has to test the result before using them.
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
    // The caller's own spelling goes to the log rather than the trimmed capitals, so the entry
    // shows what was really passed.
    writeLog(QStringLiteral("Referenzdaten: Tabelle '") + table + QStringLiteral("' mit Feld '") + column +
             QStringLiteral("' ist keine Referenzliste."));
    return false;
}

// A blank kind gives no condition at all, so a caller must then leave out its WHERE as well.
QString referenceKindCondition(const QString& kind) {
    if (IsEmptyOrNull(kind)) return QString();
    return QStringLiteral("[ART]=") + dao::sqlQuote(kind);
}

// The column is put between the brackets as it stands and only the value and the kind are quoted,
// which is why the column has to come from referenceListNames.
QString referenceValueCondition(const QString& column, const QString& value, const QString& kind) {
    const QString valueTest = QLatin1Char('[') + column + QStringLiteral("]=") + dao::sqlQuote(value);
    if (IsEmptyOrNull(kind)) return valueTest;
    return referenceKindCondition(kind) + QStringLiteral(" AND ") + valueTest;
}

bool comReferenzdatenExists(const QString& value, const QString& table, const QString& column,
                            const QString& kind) {
    QString t, c;
    if (!referenceListNames(table, column, t, c)) return false;
    // Selects the value column itself, so a non-blank result proves that a row matched. A row
    // whose stored value is blank therefore counts as not found.
    const QString sql = QStringLiteral("SELECT ") + c + QStringLiteral(" FROM ") + t +
                        QStringLiteral(" WHERE ") + referenceValueCondition(c, value, kind);
    return !IsEmptyOrNull(DLookUp(c, sql, globalDatabase, Variant(QString())));
}

// The checks run from cheap to costly: list names, then empty or known value, then the question,
// then the insert. The user is thus not asked about a value that could not be added or is there
// already.
bool comReferenzdatenAddIfMissing(const QString& value, const QString& table, const QString& column,
                                  const QString& kind, bool noAsk) {
    QString t, c;
    if (!referenceListNames(table, column, t, c)) return false;
    // Passing the fixed names t and c on is harmless, because referenceListNames maps them to
    // themselves.
    if (value.isEmpty() || comReferenzdatenExists(value, t, c, kind)) return false;
    if (!noAsk && !askYesNo(msgText(QStringLiteral(
                                "Dieser Datensatz ist noch nicht in der Referenztabelle! Übernehmen?")),
                            ansYes))
        return false;
    // Kind "Beruf" and value "Maler" in VORLAGEN fill ART and VORLAGE of one new row. With a blank
    // kind ART is not named, so the row keeps whatever the table gives that column.
    const QString sql = IsEmptyOrNull(kind) ? QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + c +
                                                  QStringLiteral(") SELECT ") + dao::sqlQuote(value)
                                            : QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (ART, ") +
                                                  c + QStringLiteral(") SELECT ") + dao::sqlQuote(kind) +
                                                  QStringLiteral(", ") + dao::sqlQuote(value);
    try {
        // Thrown inside the try block so that a missing database takes the same path as a failed
        // insert: logged, answered with false and without a broadcast.
        if (!globalDatabase)
            throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
        globalDatabase->Execute(sql, dao::dbFailOnError);
    } catch (...) {
        // The user typed the value into a sheet that keeps it anyway; the list just stays without it.
        writeLog(errorLogLine(QStringLiteral("comReferenzdatenAddIfMissing"), currentFailure()));
        return false;
    }
    // Comes after the insert, so windows that reload their lists on this call can already find the
    // new row.
    comReferenzdatenNotifyUpdate(value);
    return true;
}

void comReferenzdatenEditBerufe() {
    openReferenceList(QStringLiteral("Beruf"), QStringLiteral("Beruf"), QStringLiteral("Nein"), 0);
}

void comReferenzdatenEditDokumenttypen() {
    openReferenceList(QStringLiteral("Dokumenttyp"), QStringLiteral("Dokument-Kategorie"),
                      QStringLiteral("Ja"), 25);
}

// The suffix becomes part of the kind, so different suffixes lead to separate sets of note
// templates under the same window title.
void comReferenzdatenEditNotizvorlagen(const QString& suffix) {
    openReferenceList(QStringLiteral("Notiz-") + suffix, QStringLiteral("Notizvorlage"),
                      QStringLiteral("Nein"), 0);
}

void comReferenzdatenShowOrtsverzeichnis() {
    comReferenzdatenPLZListe list;
    // The third argument false opens the list for browsing; comReferenzdatenSelectPlace passes
    // true to pick a place. Nothing is read back from the list here.
    list.constructor(QString(), QString(), false, QString());
    execModal(&list);
}

void comReferenzdatenNotifyUpdate(const QString& value) {
    notifyUpdateRefDat(value);
}

void comReferenzdatenNotifyPLZUpdate(const QString& country, const QString& postalCode, const QString& town) {
    notifyUpdatePLZ(country, postalCode, town);
}

// ---- The place directory ----

namespace {

QString quoted(const QString& text) {
    return dao::sqlQuote(text);
}

// The first row's value of a field, "" when there is none or the statement fails.
QString lookupText(const QString& field, const QString& statement) {
    return CStrErrorless(DLookUp(field, statement, globalDatabase, Variant(QString())));
}

// The statement of the places of one country and postal code; the restricted pick lists these.
QString placesOfPostalCode(const QString& land, const QString& plz) {
    // Ends inside the WHERE clause with no ordering after it, because the dialling code lookup
    // appends a further AND condition to this text.
    return QStringLiteral("SELECT * FROM PLZORT WHERE [LAND]=") + quoted(land) +
           QStringLiteral(" AND [PLZ]=") + quoted(plz);
}

// The town of country and postal code: one place gives its town at once, several are offered in
// the place list, none leaves the place as it is.
void completeTown(LandPLZOrt& place) {
    if (!globalDatabase) return;
    const QString statement = placesOfPostalCode(place.Land, place.PLZ);
    int count = 0;
    QString town;
    try {
        dao::RecordsetPtr rs = globalDatabase->OpenRecordset(statement, dao::dbOpenSnapshot);
        if (!rs->isEOF()) {
            // A DAO snapshot counts just the rows visited so far, so the move to the last row
            // makes RecordCount complete. The move back to the first row is needed before ORT is
            // read, otherwise the town would come from the last row.
            rs->MoveLast();
            count = rs->RecordCount();
            rs->MoveFirst();
            town = CStrErrorless(rs->value(QStringLiteral("ORT")));
        }
        rs->Close();
    } catch (...) {
        // A failed read leaves the place as it was passed in; the caller then judges it by the
        // town it already holds.
        writeLog(errorLogLine(QStringLiteral("comReferenzdatenLookupPlace"), currentFailure()));
        return;
    }
    // The whole place is replaced by the pick, not just the town, so a pick that ends without a
    // valid place also overwrites country and postal code in this copy. The pick gets the same
    // statement that was counted, so it offers the same towns.
    if (count == 1)
        place.Ort = town;
    else if (count > 1)
        place = comReferenzdatenSelectPlace(place.Land, place.PLZ, statement);
}

// Set while a lookup runs: the pick it may open hands the focus around, and the sheet's
// handlers must not start a second lookup under the open list.
bool lookupRunning = false;

// The leading decimal number of a text ("5", "12 Stellen"); 0 when it starts otherwise.
int leadingNumber(const QString& text) {
    // A sign is not accepted, so "-5" gives 0. The test for codes below 128 keeps out digits of
    // other scripts, for which subtracting '0' would give a wrong number. The 64-bit value cannot
    // overflow, because the loop leaves as soon as it passes the int maximum.
    const QString t = text.trimmed();
    qint64 value = 0;
    int i = 0;
    for (; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128; ++i) {
        value = value * 10 + (t.at(i).unicode() - '0');
        if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

} // namespace

// Works by which part is missing: two known parts look up the third, and a complete place is
// checked. A part the user has just left blank is not filled in again, so clearing a field sticks.
// Early returns hand back the input with IsValid false.
LandPLZOrt comReferenzdatenLookupPlace(const QString& changed, const QString& land, const QString& plz,
                                       const QString& ort) {
    LandPLZOrt place{land, plz, ort, QString(), false};
    // Must stand before the flag is set and before Reset exists; a nested call would otherwise
    // clear the flag of the lookup still running.
    if (lookupRunning) return place;
    lookupRunning = true;
    // The destructor clears the flag on each way out, the early returns and exceptions included.
    // Without it one missed reset would switch off lookups for the rest of the session.
    struct Reset {
        ~Reset() { lookupRunning = false; }
    } reset;
    const QString field = changed.toUpper();
    if (IsEmptyOrNull(land)) {
        if (field == QLatin1String("LAND") || IsEmptyOrNull(plz) || IsEmptyOrNull(ort)) return place;
        place.Land =
            lookupText(QStringLiteral("LAND"), QStringLiteral("SELECT * FROM PLZORT WHERE [PLZ]=") +
                                                   quoted(plz) + QStringLiteral(" AND [ORT]=") + quoted(ort));
        place.IsValid = !IsEmptyOrNull(place.Land);
    } else if (IsEmptyOrNull(plz)) {
        if (field == QLatin1String("PLZ") || IsEmptyOrNull(ort)) return place;
        place.PLZ =
            lookupText(QStringLiteral("PLZ"), QStringLiteral("SELECT * FROM PLZORT WHERE [LAND]=") +
                                                  quoted(land) + QStringLiteral(" AND [ORT]=") + quoted(ort));
        place.IsValid = !IsEmptyOrNull(place.PLZ);
    } else if (IsEmptyOrNull(ort)) {
        if (field == QLatin1String("ORT")) return place;
        completeTown(place);
        place.IsValid = !IsEmptyOrNull(place.Ort);
    } else {
        place.IsValid = comReferenzdatenPlaceExists(land, plz, ort);
        // A new postal code makes the old town doubtful, so the town is looked up again. After a
        // change of country or town an unknown combination is just reported as not valid.
        if (!place.IsValid && field == QLatin1String("PLZ")) {
            completeTown(place);
            place.IsValid = !IsEmptyOrNull(place.Ort);
        }
    }
    // Fetched last because it needs the final country, postal code and town. It also replaces the
    // code that a pick brought along.
    if (place.IsValid)
        place.Vorwahl =
            lookupText(QStringLiteral("VORWAHL"), placesOfPostalCode(place.Land, place.PLZ) +
                                                      QStringLiteral(" AND [ORT]=") + quoted(place.Ort));
    return place;
}

// The results are read from the list object after the modal run, while it still exists, and
// returned as a separate place.
LandPLZOrt comReferenzdatenSelectPlace(const QString& l_Land, const QString& l_plz, const QString& l_sSQL) {
    comBusyCursor busy;
    comReferenzdatenPLZListe list;
    list.constructor(l_Land, l_plz, true, l_sSQL);
    execModal(&list);
    return LandPLZOrt{list.getLandPLZOrtLand(), list.getLandPLZOrtPLZ(), list.getLandPLZOrtOrt(),
                      list.getLandPLZOrtVorwahl(), list.getLandPLZOrtIsValid()};
}

// The broadcast carries what the editor returned, since the place was not known before the call.
LandPLZOrt comReferenzdatenNewPlace() {
    LandPLZOrt place = comReferenzdatenShowPlaceProperties(QString(), QString(), QString());
    if (place.IsValid) comReferenzdatenNotifyPLZUpdate(place.Land, place.PLZ, place.Ort);
    return place;
}

// Announces the edited values, not the ones passed in, because the edit may have changed the key
// itself.
bool comReferenzdatenEditPlace(const QString& land, const QString& plz, const QString& ort) {
    const LandPLZOrt place = comReferenzdatenShowPlaceProperties(land, plz, ort);
    if (!place.IsValid) return false;
    comReferenzdatenNotifyPLZUpdate(place.Land, place.PLZ, place.Ort);
    return true;
}

namespace {

const QString deleteFailedText = QStringLiteral("Fehler beim Löschen: '$0'");

// Deletes the places in one transaction of the workspace, all or none; a failure is rolled back
// and shown. True when committed.
bool deletePlacesInTransaction(const QList<LandPLZOrt>& places) {
    QString failure;
    {
        comBusyCursor busy;
        try {
            if (!globalDatabase) throw RuntimeException(runtimeError(91));
            // Declared inside the try block, so an exception from one of the deletes destroys it
            // before commit is reached. The flag dbFailOnError matters here: it makes a failed
            // delete raise that exception.
            dao::WriteTransaction transaction;
            for (const LandPLZOrt& p : places)
                globalDatabase->Execute(
                    QStringLiteral("DELETE FROM PLZORT WHERE [Land]=? AND [PLZ]=? AND [Ort]=?"),
                    {Variant(p.Land), Variant(p.PLZ), Variant(p.Ort)}, dao::dbFailOnError);
            transaction.commit();
            return true;
        } catch (...) {
            // Has to be read inside the handler, while the exception is still the current one.
            failure = currentFailure().description;
        }
    }
    showMessage(msgText(deleteFailedText, {failure}), msgCritical);
    return false;
}

} // namespace

// The question names the place, as "DE-12345 Ort" would appear for such values. The broadcast
// follows the commit, so a No or a failed deletion triggers no refresh.
bool comReferenzdatenDeletePlace(const QString& land, const QString& plz, const QString& ort) {
    if (!askYesNo(
            msgText(QStringLiteral("Soll der Ort '$0-$1 $2' wirklich gelöscht werden?"), {land, plz, ort}),
            ansNo))
        return false;
    if (!deletePlacesInTransaction({LandPLZOrt{land, plz, ort, QString(), true}})) return false;
    comReferenzdatenNotifyPLZUpdate(land, plz, ort);
    return true;
}

bool comReferenzdatenDeletePlaces(const QList<LandPLZOrt>& places) {
    // Avoids a question about nothing and guarantees that places.last() below has an element.
    if (places.isEmpty()) return false;
    if (!askYesNo(QStringLiteral("Sind Sie sicher, alle markierten Datensätze unwiederbringlich zu löschen?"),
                  ansNo))
        return false;
    if (!deletePlacesInTransaction(places)) return false;
    // One refresh stands for the whole deletion and carries the values of the last place in the
    // list.
    const LandPLZOrt& last = places.last();
    comReferenzdatenNotifyPLZUpdate(last.Land, last.PLZ, last.Ort);
    return true;
}

LandPLZOrt comReferenzdatenShowPlaceProperties(const QString& l_Land, const QString& l_plz,
                                               const QString& l_ort) {
    comReferenzdatenPLZEigenschaften editor;
    editor.constructor(l_Land, l_plz, l_ort);
    execModal(&editor);
    // IsValid here means that the editor reported a change. Closing it unchanged gives an empty
    // place, so the new and edit functions skip their broadcast.
    if (!editor.wasChanged()) return LandPLZOrt{};
    return LandPLZOrt{editor.getLand(), editor.getPLZ(), editor.getOrt(), editor.getVorwahl(), true};
}

bool comReferenzdatenPlaceExists(const QString& land, const QString& plz, const QString& ort) {
    return !IsEmptyOrNull(
        lookupText(QStringLiteral("PLZ"), QStringLiteral("SELECT PLZ FROM PLZORT WHERE [Land]=") +
                                              quoted(land) + QStringLiteral(" AND [PLZ]=") + quoted(plz) +
                                              QStringLiteral(" AND [Ort]=") + quoted(ort)));
}

// The length comes from LAND.PLZLEN when that table exists, and from the setting when this gives
// 0. For "DE" without a LAND entry and with maximum 10, the seed is "5" and a setting still at
// that value gives 5.
int comReferenzdatenGetPLZLength(const QString& country, int maximum) {
    const QString prefix = QStringLiteral("PLZ.Länge.");
    if (IsEmptyOrNull(country)) {
        // Asking for no country seeds the lengths of the usual countries for the user to see.
        getProperty(prefix + QStringLiteral("DE"), QStringLiteral("5"));
        getProperty(prefix + QStringLiteral("AT"), QStringLiteral("4"));
        getProperty(prefix + QStringLiteral("CH"), QStringLiteral("4"));
        return 0;
    }
    int length = 0;
    if (TableExists(globalDatabase, QStringLiteral("LAND")))
        length =
            CLngErrorless(DLookUp(QStringLiteral("PLZLEN"),
                                  QStringLiteral("SELECT PLZLEN FROM LAND WHERE KEY = ") + quoted(country),
                                  globalDatabase, Variant(0)));
    if (length == 0) {
        // The usual countries start from their own lengths: seeding them with the caller's maximum
        // would lose the limit the user never set.
        QString seed = QString::number(maximum);
        const QString upper = country.toUpper();
        if (upper == QLatin1String("DE"))
            seed = QStringLiteral("5");
        else if (upper == QLatin1String("AT") || upper == QLatin1String("CH"))
            seed = QStringLiteral("4");
        length = leadingNumber(getProperty(prefix + country, seed));
    }
    // A stored length of 12 with maximum 10 gives 10, and so does a negative length or a setting
    // that does not start with a digit.
    if (length < 1 || length > maximum) return maximum;
    return length;
}

} // namespace kivra

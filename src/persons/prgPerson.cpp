#include "persons/prgPerson.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "persons/kivPersonSelect.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/kivReferenzPersonenliste.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "reports/comTemplateVariables.h"

#include <QSet>

namespace kivra {

namespace {

// Keys reach statements only as the decimal digits of a long.
QString keyText(qint32 key) {
    return QString::number(key);
}

QString searchTermOf(qint32 key) {
    return CStrErrorless(DLookUp(QStringLiteral("SUCHCODE"),
                                 QStringLiteral("SELECT SUCHCODE FROM PERSONEN WHERE [KEY]=") + keyText(key),
                                 mandantDatabase, Variant::null()));
}

QList<kivPersonenEigenschaften*> loadedSheets() {
    QList<kivPersonenEigenschaften*> sheets;
    for (QWidget* form : loadedForms())
        if (auto* sheet = qobject_cast<kivPersonenEigenschaften*>(form)) sheets.append(sheet);
    return sheets;
}

void showSheet(kivPersonenEigenschaften* sheet) {
    // A key without a row was reported while loading; such a sheet is never shown.
    if (!sheet->isLoaded()) {
        delete sheet;
        return;
    }
    if (!hooks().showChildForm) {
        traceUnfilledHook("showChildForm");
        delete sheet;
        return;
    }
    hooks().showChildForm(sheet);
    sheet->placeInArea();
}

// Persons outside keys whose father or mother is among keys: they lose that link with the
// deletion.
qint32 countLinkedPersons(const QList<qint32>& keys) {
    if (keys.size() == 1) {
        const QString k = keyText(keys.first());
        return DCount(QStringLiteral("SELECT [KEY] FROM PERSONEN WHERE (VKEY = ") + k +
                          QStringLiteral(" OR MKEY = ") + k + QStringLiteral(") AND [KEY] <> ") + k,
                      mandantDatabase);
    }
    const QSet<qint32> deleted(keys.begin(), keys.end());
    const auto among = [&deleted](const Variant& value) {
        const std::optional<qint32> key = keyFromStored(value);
        return key && deleted.contains(*key);
    };
    qint32 count = 0;
    try {
        dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral(
                "SELECT [KEY], VKEY, MKEY FROM PERSONEN WHERE VKEY Is Not Null OR MKEY Is Not Null"),
            dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            if (among(rs->Fields(0).Value())) continue;
            if (among(rs->Fields(1).Value()) || among(rs->Fields(2).Value())) ++count;
        }
        rs->Close();
    } catch (const dao::DaoError& e) {
        writeTrace(errorLogLine(QStringLiteral("countLinkedPersons"), failureOf(e)));
    }
    return count;
}

QString linkedPersonsLine() {
    return QStringLiteral("\r\nBei $1 Person(en) wird dabei die Angabe von Vater bzw. Mutter entfernt.");
}

// An open sheet of a person to be deleted, or one whose father or mother box holds such a
// person (it would write the key back), stops the deletion before anything is written.
bool refusedForOpenSheet(const QList<qint32>& keys) {
    for (kivPersonenEigenschaften* sheet : loadedSheets()) {
        bool blocks = keys.contains(sheet->key);
        for (qint32 parent : sheet->parentKeys())
            if (parent != 0 && keys.contains(parent)) blocks = true;
        if (!blocks) continue;
        QString name = searchTermOf(sheet->key);
        // A new person's sheet has no search term yet; its caption tells the user which one.
        if (name.isEmpty() && !keys.contains(sheet->key)) name = sheet->windowTitle();
        showMessage(
            msgText(
                QStringLiteral("Eigenschaften von '$0' sind noch geöffnet! Bitte schließen Sie das Fenster!"),
                {name}),
            msgInformation);
        return true;
    }
    return false;
}

// A person's documents would point at nothing after its deletion; the user deletes or
// reassigns them first.
bool refusedForDocuments(const QList<qint32>& keys) {
    for (qint32 key : keys) {
        const qint32 count =
            DCount(QStringLiteral("SELECT DKEY FROM DOKUMENTE WHERE KEYTYPE='KEY' AND [KEY]=") + keyText(key),
                   mandantDatabase);
        if (count == 0) continue;
        showMessage(
            msgText(QStringLiteral("Zu der Person '$0' gibt es noch $1 Dokument(e)! Bitte löschen Sie diese "
                                   "oder ordnen Sie sie einer anderen Person zu."),
                    {searchTermOf(key), count}),
            msgInformation);
        return true;
    }
    return false;
}

// Deletes the persons in one transaction: all or none. A failure is rolled back and shown in a
// plain box; true when committed.
bool deleteInTransaction(const QList<qint32>& keys) {
    QString failure;
    bool stopped = false;
    bool late = false;
    bool committed = false;
    {
        // A person with a hundred thousand children changes as many rows: the statements turn
        // the window by the clock, and Escape stops the deletion, which then changes nothing.
        comBusyCancelScope running;
        try {
            dao::WriteTransaction transaction;
            for (qint32 key : keys) {
                if (running.pollCanceled()) throw dao::DaoError(dao::err::Cancelled);
                deletePersonRecord(key);
            }
            // An Escape still waiting in the queue is taken before the commit, not after it.
            if (comBusyCancelScope::letEventsRun() || running.canceled())
                throw dao::DaoError(dao::err::Cancelled);
            transaction.commit();
            committed = true;
            running.workDone();
            late = running.finishTurn();
        } catch (...) {
            const RuntimeError caught = currentFailure();
            stopped = caught.number == dao::err::Cancelled || running.canceled();
            failure = caught.description;
        }
    }
    if (late)
        showMessage(QStringLiteral("Der Abbruch kam zu spät: Das Löschen war bereits abgeschlossen."),
                    msgInformation);
    if (committed) return true;
    if (stopped) {
        showMessage(QStringLiteral("Das Löschen wurde abgebrochen. Es wurde nichts gelöscht."),
                    msgInformation);
        return false;
    }
    showPlainMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {failure}));
    return false;
}

} // namespace

void openPerson(qint32 key) {
    comBusyCursor busy;
    for (kivPersonenEigenschaften* sheet : loadedSheets()) {
        if (sheet->key == key) {
            bringFormToFront(sheet);
            return;
        }
    }
    // The sheet would show and save the first of the persons holding the key.
    if (refusedForSharedKeys({key})) return;
    auto* sheet = new kivPersonenEigenschaften();
    sheet->constructor(key, 0, 0, QString());
    showSheet(sheet);
}

void newPerson(qint32 nVater, qint32 nMutter, const QString& sSex) {
    auto* sheet = new kivPersonenEigenschaften();
    comBusyCursor busy;
    sheet->constructor(0, nVater, nMutter, sSex);
    showSheet(sheet);
}

void notifyKeyChanged(qint32 key) {
    comBusyCursor busy;
    notifyUpdateKEY(key);
}

void deletePerson(qint32 key, bool ask) {
    // The deletion by key would take every person holding it.
    if (refusedForSharedKeys({key})) return;
    const QString searchTerm = searchTermOf(key);
    if (ask) {
        QString question = QStringLiteral("Die Person '$0' wirklich löschen?");
        const qint32 linked = countLinkedPersons({key});
        if (linked > 0) question += linkedPersonsLine();
        if (!askYesNo(msgText(question, {searchTerm, linked}))) return;
    }
    if (refusedForOpenSheet({key}) || refusedForDocuments({key})) return;
    if (!deleteInTransaction({key})) return;
    notifyKeyChanged(key);
}

void deleteMarkedPersons(const QList<qint32>& keys, bool ask) {
    if (refusedForSharedKeys(keys)) return;
    if (ask) {
        if (!askYesNo(
                QStringLiteral("Sind Sie sicher, alle markierten Datensätze unwiederbringlich zu löschen?")))
            return;
        QString question = QStringLiteral("Es handelt sich dabei um $0 Datensätze INKLUSIVE aller sonstigen "
                                          "anhängenden Daten!!! Sicher???");
        const qint32 linked = countLinkedPersons(keys);
        if (linked > 0) question += linkedPersonsLine();
        if (!askYesNo(msgText(question, {static_cast<qint32>(keys.size()), linked}))) return;
    }
    if (refusedForOpenSheet(keys) || refusedForDocuments(keys)) return;
    if (!deleteInTransaction(keys)) return;
    notifyKeyChanged(0);
}

QStringList personsSharingKeys(const QList<qint32>& keys) {
    QStringList persons;
    if (keys.isEmpty() || !mandantDatabase) return persons;
    // One key is looked up by itself; many at once by the keys held twice anywhere, which are few.
    const QString sql =
        keys.size() == 1
            ? QStringLiteral("SELECT [KEY], SUCHCODE FROM PERSONEN WHERE [KEY]=") + keyText(keys.first())
            : QStringLiteral("SELECT [KEY], SUCHCODE FROM PERSONEN WHERE [KEY] IN (SELECT [KEY] FROM "
                             "PERSONEN GROUP BY [KEY] HAVING COUNT(*) > 1) ORDER BY [KEY]");
    // The holders of shared keys are few, the keys given may be a million marks: the keys are
    // looked up among the holders, never the other way round, so no set of a million keys is
    // built without a turn; the walk over them turns by the clock.
    QList<std::pair<qint32, QString>> held;
    dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(sql, dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const Variant stored = rs->Fields(0).Value();
        if (const std::optional<qint32> key = keyFromStored(stored))
            held.append({*key, unusablePersonKey(rs->Fields(1).Value(), stored)});
    }
    rs->Close();
    if (held.isEmpty()) return persons;
    QSet<qint32> shared;
    for (const auto& holder : held)
        shared.insert(holder.first);
    QSet<qint32> wanted;
    // A stop taken in one of the walk's turns ends the look-up: the command it was asked for stops.
    comTurnByClock turn;
    for (const qint32 key : keys) {
        if (shared.contains(key)) wanted.insert(key);
        if (turn()) throw dao::DaoError(dao::err::Cancelled);
    }
    QList<std::pair<qint32, QString>> holders;
    for (const auto& holder : held)
        if (wanted.contains(holder.first)) holders.append(holder);
    for (int i = 0; i < holders.size(); ++i) {
        const bool shared = (i > 0 && holders[i - 1].first == holders[i].first) ||
                            (i + 1 < holders.size() && holders[i + 1].first == holders[i].first);
        if (shared) persons.append(holders[i].second);
    }
    return persons;
}

bool refusedForSharedKeys(const QList<qint32>& keys) {
    QStringList persons;
    try {
        persons = personsSharingKeys(keys);
    } catch (...) {
        // Stopped by the user (in the statement or in a turn of the walk): the command stops, and
        // its scope says so; a box would call the stop a fault.
        if (currentFailure().number == dao::err::Cancelled) return true;
        // Without the answer the command would guess: it stops and says why.
        showMessage(
            msgText(QStringLiteral("Fehler beim Lesen der Personen: '$0'"), {currentFailure().description}),
            msgCritical);
        return true;
    }
    if (persons.isEmpty()) return false;
    constexpr int shown = 10;
    QString names = persons.mid(0, shown).join(QStringLiteral(", "));
    if (persons.size() > shown)
        names += msgText(QStringLiteral(" und $0 weitere"), {static_cast<qint32>(persons.size() - shown)});
    showMessage(msgText(QStringLiteral("Mehrere Personen haben denselben Schlüssel: $0. "
                                       "Der Befehl wird nicht ausgeführt."),
                        {names}),
                msgExclamation);
    return true;
}

void tellUnusablePersonKeys(const QStringList& persons) {
    constexpr int shown = 10;
    QString names = persons.mid(0, shown).join(QStringLiteral(", "));
    if (persons.size() > shown)
        names += msgText(QStringLiteral(" und $0 weitere"), {static_cast<qint32>(persons.size() - shown)});
    showMessage(msgText(persons.size() == 1
                            ? QStringLiteral("Die Person $0 hat keinen gültigen Schlüssel. "
                                             "Der Befehl wird nicht ausgeführt.")
                            : QStringLiteral("Die Personen $0 haben keinen gültigen Schlüssel. "
                                             "Der Befehl wird nicht ausgeführt."),
                        {names}),
                msgExclamation);
}

QString unusablePersonKey(const Variant& name, const Variant& key) {
    return QLatin1Char('\'') + CStrErrorless(name) + QStringLiteral("' (") +
           (key.isNull() ? QStringLiteral("leer") : CStrErrorless(key)) + QLatin1Char(')');
}

void deletePersonRecord(qint32 key) {
    const QString k = keyText(key);
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET VKEY = Null WHERE VKEY = ") + k,
                             dao::dbFailOnError);
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET MKEY = Null WHERE MKEY = ") + k,
                             dao::dbFailOnError);
    mandantDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE  [KEY]=") + k, dao::dbFailOnError);
}

qint32 selectPerson() {
    kivPersonSelect dialog;
    execModal(&dialog);
    return dialog.key;
}

ReferencePersonChoice selectReferencePerson(qint32 l_key, const QString& sArt, qint32 forPerson) {
    // The busy pointer stays over the main window while the picker is open.
    comBusyCursor busy;
    kivReferenzPersonenliste picker;
    picker.constructor(l_key, sArt);
    picker.leaveOut(forPerson);
    execModal(&picker);
    ReferencePersonChoice choice;
    choice.valid = picker.getPersonIsValid();
    choice.key = keyFromText(picker.getPersonKey()).value_or(0);
    choice.name = picker.getPersonName();
    return choice;
}

void addPersonToTemplate(QList<TemplateVariable>& variables, qint32 key) {
    dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]=") + keyText(key), dao::dbOpenSnapshot);
    if (!rs->isEOF()) addRecordFieldsToTemplate(variables, *rs, QStringLiteral("PERSONEN"), QString());
    rs->Close();
}

} // namespace kivra

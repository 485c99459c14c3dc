#pragma once

#include "common/comText.h"
#include "platform/variant/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivra {

// The operations on persons that the windows call. Each one that opens a window or writes the
// database shows the hourglass meanwhile.

// Brings the first loaded sheet of the person to the front, else opens a sheet for it.
void openPerson(qint32 key);
// Opens a further sheet for a new person with father, mother (0 = none) and sex ("" = none) preset.
void newPerson(qint32 nVater, qint32 nMutter, const QString& sSex);
// updateKEY(key) on every loaded window that offers it; 0 for several persons or one not named.
void notifyKeyChanged(qint32 key);

// Deletes one person after the question (when ask is true), unless a sheet of the person or of
// a child of it is open or the person still owns documents. Father and mother links to the
// person are removed with it, in one transaction; a failure rolls all back and is shown.
void deletePerson(qint32 key, bool ask);
// The same for several persons, all or none.
void deleteMarkedPersons(const QList<qint32>& keys, bool ask);
// Within the caller's transaction: clears the father and mother links to the person, then
// deletes its row. Database errors go to the caller.
void deletePersonRecord(qint32 key);

// A person whose stored key names no person (Null, 2.5, beyond 32 bits; see keyFromStored) as
// the message names her: "'search term' (key)".
QString unusablePersonKey(const Variant& searchTerm, const Variant& storedKey);
// Tells that the command meant for these persons (each as unusablePersonKey names her) is not
// carried out: it acts on none of them rather than on another person.
void tellUnusablePersonKeys(const QStringList& persons);

// The persons whose key another person holds too (another tool stored it twice), for the keys
// given, each as unusablePersonKey names her; empty when each key names one person at most. A
// command by such a key would act on every person holding it, or on the first one found.
QStringList personsSharingKeys(const QList<qint32>& keys);
// Tells that the command is not carried out because these persons share a key; true when any
// of the keys is shared (nothing was done then), and true without a word when the user stopped
// the running command while the keys were looked up.
bool refusedForSharedKeys(const QList<qint32>& keys);

// The person the user chooses in the selection dialog; 0 when cancelled.
qint32 selectPerson();

struct ReferencePersonChoice {
    qint32 key = 0;
    QString name;
    bool valid = false;
};

// The picker kivReferenzPersonenliste for the kind "Vater", "Mutter" or any other, with l_key
// preselected and the person forPerson (0 none) left out. valid false when nothing was chosen;
// key and name count only when valid.
ReferencePersonChoice selectReferencePerson(qint32 l_key, const QString& sArt, qint32 forPerson = 0);
// Appends every field of the person as "PERSONEN" + field name, once per table; no row changes
// nothing. Database errors go to the caller.
void addPersonToTemplate(QList<TemplateVariable>& variables, qint32 key);

} // namespace kivra

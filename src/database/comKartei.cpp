/*
 * Keeps a numbered list of named data folders in the application settings and opens the dialogs
 * that work on it. Nothing is cached: lookups read the settings through karteiValue, and entries
 * are written through comKarteiSave. Folders are compared by comparableFolder and namesFolder, so
 * different spellings of one folder count as the same. On top of that, comKarteiKeepFolder and
 * comKarteiSetStandard decide which number a folder gets, while the dialog functions hand back
 * what the user saved or chose.
 */
#include "database/comKartei.h"

#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "database/comKarteiDetails.h"
#include "database/comKarteiListe.h"

#include <QCoreApplication>
#include <QDir>

namespace kivra {

namespace {
const QString kSection = QStringLiteral("KarteiListe");
QString app() {
    return QCoreApplication::applicationName();
}
} // namespace

// Pads to two digits, so 7 becomes "07" and 10 stays "10". The setting names are built from this
// text, so its form must not change.
QString karteiNumber(int index) {
    return QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
}

QString karteiValue(const QString& number, const QString& what) {
    return GetSetting(app(), kSection, number + what);
}

// The lowest gap is reused: with "01" to "05" in use and "03" deleted, the next new entry is "03"
// and not "06".
QString karteiFreeNumber() {
    for (int i = 1; i <= karteiMaxEntries; ++i) {
        const QString candidate = karteiNumber(i);
        if (IsEmptyOrNull(karteiValue(candidate, QStringLiteral("Kartei"))) ||
            IsEmptyOrNull(karteiValue(candidate, QStringLiteral("Ordner"))))
            return candidate;
    }
    return QString();
}

QString karteiFolderWithSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

// Trailing separators are cut first, then the text after the last one is taken: "/srv/data//"
// becomes "/srv/data", the cut is at 4, and "data" remains. Without a separator the cut is -1 and
// the whole text is the name. A lone "/" gives an empty name.
QString karteiNameOfFolder(const QString& path) {
    QString folder = path;
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    const qsizetype cut = qMax(folder.lastIndexOf(QLatin1Char('/')), folder.lastIndexOf(QLatin1Char('\\')));
    return folder.mid(cut + 1);
}

namespace {

// The folder as this system names it, cleaned; "" for a text that names no folder here.
QString comparableFolder(const QString& folder) {
    QString local;
    if (IsEmptyOrNull(folder) || !localPath(folder.trimmed(), local)) return QString();
    // A relative folder is resolved against the current directory, so the result is only
    // comparable while that directory stays the same.
    return QDir::cleanPath(QDir::current().absoluteFilePath(local));
}

bool inUse(const QString& number) {
    return !IsEmptyOrNull(karteiValue(number, QStringLiteral("Kartei"))) &&
           !IsEmptyOrNull(karteiValue(number, QStringLiteral("Ordner")));
}

// wanted must already come from comparableFolder. An empty one matches nothing, so two unusable
// folder texts are not taken for the same folder. The disk is asked only when the texts differ.
bool namesFolder(const QString& number, const QString& wanted) {
    if (wanted.isEmpty() || !inUse(number)) return false;
    const QString stored = comparableFolder(karteiValue(number, QStringLiteral("Ordner")));
    return !stored.isEmpty() && (stored == wanted || sameFileOnDisk(stored, wanted));
}

} // namespace

bool karteiHasEntries() {
    for (int i = 1; i <= karteiMaxEntries; ++i)
        if (inUse(karteiNumber(i))) return true;
    return false;
}

QString karteiEntryOf(const QString& folder) {
    const QString wanted = comparableFolder(folder);
    for (int i = 1; i <= karteiMaxEntries; ++i)
        if (namesFolder(karteiNumber(i), wanted)) return karteiNumber(i);
    return QString();
}

QString comKarteiKeepFolder(const QString& folder, bool standard) {
    if (IsEmptyOrNull(folder)) return QString();
    const QString first = karteiNumber(1);
    const QString wanted = comparableFolder(folder);
    // If "01" is in use inside this branch, it is known to name the folder. If "01" is free but
    // the folder is listed as "04", nothing is written and the lookup below returns "04".
    if (standard && (!inUse(first) || namesFolder(first, wanted))) {
        // A free entry "01" is taken only by a folder listed nowhere else: one folder, one entry.
        if (inUse(first) || karteiEntryOf(folder).isEmpty())
            return comKarteiSave(QStringLiteral("Standard"), folder, QStringLiteral("(leer)"),
                                 QStringLiteral("(leer)"), first);
    }
    const QString listed = karteiEntryOf(folder);
    if (!listed.isEmpty()) return listed;
    // A new entry starts without colour or picture, whatever a deleted one left under its number.
    return comKarteiSave(karteiNameOfFolder(folder), folder, QString(), QString(), QStringLiteral("00"));
}

void comKarteiSetStandard(const QString& folder) {
    if (IsEmptyOrNull(folder)) return;
    const QString first = karteiNumber(1);
    // Read before the final save, which overwrites this value.
    const QString before = karteiValue(first, QStringLiteral("Ordner"));
    if (inUse(first) && !namesFolder(first, comparableFolder(folder))) {
        // The folder "01" named before keeps an entry of its own, under the name it had unless
        // that was the standard entry's.
        const QString beforeName = karteiValue(first, QStringLiteral("Kartei"));
        bool elsewhere = false;
        const QString wanted = comparableFolder(before);
        // The search starts at 2 because "01" is about to be given to the new folder and cannot
        // keep the old one listed.
        for (int i = 2; i <= karteiMaxEntries && !elsewhere; ++i)
            elsewhere = namesFolder(karteiNumber(i), wanted);
        // For example, "Standard" with "/a/alt" moves to the first free number under the name
        // "alt". Its colour and picture are copied along, replacing leftovers of a deleted entry
        // there.
        if (!elsewhere)
            comKarteiSave(beforeName == QLatin1String("Standard") ? karteiNameOfFolder(before) : beforeName,
                          before, karteiValue(first, QStringLiteral("Hintergrundfarbe")),
                          karteiValue(first, QStringLiteral("Hintergrundbild")), QStringLiteral("00"));
    }
    comKarteiSave(QStringLiteral("Standard"), folder, QStringLiteral("(leer)"), QStringLiteral("(leer)"),
                  first);
}

QString comKarteiSave(const QString& name, const QString& folder, const QString& colour,
                      const QString& picture, const QString& number) {
    // Only "00" is looked up. Another number is used as it stands and its entry is overwritten
    // without a question.
    QString nr = number;
    // A full card index has no number for a new entry; an eleventh would never be read again.
    if (nr == QLatin1String("00")) nr = karteiFreeNumber();
    if (nr.isEmpty()) return QString();
    SaveSetting(app(), kSection, nr + QStringLiteral("Kartei"), name);
    SaveSetting(app(), kSection, nr + QStringLiteral("Ordner"), folder);
    if (colour != QLatin1String("(leer)"))
        SaveSetting(app(), kSection, nr + QStringLiteral("Hintergrundfarbe"), colour);
    if (picture != QLatin1String("(leer)"))
        SaveSetting(app(), kSection, nr + QStringLiteral("Hintergrundbild"), picture);
    return nr;
}

// The dialog does the saving itself in its OK handler, and this function only reads the outcome.
// saved is left untouched when the user cancels.
QString comKarteiShowDetails(const QString& number, QString* saved) {
    comKarteiDetails details;
    details.constructor(number);
    execModal(&details);
    if (!details.wasChanged()) return QString();
    if (saved) *saved = details.getNr();
    return details.getOrdner();
}

QString comKarteiNew(QString* number) {
    // Checked before the dialog opens, so the user does not fill in an entry that has no place.
    if (karteiFreeNumber().isEmpty()) {
        showMessage(msgText(QStringLiteral("Es können höchstens 10 Karteien angelegt werden!")),
                    msgInformation);
        return QString();
    }
    return comKarteiShowDetails(QStringLiteral("00"), number);
}

// A blank folder can stand for "not saved" because the dialog refuses to store an entry without a
// folder.
bool comKarteiEdit(const QString& number) {
    return !IsEmptyOrNull(comKarteiShowDetails(number));
}

// Without name and folder the entry counts as free. The other entries keep their numbers.
void comKarteiDelete(const QString& number) {
    DeleteSetting(app(), kSection, number + QStringLiteral("Kartei"));
    DeleteSetting(app(), kSection, number + QStringLiteral("Ordner"));
}

QString comKarteiSelect() {
    comKarteiListe list;
    execModal(&list);
    return list.wasCanceled() ? QString() : list.getOrdner();
}

} // namespace kivra

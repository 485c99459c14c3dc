/*
 * Reads and writes the program's options, with one function for both directions: the argument
 * decides, a negative number or an empty text meaning read. Installation options pass through
 * getProperty and setProperty, data options through comOptReadValue and comOptWriteValue into
 * table OPTIONEN. Writing the window position or the maximized lists also refreshes the matching
 * global flags, while reading leaves them alone. Country and currency tell the rest of the program
 * through a hook, after the value is stored.
 */
#include "common/comOptionen.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comModal.h"
#include "common/comSetting.h"
#include "platform/dao/DaoError.h"

#include <cmath>

namespace kivra {

// The starting values of this and the next flag match window position 1, the default in
// comOptFensterposition.
int placementFlags = 12;
bool centreWindows = true;
bool listsMaximized = true;
bool autoBerufActive = true;
bool autoNotizActive = false;

namespace {

const QString kYes = QStringLiteral("Ja");
const QString kNo = QStringLiteral("Nein");

// Options kept as "Ja" or "Nein". A value of 1 stores yes, while 0 and anything above 1 store no.
bool yesNoOption(const QString& key, bool defaultValue, int value) {
    if (value < 0) return getPropertyBool(key, defaultValue);
    setProperty(key, value == 1 ? kYes : kNo);
    return value == 1;
}

// The counterpart for options in OPTIONEN, kept as "1" or "0". Reading goes through a number, so
// the default must be given as numeric text too.
bool flagOption(const QString& tag, const QString& defaultValue, int value) {
    if (value < 0) return CBoolErrorless(CLngErrorless(comOptReadValue(tag, defaultValue)));
    comOptWriteValue(value == 1 ? QStringLiteral("1") : QStringLiteral("0"), tag);
    return value == 1;
}

} // namespace

int comOptStartWindow(int value) {
    if (value < 0) return CLngErrorless(getProperty(QStringLiteral("StartWindow"), QStringLiteral("0")));
    setProperty(QStringLiteral("StartWindow"), CStrErrorless(value));
    return value;
}

double comOptScaleFactor(double factor) {
    if (factor < 0) {
        qint32 percent = CLngErrorless(getProperty(QStringLiteral("ScaleFactor"), QStringLiteral("100")));
        // A stored 0, or text that converts to 0, would scale everything down to nothing, so it
        // counts as 100. A stored 85 gives 0.85.
        if (percent == 0) percent = 100;
        return percent / 100.0;
    }
    // Rounded, so 1.1 is stored as 110 and not as 110.00000000000001.
    setProperty(QStringLiteral("ScaleFactor"), QString::number(std::llround(factor * 100.0)));
    // The caller gets its own factor back, not the stored one: 1.234 is stored as 123, and the
    // next read gives 1.23.
    return factor;
}

int comOptFensterposition(int value) {
    if (value < 0) return CLngErrorless(getProperty(QStringLiteral("Fensterposition"), QStringLiteral("1")));
    setProperty(QStringLiteral("Fensterposition"), CStrErrorless(value));
    // Position 2 gives 15 and no centring, 1 gives 12 with centring, and 0 gives 12 without.
    placementFlags = value == 2 ? 15 : 12;
    centreWindows = value == 1;
    return value;
}

bool comOptListenMaximieren(int value) {
    const bool on = yesNoOption(QStringLiteral("ListenMaximieren"), true, value);
    // Only a write touches the flag; a read with a negative value just reports the stored setting.
    if (value >= 0) listsMaximized = on;
    return on;
}

bool comOptReiterModern(int value) {
    return yesNoOption(QStringLiteral("ReiterModern"), true, value);
}
bool comOptLogbuch(int value) {
    return yesNoOption(QStringLiteral("Logbuch"), false, value);
}
bool comOptFarbverlauf(int value) {
    return yesNoOption(QStringLiteral("Farbverlauf"), true, value);
}

QString comOptLandeskennzeichen(const QString& value) {
    if (IsEmptyOrNull(value))
        return comOptReadValue(QStringLiteral("Landeskennzeichen"), QStringLiteral("DE"));
    comOptWriteValue(value, QStringLiteral("Landeskennzeichen"));
    // Reached only once the value is stored, since a failed write throws before this line.
    callHook(hooks().optionChanged, "optionChanged", value, QStringLiteral("LAND"));
    const bool german = value == QLatin1String("D") || value == QLatin1String("DE");
    // Each change of country also resets the FormatBLZ option: "DE" turns it on, "AT" turns it
    // off, whatever was chosen there before.
    comOptFormatBLZ(german ? 1 : 0);
    return value;
}

QString comOptStandardwaehrung(const QString& value) {
    if (IsEmptyOrNull(value)) {
        // Three sources in turn: the stored option, the currency whose factor in table EURO is 1,
        // and finally "EUR".
        QString currency = comOptReadValue(QStringLiteral("Standardwährung"), QString());
        if (IsEmptyOrNull(currency))
            currency = DLookUp(QStringLiteral("CURRENCY"),
                               QStringLiteral("SELECT CURRENCY FROM EURO WHERE EUROFAKTOR=1"), globalDatabase,
                               QString())
                           .toString();
        if (IsEmptyOrNull(currency)) currency = QStringLiteral("EUR");
        return currency;
    }
    comOptWriteValue(value, QStringLiteral("Standardwährung"));
    callHook(hooks().optionChanged, "optionChanged", value, QStringLiteral("CURR"));
    return value;
}

bool comOptFormatBLZ(int value) {
    return flagOption(QStringLiteral("FormatBLZ"), QStringLiteral("1"), value);
}

bool comOptAutoReferenz(int index, int value) {
    switch (index) {
    case 1:
        return flagOption(QStringLiteral("AutoBeruf"), QStringLiteral("1"), value);
    case 2:
        return flagOption(QStringLiteral("AutoNotiz"), QStringLiteral("0"), value);
    case 3:
        return flagOption(QStringLiteral("AutoTermingrund"), QStringLiteral("0"), value);
    case 4:
        return flagOption(QStringLiteral("AutoEreignis"), QStringLiteral("0"), value);
    // An index outside 1 to 4 reads as off and writes nothing.
    default:
        return false;
    }
}

QString comOptGetValue(const QString& tag, const QString& defaultValue) {
    return comOptReadValue(tag, defaultValue);
}
void comOptSetValue(const QString& tag, const QString& value) {
    // The two arguments change places here: comOptWriteValue takes the value first. Both are
    // strings, so the compiler does not notice a mix-up.
    comOptWriteValue(value, tag);
}

QString comOptReadValue(const QString& tag, const QString& defaultValue) {
    const Variant v =
        DLookUp(QStringLiteral("VALUE"), QStringLiteral("SELECT [VALUE] FROM OPTIONEN WHERE [TAG]=?"),
                mandantDatabase, QString(), dao::Params{tag});
    // An empty stored value counts like a missing one, so writing an empty text brings the
    // caller's default back at the next read.
    return IsEmptyOrNull(v) ? defaultValue : v.toString();
}

void comOptWriteValue(const QString& value, const QString& tag) {
    if (!mandantDatabase)
        throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
    // A failure rolls the change back and goes on to the caller.
    dao::WriteTransaction transaction;
    mandantDatabase->Execute(QStringLiteral("UPDATE OPTIONEN SET [VALUE]=? WHERE [TAG]=?"),
                             dao::Params{value, tag}, dao::dbFailOnError);
    // No row changed means the tag is new, so a row is added. Both steps share one transaction,
    // and the count must be read before another statement runs on this handle.
    if (mandantDatabase->RecordsAffected() == 0) {
        dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(QStringLiteral("OPTIONEN"), dao::dbOpenTable);
        rs->AddNew();
        dao::Field tagField = rs->Fields(QStringLiteral("TAG"));
        dao::Field valueField = rs->Fields(QStringLiteral("VALUE"));
        // Tag and value are cut to the size of their fields before they go into the new row.
        tagField.setValue(leftWhole(tag, tagField.Size()));
        valueField.setValue(leftWhole(value, valueField.Size()));
        // Update stores the new row; closing the recordset without it would drop the row.
        rs->Update();
        rs->Close();
    }
    transaction.commit();
}

// Changes existing rows only: unlike comOptWriteValue, it adds nothing when no row has this key
// and field. The table belongs to the global database, not to the current data folder.
void comOptSetStdWert(const QString& value, const QString& key, const QString& field) {
    if (!globalDatabase)
        throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
    dao::WriteTransaction transaction;
    globalDatabase->Execute(QStringLiteral("UPDATE STDWERTE SET VALTEXT=? WHERE [KEY]=? AND FIELD=?"),
                            dao::Params{value, key, field}, dao::dbFailOnError);
    transaction.commit();
}

} // namespace kivra

#include "common/comOptionen.h"

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comSetting.h"
#include "platform/dao/Recordset.h"

namespace kivra {

int placementFlags = 12;
bool centreWindows = true;
bool listsMaximized = true;
bool autoBerufActive = true;
bool autoNotizActive = false;

namespace {

bool boolProperty(const QString& key, bool defaultValue, int value) {
    if (value < 0) return getPropertyBool(key, defaultValue);
    setPropertyBool(key, value == 1);
    return value == 1;
}

} // namespace

int comOptStartWindow(int value) {
    if (value < 0) return CLngErrorless(getProperty(QStringLiteral("StartWindow"), QStringLiteral("0")));
    setProperty(QStringLiteral("StartWindow"), CStrErrorless(value));
    return value;
}

double comOptScaleFactor(double factor) {
    if (factor >= 0) return factor;
    qint32 percent = CLngErrorless(getProperty(QStringLiteral("ScaleFactor"), QStringLiteral("100")));
    if (percent == 0) percent = 100;
    return percent / 100.0;
}

int comOptFensterposition(int value) {
    if (value < 0) return CLngErrorless(getProperty(QStringLiteral("Fensterposition"), QStringLiteral("1")));
    setProperty(QStringLiteral("Fensterposition"), CStrErrorless(value));
    placementFlags = value == 2 ? 15 : 12;
    centreWindows = value == 1;
    return value;
}

bool comOptListenMaximieren(int value) {
    const bool on = boolProperty(QStringLiteral("ListenMaximieren"), true, value);
    if (value >= 0) listsMaximized = on;
    return on;
}

bool comOptReiterModern(int value) {
    return boolProperty(QStringLiteral("ReiterModern"), true, value);
}

bool comOptLogbuch(int value) {
    return boolProperty(QStringLiteral("Logbuch"), false, value);
}

bool comOptAutoReferenz(int index, int value) {
    static const char* const tags[] = {"AutoBeruf", "AutoNotiz", "AutoTermingrund", "AutoEreignis"};
    if (index < 1 || index > 4) return false;
    const QString tag = QString::fromLatin1(tags[index - 1]);
    if (value < 0)
        return CBoolErrorless(
            CLngErrorless(comOptGetValue(tag, index == 1 ? QStringLiteral("1") : QStringLiteral("0"))));
    comOptSetValue(tag, value == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    return value == 1;
}

QString comOptGetValue(const QString& tag, const QString& defaultValue) {
    return comOptReadValue(tag, defaultValue);
}

void comOptSetValue(const QString& tag, const QString& value) {
    comOptWriteValue(value, tag);
}

QString comOptReadValue(const QString& tag, const QString& defaultValue) {
    QString value;
    try {
        dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(
            QStringLiteral("SELECT VALUE FROM OPTIONEN WHERE TAG=?"), dao::Params{tag}, dao::dbOpenSnapshot);
        if (!rs->isEOF()) value = CStrErrorless(rs->value(QStringLiteral("VALUE")));
        rs->Close();
    } catch (...) {
        value.clear();
    }
    return IsEmptyOrNull(value) ? defaultValue : value;
}

void comOptWriteValue(const QString& value, const QString& tag) {
    dao::jetWorkspace.BeginTrans();
    try {
        mandantDatabase->Execute(QStringLiteral("UPDATE OPTIONEN SET [VALUE]=? WHERE [TAG]=?"),
                                 dao::Params{value, tag});
        if (mandantDatabase->RecordsAffected() == 0)
            mandantDatabase->Execute(QStringLiteral("INSERT INTO OPTIONEN ([TAG], [VALUE]) VALUES (?, ?)"),
                                     dao::Params{tag, value});
        dao::jetWorkspace.CommitTrans();
    } catch (...) {
        dao::jetWorkspace.Rollback();
        throw;
    }
}

} // namespace kivra

#include "database/comKartei.h"

#include "common/comConvert.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "database/comKarteiDetails.h"
#include "database/comKarteiListe.h"

#include <QCoreApplication>

namespace kivra {

namespace {
const QString kSection = QStringLiteral("KarteiListe");
QString app() {
    return QCoreApplication::applicationName();
}
} // namespace

QString karteiNumber(int index) {
    return QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
}

QString karteiValue(const QString& number, const QString& what) {
    return GetSetting(app(), kSection, number + what);
}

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

QString comKarteiSave(const QString& name, const QString& folder, const QString& colour,
                      const QString& picture, const QString& number) {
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

QString comKarteiShowDetails(const QString& number, QString* saved) {
    comKarteiDetails details;
    details.constructor(number);
    execModal(&details);
    if (!details.wasChanged()) return QString();
    if (saved) *saved = details.getNr();
    return details.getOrdner();
}

QString comKarteiNew(QString* number) {
    if (karteiFreeNumber().isEmpty()) {
        showMessage(msgText(QStringLiteral("Es können höchstens 10 Karteien angelegt werden!")),
                    msgInformation);
        return QString();
    }
    return comKarteiShowDetails(QStringLiteral("00"), number);
}

bool comKarteiEdit(const QString& number) {
    return !IsEmptyOrNull(comKarteiShowDetails(number));
}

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

#include "database/comKartei.h"

#include "common/comConvert.h"
#include "common/comRegistry.h"

#include <QCoreApplication>

namespace kivra {

namespace {
const QString kSection = QStringLiteral("KarteiListe");
QString app() {
    return QCoreApplication::applicationName();
}
} // namespace

QString comKarteiSave(const QString& name, const QString& folder, const QString& colour,
                      const QString& picture, const QString& number) {
    QString nr = number;
    if (nr == QLatin1String("00")) {
        for (int i = 1; i <= 10; ++i) {
            const QString candidate = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            if (IsEmptyOrNull(GetSetting(app(), kSection, candidate + QStringLiteral("Kartei"))) ||
                IsEmptyOrNull(GetSetting(app(), kSection, candidate + QStringLiteral("Ordner")))) {
                nr = candidate;
                break;
            }
        }
    }
    SaveSetting(app(), kSection, nr + QStringLiteral("Kartei"), name);
    SaveSetting(app(), kSection, nr + QStringLiteral("Ordner"), folder);
    if (colour != QLatin1String("(leer)"))
        SaveSetting(app(), kSection, nr + QStringLiteral("Hintergrundfarbe"), colour);
    if (picture != QLatin1String("(leer)"))
        SaveSetting(app(), kSection, nr + QStringLiteral("Hintergrundbild"), picture);
    return nr;
}

} // namespace kivra

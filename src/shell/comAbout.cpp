#include "shell/comAbout.h"

#include "common/Variant.h"
#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comOpenDocument.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "shell/comAboutDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>

namespace kivra {

QString makerWebHost() {
    QString host = GetSetting(QCoreApplication::applicationName(), QStringLiteral("Internet"),
                              QStringLiteral("Webseite"))
                       .trimmed();
    if (!host.isEmpty() && !host.endsWith(QLatin1Char('/'))) host += QLatin1Char('/');
    return host;
}

QString supportEMail() {
    return GetSetting(QCoreApplication::applicationName(), QStringLiteral("Internet"),
                      QStringLiteral("SupportEMail"))
        .trimmed();
}

void comAboutShowSplash(const QString& infoText) {
    auto* splash = new comAboutDialog();
    splash->constructor(infoText, QString(), true, false);
    splash->show();
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();
}

void comAboutCloseSplash() {
    if (QWidget* splash = FindForm(QStringLiteral("comAboutDialog"))) splash->close();
}

void comAboutShowNotice(int interval) {
    if (interval == 0) interval = 360;
    const double today = std::floor(CDblErrorless(todayAsDate()));
    const double last = CDblErrorless(getProperty(QStringLiteral("AnzeigeID"), QStringLiteral("0")));
    if (last != 0 && last + interval >= today) return;
    if (last != 0) {
        const QString host = makerWebHost();
        if (!host.isEmpty())
            openUrl(host + QStringLiteral("cgibin/anzeige.cgi?name=") +
                    QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    }
    setProperty(QStringLiteral("AnzeigeID"), QString::number(static_cast<qint64>(today)));
}

} // namespace kivra

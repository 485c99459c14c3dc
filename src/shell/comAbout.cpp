/*
 * Reads the program's web addresses from the settings, opens the about box or the splash, and
 * shows the periodic notice. The address routines build on each other: one check accepts or drops
 * the setting, the next trims it, the last joins a page to it. An empty string travels through all
 * of them as "unset", so callers test only the final result.
 */
#include "shell/comAbout.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "platform/variant/Variant.h"
#include "shell/comAboutDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace kivra {

QString internetSetting(const QString& key) {
    const QString address =
        GetSetting(QCoreApplication::applicationName(), QStringLiteral("Internet"), key).trimmed();
    const QUrl url(address, QUrl::StrictMode);
    // The scheme alone would let an address without a host through, so the host is tested as well.
    // The address is returned as typed, not as QUrl would rewrite it.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QString();
    return address;
}

QString internetHost(const QString& key) {
    QString host = internetSetting(key);
    // A path in the setting stays; only the slashes at its end go, so the page can be joined with
    // exactly one.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QString internetAddress(const QString& key, const QString& page) {
    const QString host = internetHost(key);
    if (host.isEmpty()) return QString();
    QString path = page;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return host + QLatin1Char('/') + path;
}

QString makerWebHost() {
    const QString host = internetHost(QStringLiteral("Webseite"));
    return host.isEmpty() ? QString() : host + QLatin1Char('/');
}

QString programFileBaseName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString supportEMail() {
    return GetSetting(QCoreApplication::applicationName(), QStringLiteral("Internet"),
                      QStringLiteral("SupportEMail"))
        .trimmed();
}

void comAboutShow(const QString& infoText, const QString& l_produkt) {
    // The dialog deletes itself when it closes (WA_DeleteOnClose), so it must be created with new
    // and not be used after execModal.
    auto* about = new comAboutDialog();
    about->constructor(infoText, l_produkt, false, debugMode);
    execModal(about);
}

void comAboutShowSplash(const QString& infoText) {
    auto* splash = new comAboutDialog();
    splash->constructor(infoText, QString(), true, false);
    splash->show();
    // show() does not wait for the painting; these rounds let the pending events run before the
    // caller goes on with its work.
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();
}

void comAboutCloseSplash() {
    // Looked up by name, because the splash may already have closed and deleted itself through its
    // timer.
    if (QWidget* splash = FindForm(QStringLiteral("comAboutDialog"))) splash->close();
}

void comAboutShowNotice(int interval) {
    if (interval == 0) interval = 360;
    const double today = std::floor(CDblErrorless(todayAsDate()));
    const double last = CDblErrorless(getProperty(QStringLiteral("AnzeigeID"), QStringLiteral("0")));
    // Both values are whole days. With last 45000 and an interval of 360, nothing happens up to
    // day 45360; day 45361 opens the notice.
    if (last != 0 && last + interval >= today) return;
    if (last != 0) {
        const QString address =
            internetAddress(QStringLiteral("AnzeigeServer"),
                            QStringLiteral("cgibin/anzeige.cgi?name=") + programFileBaseName());
        if (!address.isEmpty()) openUrl(address);
    }
    // Recorded whether or not a page was opened, so the next interval counts from today.
    setProperty(QStringLiteral("AnzeigeID"), QString::number(static_cast<qint64>(today)));
}

} // namespace kivra

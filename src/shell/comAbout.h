#pragma once

#include <QString>

namespace kivra {

// The legal notice of the program's version information.
inline const QString legalNotice = QStringLiteral("Copyright © Quandor. Alle Rechte vorbehalten.");

// The maker's web host ("Internet"/"Webseite", with a trailing "/" when set) and the support
// e-mail address ("Internet"/"SupportEMail"): settings, empty unless the installation sets
// them. Without a host no page of the maker is opened.
QString makerWebHost();
QString supportEMail();

// Shows the splash without waiting and lets it paint.
void comAboutShowSplash(const QString& infoText);
// Closes the splash when it is still open.
void comAboutCloseSplash();
// Opens the maker's notice page once the interval (days, 0 = 360) has passed since the day
// recorded in the property AnzeigeID; the first call only records the day.
void comAboutShowNotice(int interval);

} // namespace kivra

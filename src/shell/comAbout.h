#pragma once

#include <QString>

namespace kivra {

// The legal notice of the program's version information.
inline const QString legalNotice = QStringLiteral("Copyright © Quandor. Alle Rechte vorbehalten.");

// The hosts the program may open pages on are settings of section "Internet", empty unless the
// user sets them: "Webseite" (the maker's web site), "UpdateServer", "AnzeigeServer" (the
// notice server), "ForumServer" and "FernwartungSeite" (the remote-maintenance page). Only an
// "https://" address counts; anything else is taken as unset, so nothing is ever fetched over
// a plain connection or from a place the user did not name.

// The address of a setting as set, or "" when it is unset or no https address.
QString internetSetting(const QString& key);
// The host of a setting without a trailing "/", or "" when it is unset or no https address.
QString internetHost(const QString& key);
// The host of a setting joined with the page by exactly one "/" (the page may start with one
// or not), or "" when the host is unset.
QString internetAddress(const QString& key, const QString& page);
// The maker's web site with a trailing "/", or "" when unset.
QString makerWebHost();
// The program file's name without its extension, as the notice pages name the program.
QString programFileBaseName();
// The support e-mail address ("Internet"/"SupportEMail"), empty unless the installation sets it.
QString supportEMail();

// The about box, modal over the main window; it offers "&System-Info..." in debug mode.
void comAboutShow(const QString& infoText, const QString& l_produkt);
// Shows the splash without waiting and lets it paint.
void comAboutShowSplash(const QString& infoText);
// Closes the splash when it is still open.
void comAboutCloseSplash();
// Opens the notice page once the interval (days, 0 = 360) has passed since the day recorded
// in the property AnzeigeID; the first call, and a value that is no number, only record today.
// Without a notice server only the day is recorded.
void comAboutShowNotice(int interval);

} // namespace kivra

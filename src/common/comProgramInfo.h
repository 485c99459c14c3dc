#pragma once

#include <QString>

namespace kivra {

// The program's names, shown in every caption and message box title.
inline const QString programTitle = QStringLiteral("Kivra 2.2.0  -  Stammbaum-Erstellung");
inline const QString productName = QStringLiteral("Kivra 2.2.0");
// The program version and the database schema version.
inline const QString programVersion = QStringLiteral("2.2.0");

} // namespace kivra

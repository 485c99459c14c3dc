#pragma once

#include <QString>

namespace kivra {

// The markers of the report templates, shared by the engine, its row loops and the value tags.
inline const QString kVariableOpen = QStringLiteral("<variable>");
inline const QString kVariableClose = QStringLiteral("</variable>");
inline const QString kValueOpen = QStringLiteral("<value>");
inline const QString kValueClose = QStringLiteral("</value>");
inline const QString kIfOpen = QStringLiteral("<ifOK>");
inline const QString kIfClose = QStringLiteral("</ifOK>");
inline const QString kSourceOpen = QStringLiteral("<source>");
inline const QString kSourceClose = QStringLiteral("</source>");

} // namespace kivra

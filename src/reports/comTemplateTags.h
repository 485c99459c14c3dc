#pragma once

#include <QString>

namespace kivra {

// The commands of the report templates by name, shared by the engine, its row loops and the value
// tags. A command stands in a template as <name>, most of them with a body up to </name>; every
// spelling of a marker is made from these names, so a command is named in one place only.
namespace templateTag {
inline const QString setcount = QStringLiteral("setcount");
inline const QString count = QStringLiteral("count");
inline const QString setfunction = QStringLiteral("setfunction");
inline const QString resetfunction = QStringLiteral("resetfunction");
inline const QString setsummen = QStringLiteral("setsummen");
inline const QString source = QStringLiteral("source");
inline const QString repeat = QStringLiteral("repeat");
inline const QString repeatdetails = QStringLiteral("repeatdetails");
inline const QString loopvon = QStringLiteral("loopvon");
inline const QString loopbis = QStringLiteral("loopbis");
inline const QString loopcheck = QStringLiteral("loopcheck");
inline const QString loop = QStringLiteral("loop");
inline const QString ifOK = QStringLiteral("ifOK");
inline const QString set = QStringLiteral("set");
inline const QString variable = QStringLiteral("variable");
inline const QString valuesubst = QStringLiteral("valuesubst");
inline const QString value = QStringLiteral("value");
inline const QString detailvalue = QStringLiteral("detailvalue");
inline const QString function = QStringLiteral("function");
} // namespace templateTag

inline QString openMarker(const QString& name) {
    return QLatin1Char('<') + name + QLatin1Char('>');
}

inline QString closeMarker(const QString& name) {
    return QStringLiteral("</") + name + QLatin1Char('>');
}

// Declared after the names they are made of: in every file that includes this header the names are
// initialised first.
inline const QString kVariableOpen = openMarker(templateTag::variable);
inline const QString kVariableClose = closeMarker(templateTag::variable);
inline const QString kValueOpen = openMarker(templateTag::value);
inline const QString kValueClose = closeMarker(templateTag::value);
inline const QString kIfOpen = openMarker(templateTag::ifOK);
inline const QString kIfClose = closeMarker(templateTag::ifOK);
inline const QString kSourceOpen = openMarker(templateTag::source);
inline const QString kSourceClose = closeMarker(templateTag::source);
inline const QString kDetailsOpen = openMarker(templateTag::repeatdetails);
inline const QString kDetailsClose = closeMarker(templateTag::repeatdetails);
inline const QString kDetailValueOpen = openMarker(templateTag::detailvalue);
inline const QString kDetailValueClose = closeMarker(templateTag::detailvalue);
// A row that counts itself: the counter goes up by one and stands in its place.
inline const QString kCountMarker =
    openMarker(templateTag::count) + QLatin1Char('1') + closeMarker(templateTag::count);

} // namespace kivra

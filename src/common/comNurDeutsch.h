#pragma once

#include <QString>

class QWidget;

namespace kivra {

// Hooks of a translation layer; this edition is German only, so both are empty.
void comSetLocals(QWidget* form, bool flag = true);
QString lookupMsgKey(const QString& key, bool flag = true);

} // namespace kivra

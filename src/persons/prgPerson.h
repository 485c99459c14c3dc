#pragma once

#include <QString>

namespace kivra {

void newPerson(qint32 nVater, qint32 nMutter, const QString& sSex);
void openPerson(qint32 key);
qint32 selectPerson();

} // namespace kivra

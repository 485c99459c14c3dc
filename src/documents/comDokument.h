#pragma once

#include <QList>

namespace kivra {

bool deleteDokument(qint32 key, bool ask);
bool deleteDokumente(const QList<qint32>& keys, bool ask);
void deleteDokumentRecord(qint32 key);

} // namespace kivra

#include "persons/prgPerson.h"

namespace kivra {

void newPerson(qint32, qint32, const QString&) {}

void openPerson(qint32) {}

qint32 selectPerson() {
    return 0;
}

} // namespace kivra

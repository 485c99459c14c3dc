/*
 * Empty translation hooks: forms stay untouched and key lookups return nothing.
 */
#include "common/comNurDeutsch.h"

namespace kivra {

void comSetLocals(QWidget*, bool) {}

QString lookupMsgKey(const QString&, bool) {
    return QString();
}

} // namespace kivra

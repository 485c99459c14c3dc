#include "persons/prgUserExits.h"

#include "common/comOptionen.h"

namespace kivra {

void userExitProgressStart(comProgressIndicatorForm*, const QString&) {}

void userExitOptionChanged(const QString& value, const QString& kind) {
    if (kind == QLatin1String("LAND"))
        comOptSetStdWert(value, QStringLiteral("NeuePerson"), QStringLiteral("LAND"));
}

bool userExitMoveZusatzfelder(const QString&, int, int, int) {
    return false;
}

} // namespace kivra

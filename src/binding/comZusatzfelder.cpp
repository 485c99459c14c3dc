#include "binding/comZusatzfelder.h"

namespace kivra {

bool showZusatzfelderDialog(const QString&, const QString&, int, bool) {
    return false;
}

} // namespace kivra

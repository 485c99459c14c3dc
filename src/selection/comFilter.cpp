#include "selection/comFilter.h"

namespace kivra {

bool comFilterSelect(const QString&, QString&, QString&) {
    return false;
}

} // namespace kivra

#include "persons/prgUserExits.h"

namespace kivra {

void userExitProgressStart(comProgressIndicatorForm*, const QString&) {}

} // namespace kivra

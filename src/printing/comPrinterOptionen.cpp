#include "printing/comPrinterOptionen.h"

namespace kivra {

void showPrinterOptionen() {}

} // namespace kivra

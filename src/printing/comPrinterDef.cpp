#include "printing/comPrinterDef.h"

namespace kivra {

void showPrinterDefListe() {}

} // namespace kivra

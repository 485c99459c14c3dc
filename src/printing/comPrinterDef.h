#pragma once

namespace kivra {

// The list of printer definitions, to manage them.
void showPrinterDefListe();

} // namespace kivra

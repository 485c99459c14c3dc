#pragma once

namespace kivra {

// The dialog of the general print settings, modal over the main window.
void showPrinterOptionen();

} // namespace kivra

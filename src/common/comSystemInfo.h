#pragma once

#include <QString>

namespace kivra {

// Probes a component library: 0 it cannot be loaded, 1 it loads, 2 it loads and is a
// self-registering component. The program's own grid is built in, so its library
// "tdbg8.ocx" always answers 2.
int comDLLAvailable(const QString& libFileName);

} // namespace kivra

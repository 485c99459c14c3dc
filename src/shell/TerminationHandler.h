#pragma once

namespace kivra {

// the main window closes without the exit question and its unload runs. Before the main
// window exists the request ends the start. The signal only writes a byte into a pipe; the
// event loop does the rest.
void installTerminationHandler();

// True once a termination request arrived.
bool terminationRequested();

} // namespace kivra

#pragma once

namespace kivra {

// SIGTERM (log-out, shutdown, kill), SIGHUP (a closing terminal or session) and SIGINT (Ctrl+C)
// ask the program to end. The office this run started stops, the progress window's operation,
// the statements of every busy scope and the tree pass are stopped, and the open modal dialogs
// end as cancelled, the innermost first, each returning to the code that opened it (a box Qt
// opened by itself inside one of them too); once none is open, the outermost event loop returns
// and the main window closes there without the exit question, with its usual unload (the
// automatic backup, the placement stored). An exit already under way is left to finish its
// work. The request is acted on once: a later signal changes nothing. Before the main window's
// loop runs, the request ends the start. The signal only writes a byte into a pipe; the event
// loop does the rest. SIGXFSZ is ignored: under a file-size limit a write beyond it then fails
// (EFBIG) and is reported as any failed write, instead of ending the program in the middle of it.
void installTerminationHandler();

// The same request from within the program (the session manager's log-out).
void requestTermination();

// True once a termination request arrived.
bool terminationRequested();

// Forgets the request: dialogs show and commands run again, and the next request is acted on (a
// test that ended its program in its own process).
void resumeAfterTermination();

// Runs the main window's event loop until the window unloads or a termination request ends it,
// and then ends the main window where it is still open. Returns the program's exit code.
int runMainWindowLoop();

} // namespace kivra

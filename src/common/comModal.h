#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace kivra {

// The one seam through which every modal dialog and message box is shown. Tests install an
// answerer that gets the dialog (already shown, not yet blocking) and decides how it ends, so
// no test ever blocks on a modal loop.
using ModalAnswerer = std::function<int(QDialog*)>;

void setModalAnswerer(ModalAnswerer answerer);
bool hasModalAnswerer();

// Shows the dialog modal over its parent, or over the main window when it has none, and
// returns its result code. The only place that runs a modal dialog loop.
int execModal(QDialog* dialog);

// Stands in for the user who closes a window the program waits for (see waitUntilClosed).
using WindowCloser = std::function<void(QWidget*)>;
void setWindowCloser(WindowCloser closer); // an empty function restores waiting for the user

// Waits until the user has closed a modeless window that is deleted when closed (the progress
// log, read after its run). The only other place that runs a loop for the user; with a closer
// installed the closer gets the window instead, and the window is closed after it.
void waitUntilClosed(QWidget* window);

// Ends modal work for good, as when the program is ended from outside: the innermost open dialog
// or wait ends now as cancelled, each outer one once the code that opened the inner one has
// returned to the outer one's loop, so no dialog closes under code that still runs in it. Every
// later dialog returns at once as cancelled without being shown (a message box with the answer
// of its escape button, else "Abbrechen", "Nein", "Abbruch" or "OK"). whenNoneOpen runs once the last open
// one has returned, at once when none is open.
void cancelModals(std::function<void()> whenNoneOpen);
bool modalsCancelled();
// Dialogs show again (a test that ended its program in its own process).
void resumeModals();

// The main window once the shell has created it; owner of dialogs without one.
void setMainWindow(QWidget* window);
QWidget* mainWindow();

} // namespace kivra

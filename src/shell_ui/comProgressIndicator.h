#pragma once

#include "platform/dao/CancelToken.h"

#include <QString>

class QWidget;

namespace kivra {

class comProgressIndicatorForm;

// The one progress window of the program. Every operation except the start does nothing
// while no window is open, so long operations call them without checks.

// Text lines and number fields for the next start: comma-separated indexes 0 to 9 ("0, 5").
void comProgressIndicatorLayout(const QString& lines, const QString& fields);
// Opens the window owned by owner (disabled until the stop). A window still open is stopped
// first, without its sound.
void comProgressIndicatorStart(const QString& l_Title, int l_linecount, bool l_showprogressbar,
                               bool l_showCancelButton, QWidget* owner, qint32 l_updateIntervallMs,
                               const QString& firstText = QString());
void comProgressIndicatorSetText(int index, const QString& text);
void comProgressIndicatorSetNumber(int index, const QString& text);
// The open window's operation stops as after a confirmed "Abbrechen", without the question;
// a window without "Abbrechen" lets its operation finish.
void comProgressIndicatorCancelWithoutQuestion();
// True once the user confirmed "Abbrechen", and whenever no window is open.
bool comProgressIndicatorIsCanceled();
void comProgressIndicatorSetProgressBounds(qint32 min, qint32 max, qint32 value);
void comProgressIndicatorSetProgress(qint32 value);
// Plays the finishing sound unless cancelled, enables the owner again and closes the window.
void comProgressIndicatorStop();

// The open window, or nullptr.
comProgressIndicatorForm* comProgressIndicatorWindow();

// The open window's token for the statements of its operation, or nullptr: install it on the
// database for the operation (dao::CancelScope). While a statement runs, the window gets its
// event turns through the token, so painting, Escape and "Abbrechen" get through; a confirmed
// cancel stops the statement with 3059.
dao::CancelTokenPtr comProgressIndicatorCancelToken();

// Stops the progress window on every way out of the scope that started it, so an operation
// left by an exception does not leave the main window disabled.
class ProgressIndicatorGuard {
public:
    ProgressIndicatorGuard() = default;
    ~ProgressIndicatorGuard() { comProgressIndicatorStop(); }
    ProgressIndicatorGuard(const ProgressIndicatorGuard&) = delete;
    ProgressIndicatorGuard& operator=(const ProgressIndicatorGuard&) = delete;
};

} // namespace kivra

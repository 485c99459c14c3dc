#pragma once

#include <QString>
#include <QStringList>

namespace kivra {

class comProgressLoggerForm;

// The button Enter presses in the log once its run has ended: the one its closing text points the
// user to. "Speichern" where the text asks for nothing; "Schliessen" where it asks to close the
// window, as the start's log does once the databases are made.
enum class LoggerNext { Save, Close };

// The progress log: steps of a long operation as a growing list of lines in a modeless
// window, each line also written to the general log. Adding, counting and stopping write only
// into the log of the run in progress (from its start to its stop): with none running they do
// nothing (an error box of an add is still shown), also while the log of an ended run is still
// open.

// Opens the window when it is closed (with the caption, when given), then adds the text and
// an empty line.
void comProgressLoggerStart(const QString& text, const QString& caption);
// Adds the text's lines (split at CR LF), logs the text, shows it in an error box when asked,
// and lets the message loop run once.
void comProgressLoggerAdd(const QString& text, bool errorBox = false);
// Adds many lines at once, as comProgressLoggerAdd adds each (no error box): a run that logs
// thousands of lines a second gives the window, the general log and the message loop one call
// for many lines.
void comProgressLoggerAddLines(const QStringList& lines);
// Shows n after the last line added; at most every 500 ms unless forced.
void comProgressLoggerCount(qint32 n, bool force = false);
// Adds the closing text and an empty line and lets the user close the window; next is the button
// Enter presses from then on.
void comProgressLoggerStop(const QString& text, LoggerNext next = LoggerNext::Save);
// The run in the open window may be stopped: Escape asks whether to stop it (see
// comProgressLoggerForm::allowStop); the run asks comProgressLoggerStopRequested between steps.
void comProgressLoggerAllowStop();
bool comProgressLoggerStopRequested();
// Returns once the user has closed the log the caller's run has just stopped, keeping the message
// loop running meanwhile. Returns at once when the caller stopped no log (its stop found none
// running), and under a modal dialog, which would keep the user from the log: it then stays open.
void comProgressLoggerWait();

// The log of the run in progress, else the one stopped last or any open log; nullptr: none open.
comProgressLoggerForm* comProgressLoggerWindow();
// Whether a run's log is open and running: its lines go there.
bool comProgressLoggerRunning();

} // namespace kivra

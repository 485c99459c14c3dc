#pragma once

#include "common/comBesideRun.h"

#include <QString>

#include <functional>

namespace kivra {

// The kits of work beside the window for commands, on common's one loop (comRunBeside, with
// WorkerStop, turnMs and the run watch): each chooses the turn the waiting window takes.

// Runs work on a thread of its own while the calling GUI thread waits and gives the windows
// their turn at least every turnMs, so a file of hundreds of megabytes written or checked in one
// library call never freezes the window.
//
// The turn is the pump of the open progress window (its "Abbrechen") or, without one, of the
// running cancel scope (comBusyCancelScope::letEventsRun: input waits, a late Escape stops); the
// helper opens a scope itself when neither runs, so no click starts a second command meanwhile.
// A stop the user asks for sets stop once; work reads it between its steps or hands it to a
// library's cancel callback. The helper still waits for work to return: what work writes is
// ended by work itself, never left behind by a caller that went on.
//
// Work touches no widget and no database handle of the GUI thread (it opens its own connections);
// it passes progress out through atomics, which onTurn shows on the GUI thread at each turn and
// once more at the end. Whatever work throws is thrown here. Returns whether a stop was asked.
bool comRunInWorker(const std::function<void(const WorkerStop& stop)>& work,
                    const std::function<void()>& onTurn = {});

// The same for work that can no longer be stopped once begun (a file packed and put in place):
// the windows keep their turns, but a stop asked meanwhile does not reach work; the status bar
// says at once that the command can no longer be stopped. Returns whether a stop was asked, so
// that the command's last word can say the stop came too late.
bool comRunPastStopping(const std::function<void()>& work, const std::function<void()>& onTurn = {});

// The words for a stop asked once the file at path could no longer be spared: it was written
// whole and is in its place.
QString comLateStopWords(const QString& path);

// The same for a command whose loop gives the windows their turn its own way (the tree pass,
// whose log window takes its own Escape): turn is called after each wait instead of the
// command's pump, no scope is opened, and nothing stops work (the loop looks at its stop after).
void comRunBesideOwnTurns(const std::function<void()>& work, const std::function<void()>& turn);

// Throws away what a stopped or failed writer left (its unfinished file, gigabytes after a late
// stop, whose removal waits on the disk) beside the window, past stopping: nothing is left to
// stop, and an Escape meanwhile is told so in the status bar.
void comDiscardBeside(const std::function<void()>& discard);

} // namespace kivra

#pragma once

#include <atomic>
#include <functional>

namespace kivra {

// Work beside the window: the one loop that runs a step on a thread of its own while the thread
// that asked for it (the window's) waits in stretches of at most turnMs and gives the windows a
// turn after each. The kits above (shell_ui's comRunInWorker and its siblings) choose the turn;
// common's own steps that block on the disk (a file of a copy set) pass theirs.

// The stop request a piece of work sees while it runs on a thread of its own.
using WorkerStop = std::atomic<bool>;

// The longest stretch the waiting thread goes without a turn.
inline constexpr int turnMs = 100;

// Runs work on a thread of its own and waits for it to return, at most turnMs at a time. After
// each such wait it calls turn, then onTurn (to show the progress work passes out through
// atomics); a turn that answers true asks a stop: stop is set, once, and stays set. Work reads
// stop between its steps (or hands it to a library's cancel callback) and ends what it writes
// itself: the loop always waits for work to return, whatever was asked meanwhile. onTurn runs
// once more at the end. Whatever work throws is thrown here, after the run watch was told; so is
// what a turn throws, once work, stopped by it, has returned. Returns whether a stop was asked.
//
// Work touches no widget, no database handle and no log of the waiting thread: what it has to
// say it passes out and the caller says it once work has returned.
bool comRunBeside(const std::function<void(const WorkerStop& stop)>& work, const std::function<bool()>& turn,
                  const std::function<void()>& onTurn = {});

// One run as the waiting thread lived it: the stretches it waited for the work (each at most
// turnMs) and the turns it gave the windows after them (turns of the command's one pump,
// comBusyCancelScope::letEventsRun).
struct WorkerRunSteps {
    int waits = 0;
    int turns = 0;
};
// Told of every run as it ends (tests follow the runs through it); an empty function stops it.
void setWorkerRunWatch(std::function<void(const WorkerRunSteps& run)> watch);
// Told on the work's thread as each run begins, before its work, with the run's stop: a test
// holds the work there until the stop it sent has reached it, so that the stop lands where its
// words say, whatever the machine's load. An empty function stops it.
void setWorkerStartWatch(std::function<void(const WorkerStop& stop)> watch);

} // namespace kivra

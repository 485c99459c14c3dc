#include "shell_ui/comWorkerRun.h"

#include "common/comBusyCancelScope.h"
#include "shell_ui/comProgressIndicator.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace kivra {

namespace {

std::function<void(const WorkerRunSteps&)>& workerRunWatch() {
    static std::function<void(const WorkerRunSteps&)> watch;
    return watch;
}

// The progress window's pump when one is open (the scope would hold back the click on its
// "Abbrechen"), else the cancel scope's.
bool takeTurn() {
    const bool scopeStopped = comBusyCancelScope::letEventsRun();
    const bool windowStopped = comProgressIndicatorWindow() && comProgressIndicatorIsCanceled();
    return scopeStopped || windowStopped || comBusyCancelScope::endRequested();
}

// Runs work on its thread and gives the windows their turns until it returns.
bool runSteps(const std::function<void(const WorkerStop& stop)>& work, const std::function<void()>& onTurn,
              const std::function<bool()>& turn = takeTurn) {
    WorkerStop stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    WorkerRunSteps steps;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(turnMs), [&done] { return done; })) break;
        }
        ++steps.waits;
        const quint64 before = comBusyCancelScope::turnsTaken();
        if (turn()) stop.store(true);
        if (comBusyCancelScope::turnsTaken() != before) ++steps.turns;
        if (onTurn) onTurn();
    }
    worker.join();
    if (const auto& watch = workerRunWatch()) watch(steps);
    if (onTurn) onTurn();
    if (failure) std::rethrow_exception(failure);
    return stop.load();
}

bool runInWorker(const std::function<void(const WorkerStop& stop)>& work, const std::function<void()>& onTurn,
                 bool pastStopping) {
    std::optional<comBusyCancelScope> scope;
    if (!comProgressIndicatorWindow()) scope.emplace();
    std::optional<comBusyCancelScope::PastStopping> past;
    if (pastStopping) past.emplace();
    const bool asked = runSteps(work, onTurn);
    return asked || (past && past->late());
}

} // namespace

void setWorkerRunWatch(std::function<void(const WorkerRunSteps& run)> watch) {
    workerRunWatch() = std::move(watch);
}

bool comRunInWorker(const std::function<void(const WorkerStop& stop)>& work,
                    const std::function<void()>& onTurn) {
    return runInWorker(work, onTurn, false);
}

bool comRunPastStopping(const std::function<void()>& work, const std::function<void()>& onTurn) {
    return runInWorker([&work](const WorkerStop&) { work(); }, onTurn, true);
}

void comRunBesideOwnTurns(const std::function<void()>& work, const std::function<void()>& turn) {
    runSteps([&work](const WorkerStop&) { work(); }, {},
             [&turn] {
                 turn();
                 return false;
             });
}

void comDiscardBeside(const std::function<void()>& discard) {
    comRunPastStopping(discard);
}

} // namespace kivra

/*
 * Runs work on a second thread while the calling thread alternates between short waits and turns
 * that can ask for a stop. The threads share the stop flag, a done flag under the mutex, and an
 * exception slot read only after the join. Every way out of the loop passes through join() before
 * anything is thrown.
 */
#include "common/comBesideRun.h"

#include "common/comBusyCancelScope.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace kivra {

namespace {

std::function<void(const WorkerRunSteps&)>& workerRunWatch() {
    static std::function<void(const WorkerRunSteps&)> watch;
    return watch;
}

std::function<void(const WorkerStop&)>& workerStartWatch() {
    static std::function<void(const WorkerStop&)> watch;
    return watch;
}

} // namespace

void setWorkerStartWatch(std::function<void(const WorkerStop& stop)> watch) {
    workerStartWatch() = std::move(watch);
}

void setWorkerRunWatch(std::function<void(const WorkerRunSteps& run)> watch) {
    workerRunWatch() = std::move(watch);
}

bool comRunBeside(const std::function<void(const WorkerStop& stop)>& work, const std::function<bool()>& turn,
                  const std::function<void()>& onTurn) {
    WorkerStop stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    // Taken before the thread starts: a test may replace the watch while this run goes on.
    const std::function<void(const WorkerStop&)> startWatch = workerStartWatch();
    std::thread worker([&] {
        try {
            if (startWatch) startWatch(stop);
            work(stop);
        } catch (...) {
            // An exception that left the thread function would end the program through
            // std::terminate.
            failure = std::current_exception();
        }
        // Under the lock, done cannot change between the waiter's test and its sleep, so the
        // wake-up is not missed.
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    WorkerRunSteps steps;
    // What a turn threw: work is stopped and waited for (a thread left running would end the
    // program), then it is thrown on.
    std::exception_ptr turnFailure;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate sorts out spurious wake-ups. Work that ends within the first stretch
            // gets no turn inside the loop.
            if (ended.wait_for(lock, std::chrono::milliseconds(turnMs), [&done] { return done; })) break;
        }
        ++steps.waits;
        const quint64 before = comBusyCancelScope::turnsTaken();
        try {
            if (turn && turn()) stop.store(true);
            // Counts one turn per wait, and only when the callback really let events run.
            if (comBusyCancelScope::turnsTaken() != before) ++steps.turns;
            if (onTurn) onTurn();
        } catch (...) {
            turnFailure = std::current_exception();
            stop.store(true);
            break;
        }
    }
    worker.join();
    if (const auto& watch = workerRunWatch()) watch(steps);
    // A turn's failure takes precedence over one from work and skips the last onTurn.
    if (turnFailure) std::rethrow_exception(turnFailure);
    if (onTurn) onTurn();
    if (failure) std::rethrow_exception(failure);
    // True says that a stop was asked; work may still have finished in full before it read the
    // flag.
    return stop.load();
}

} // namespace kivra

#pragma once

#include "common/comBesideRun.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace kivra::test {

// Waits on the work's thread until stop is set; bounded only as a guard against a stop that never
// comes. True when it came.
inline bool waitForStop(const WorkerStop& stop) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return stop.load();
}

// Places a stop inside one run of work beside the window, whatever the machine's load: the first
// run that begins while `when` holds (asked on the work's thread: look at the disk, not at
// widgets) is held at its start, `send` sends the stop from there (a posted key, a termination
// request: whatever may cross threads), and the work goes on only once the stop has reached it.
// So the stop lands in that run, never after its work. The wait is bounded only as a guard: a
// stop that never reaches the run lets it go on, and reached() tells the test so.
class HeldWork {
public:
    HeldWork(std::function<bool()> when, std::function<void()> send)
        : m_when(std::move(when)), m_send(std::move(send)) {
        setWorkerStartWatch([this](const WorkerStop& stop) {
            if (m_held.load() || !m_when()) return;
            m_held.store(true);
            if (m_send) m_send();
            m_reached.store(waitForStop(stop));
        });
    }
    ~HeldWork() { setWorkerStartWatch({}); }
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;

    // A run was held, and the stop reached it there.
    bool reached() const { return m_reached.load(); }

private:
    std::function<bool()> m_when;
    std::function<void()> m_send;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_reached{false};
};

// The stop of the run beside the window under way, for a step hook inside the work (a chunk of a
// file copy): the hook holds the work there until the stop the test sends from the window's turns
// has reached it, so the stop lands at that step however slowly the window's thread gets its turns.
class RunningWork {
public:
    RunningWork() {
        setWorkerStartWatch([this](const WorkerStop& stop) { m_stop.store(&stop); });
    }
    ~RunningWork() { setWorkerStartWatch({}); }
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

    // On the work's thread: true once the running work's stop has come.
    bool holdUntilStopped() {
        const WorkerStop* stop = m_stop.load();
        const bool came = stop && waitForStop(*stop);
        m_reached.store(m_reached.load() || came);
        return came;
    }
    bool reached() const { return m_reached.load(); }

private:
    std::atomic<const WorkerStop*> m_stop{nullptr};
    std::atomic<bool> m_reached{false};
};

} // namespace kivra::test

#pragma once

#include "common/comBusyCancelScope.h"
#include "shell_ui/comWorkerRun.h"

#include <algorithm>
#include <vector>

namespace kivra::test {

// Follows, while alive, the structure that gives the windows their turns while a command runs:
// the turns of the command's one pump, the runs beside the window (each wait for the work
// followed by a turn) and the steps of the loops that stay on the window's thread (bounded in
// count between two turns). Nothing is timed: a loaded machine takes more turns, never fewer.
class TurnLedger {
public:
    TurnLedger() : m_before(comBusyCancelScope::turnsTaken()) {
        setWorkerRunWatch([this](const WorkerRunSteps& run) { m_runs.push_back(run); });
        comTurnByClock::stepWatch() = [this](int steps) {
            m_mostSteps = std::max(m_mostSteps, steps);
            ++m_steppedTurns;
        };
    }
    ~TurnLedger() {
        setWorkerRunWatch({});
        comTurnByClock::stepWatch() = {};
    }
    TurnLedger(const TurnLedger&) = delete;
    TurnLedger& operator=(const TurnLedger&) = delete;

    // Turns of the pump since the ledger began.
    quint64 turns() const { return comBusyCancelScope::turnsTaken() - m_before; }
    // Runs beside the window that ended meanwhile.
    const std::vector<WorkerRunSteps>& runs() const { return m_runs; }
    // Runs whose waits were not each followed by a turn.
    int runsWithoutTurns() const {
        return static_cast<int>(std::count_if(m_runs.begin(), m_runs.end(),
                                              [](const WorkerRunSteps& r) { return r.turns != r.waits; }));
    }
    // The most steps a loop on the window's thread took before a turn, and how many such turns.
    int mostStepsBetweenTurns() const { return m_mostSteps; }
    int steppedTurns() const { return m_steppedTurns; }
    // A dialog the test answers is the user's stretch, not the command's; nothing is timed, so
    // nothing needs leaving out (kept for the steps that answer a command's dialogs).
    void leaveOutThisStretch() {}

private:
    quint64 m_before;
    std::vector<WorkerRunSteps> m_runs;
    int m_mostSteps = 0;
    int m_steppedTurns = 0;
};

} // namespace kivra::test

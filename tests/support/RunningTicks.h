#pragma once

#include "common/comTickCount.h"

namespace kivra::test {

// A clock on which every reading lies stepMs after the one before; installs itself for its
// lifetime. A step past a throttle's interval lets every throttled update through, one past the
// wait for Escape makes an Escape a stop wherever it comes, however quickly the test runs.
class RunningTicks : public TickSource {
public:
    explicit RunningTicks(quint32 stepMs) : m_step(stepMs) { setTickSource(this); }
    ~RunningTicks() override { setTickSource(nullptr); }
    RunningTicks(const RunningTicks&) = delete;
    RunningTicks& operator=(const RunningTicks&) = delete;
    quint32 now() override { return m_now += m_step; }

private:
    quint32 m_step;
    quint32 m_now = 0;
};

} // namespace kivra::test

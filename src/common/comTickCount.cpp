/*
 * Answers tick readings from one process-wide slot: an installed source goes first, and while the
 * slot is empty a monotonic timer answers, started by the first reading that needs it.
 */
#include "common/comTickCount.h"

#include <QElapsedTimer>

namespace kivra {

namespace {

class ElapsedTickSource : public TickSource {
public:
    ElapsedTickSource() { m_timer.start(); }
    quint32 now() override { return static_cast<quint32>(m_timer.elapsed()); }

private:
    QElapsedTimer m_timer;
};

TickSource*& sourceSlot() {
    static TickSource* source = nullptr;
    return source;
}

} // namespace

quint32 tickCount() {
    if (TickSource* source = sourceSlot()) return source->now();
    static ElapsedTickSource real;
    return real.now();
}

void setTickSource(TickSource* source) {
    sourceSlot() = source;
}

SteppedTickSource::SteppedTickSource(quint32 start) : m_now(start) {
    setTickSource(this);
}

SteppedTickSource::~SteppedTickSource() {
    // A source installed later stays in place when an older one is destroyed.
    if (sourceSlot() == this) setTickSource(nullptr);
}

} // namespace kivra

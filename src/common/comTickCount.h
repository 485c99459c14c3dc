#pragma once

#include <QtGlobal>

namespace kivra {

// The system's millisecond tick count: a 32-bit counter that wraps after about 49.7 days.
// Throttles (the progress window's event turn, the progress log's counter) compare two
// readings with ticksBetween, which stays right across a wrap.
quint32 tickCount();

// Milliseconds from an earlier reading to a later one, taken modulo 2^32.
inline quint32 ticksBetween(quint32 earlier, quint32 later) {
    return later - earlier;
}

// Where tickCount() reads from. The program uses a monotonic timer started with the first
// reading; tests install a source they step by hand, so no test has to sleep.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual quint32 now() = 0;
};

// nullptr restores the real clock.
void setTickSource(TickSource* source);

// A clock that only moves when told to; installs itself for its lifetime.
class SteppedTickSource : public TickSource {
public:
    explicit SteppedTickSource(quint32 start = 0);
    ~SteppedTickSource() override;
    SteppedTickSource(const SteppedTickSource&) = delete;
    SteppedTickSource& operator=(const SteppedTickSource&) = delete;

    quint32 now() override { return m_now; }
    void advance(quint32 ms) { m_now += ms; }
    void set(quint32 ticks) { m_now = ticks; }

private:
    quint32 m_now;
};

} // namespace kivra

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace kivra::test {

// Watches the event loop of the GUI thread while alive: a timer ticking every 20 ms notes the
// longest stretch without a turn, up to the moment it is asked. A command that gives the windows
// their turn keeps that stretch short, however long the command runs.
class EventTurnWatch {
public:
    EventTurnWatch() {
        m_since.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_since.restart();
            if (!m_leaveOut) m_longest = std::max(m_longest, gap);
            m_leaveOut = false;
            ++m_ticks;
        });
        m_timer.start();
    }
    qint64 longestGapMs() const { return std::max(m_longest, m_since.elapsed()); }
    // The stretch that runs now is the user's, not the command's (a dialog the test answers, which
    // saves its own settings to the disk as it closes): it ends with the next turn, uncounted.
    void leaveOutThisStretch() { m_leaveOut = true; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    int m_ticks = 0;
    bool m_leaveOut = false;
};

// The longest stretch the window may wait for its turn while a command runs. The sanitizers make
// every step several times slower, the turns' own spacing included, so their build allows three
// times as much: a turn that never comes still shows as a gap of seconds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 longestWaitForATurnMs = 1500;
#else
inline constexpr qint64 longestWaitForATurnMs = 500;
#endif

} // namespace kivra::test

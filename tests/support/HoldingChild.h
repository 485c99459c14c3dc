#pragma once

#include "ForkedChild.h"

#include <QByteArray>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace kivra::test {

// Another running program: a process of its own that holds something (a lock, an open
// transaction, a half-written file) until the test ends it. hold runs in the child; it makes what
// is held and then calls held(news), which hands news (a name, say) to the test and waits, never
// returning, until the child is ended. A hold that returns or throws ends the child, and the test
// learns that nothing is held. Ended as a crash ends a program, and waited for, when it goes.
class HoldingChild {
public:
    using Held = std::function<void(const QByteArray& news)>;

    explicit HoldingChild(const std::function<void(const Held& held)>& hold) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = test::forkChild();
        if (m_pid == 0) {
            ::close(fds[0]);
            // Nothing may leave the child but by its end: it must never go on with the tests.
            try {
                hold([&](const QByteArray& news) {
                    const QByteArray told = 'x' + news;
                    (void)!::write(fds[1], told.constData(), static_cast<size_t>(told.size()));
                    ::close(fds[1]);
                    for (;;)
                        ::pause();
                });
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(fds[1]);
        QByteArray told;
        char buffer[4096];
        for (ssize_t n; m_pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            told.append(buffer, n);
        ::close(fds[0]);
        m_holding = told.startsWith('x');
        if (m_holding) m_news = told.mid(1);
    }
    ~HoldingChild() { end(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // True when the child got as far as held().
    bool holding() const { return m_holding; }
    // What the child handed to held().
    const QByteArray& news() const { return m_news; }
    pid_t pid() const { return m_pid; }
    // Ends the child with SIGKILL and waits for it: what it held is left as a crash leaves it.
    void end() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
    QByteArray m_news;
};

} // namespace kivra::test

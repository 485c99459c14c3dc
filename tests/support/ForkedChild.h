#pragma once

#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <unistd.h>

namespace kivra::test {

// True while a thread of Qt's pool is still in the process, also one that has ended its work and
// is only leaving.
inline bool poolThreadLeft() {
    const QStringList tasks = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)") return true;
    }
    return false;
}

// fork() for a test whose child goes on running the program's code. Qt hands parts of a large
// paint (a progress bar's fill, say) to the threads of its pool and waits for them; the pool
// hands work to a thread it started before when one is idle, and a child has none of its
// parent's threads, so a paint in the child waited forever whenever the parent's pool had an
// idle thread at the fork. The pool is emptied first: the child starts threads of its own.
// The fork then waits until those threads have left the process, not only ended their work: a
// thread on its way out still hands its memory back, and under AddressSanitizer (whose allocator
// takes no care of fork) a child forked meanwhile inherits the allocator's lock held by a thread
// it does not have, and its first allocation of that size waits forever.
inline pid_t forkChild() {
    QThreadPool::globalInstance()->waitForDone();
    while (poolThreadLeft())
        QThread::msleep(1);
    return ::fork();
}

} // namespace kivra::test

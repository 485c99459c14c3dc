#pragma once

#include <QThreadPool>

#include <unistd.h>

namespace kivra::test {

// fork() for a test whose child goes on running the program's code. Qt hands parts of a large
// paint (a progress bar's fill, say) to the threads of its pool and waits for them; the pool
// hands work to a thread it started before when one is idle, and a child has none of its
// parent's threads, so a paint in the child waited forever whenever the parent's pool had an
// idle thread at the fork. The pool is emptied first: the child starts threads of its own.
inline pid_t forkChild() {
    QThreadPool::globalInstance()->waitForDone();
    return ::fork();
}

} // namespace kivra::test

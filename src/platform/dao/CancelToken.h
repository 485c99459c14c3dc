#pragma once

#include "platform/dao/DaoTypes.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>

namespace kivra::dao {

// What stops a statement that runs too long: the user's cancel and a deadline the caller sets.
// A database checks its token while a statement runs (SQLite's progress handler); a statement
// that meets a cancelled or expired token stops with 3059 or 3234, and its writes are rolled
// back (inside a transaction the whole transaction, as the engine does; every statement fails
// then until the caller ends that transaction).
//
// The layer calls nothing above it: a window that offers "Abbrechen" sets the token itself,
// and gives its own message loop a turn through poll, which the database calls at most every
// poll interval while a statement runs on the thread that runs it.
class CancelToken {
public:
    using Clock = std::chrono::steady_clock;

    // Stops the running statement and every later one until reset. Any thread may call it.
    void cancel() noexcept { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_relaxed); }
    // Forgets the cancel and the deadline.
    void reset() noexcept;

    // Statements still running at this time stop. A limit counts from now.
    void setDeadline(Clock::time_point deadline) noexcept;
    void setTimeLimit(std::chrono::milliseconds limit) noexcept { setDeadline(Clock::now() + limit); }
    void clearDeadline() noexcept;
    bool isExpired() const noexcept;

    // Called while a statement runs, at most once per interval; it must not use the database
    // (the database refuses that with 3218 while the statement runs).
    void setPoll(std::function<void()> poll,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    // The error a statement stopped by this token raises: 3059 when cancelled, else 3234; 0 while
    // neither holds.
    int stopReason() const noexcept;

    // Used by the database while a statement runs: polls when due, then answers stopReason.
    int check();
    bool hasPoll() const noexcept { return static_cast<bool>(m_poll); }

    // While the database ends a transaction (a commit or a rollback waiting on the disk) it still
    // polls, but nothing can stop it any more: a cancel asked then comes too late, which the
    // window that offers the stop asks here.
    bool stoppable() const noexcept { return !m_ending.load(std::memory_order_relaxed); }
    void setEnding(bool ending) noexcept { m_ending.store(ending, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_ending{false};
    std::atomic<Clock::rep> m_deadline{noDeadline};
    static constexpr Clock::rep noDeadline = std::numeric_limits<Clock::rep>::max();
    std::function<void()> m_poll;
    std::chrono::milliseconds m_pollInterval{100};
    Clock::time_point m_lastPoll{};
    bool m_polling = false;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

// Installs a token on a database (none: nothing) for the length of a scope and restores the one
// before.
class CancelScope {
public:
    CancelScope(const DatabasePtr& db, CancelTokenPtr token);
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;
    ~CancelScope();

private:
    DatabasePtr m_db;
    CancelTokenPtr m_previous;
};

} // namespace kivra::dao

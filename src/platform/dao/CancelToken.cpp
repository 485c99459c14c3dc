/*
 * Keeps the stop signals of a running statement and swaps tokens on a database. The cancel flag
 * and the deadline are atomics, so another thread may set them; the poll and its times are plain
 * members and must not be changed while check runs. CancelScope objects on one database must end
 * in reverse order, or an older token comes back.
 */
#include "platform/dao/CancelToken.h"
#include "platform/dao/Connection.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"

namespace kivra::dao {

void CancelToken::reset() noexcept {
    m_cancelled.store(false, std::memory_order_relaxed);
    clearDeadline();
}

void CancelToken::setDeadline(Clock::time_point deadline) noexcept {
    m_deadline.store(deadline.time_since_epoch().count(), std::memory_order_relaxed);
}

void CancelToken::clearDeadline() noexcept {
    m_deadline.store(noDeadline, std::memory_order_relaxed);
}

bool CancelToken::isExpired() const noexcept {
    // Read once, so both comparisons see the same value even if another thread clears it.
    const Clock::rep deadline = m_deadline.load(std::memory_order_relaxed);
    return deadline != noDeadline && Clock::now().time_since_epoch().count() >= deadline;
}

void CancelToken::setPoll(std::function<void()> poll, std::chrono::milliseconds interval) {
    m_poll = std::move(poll);
    m_pollInterval = interval;
    // The first poll waits a full interval from here.
    m_lastPoll = Clock::now();
}

int CancelToken::stopReason() const noexcept {
    if (isCancelled()) return err::Cancelled;
    if (isExpired()) return err::TimedOut;
    return 0;
}

int CancelToken::check() {
    // A check reached from within the poll does not poll again.
    if (m_poll && !m_polling) {
        const Clock::time_point now = Clock::now();
        if (now - m_lastPoll >= m_pollInterval) {
            m_lastPoll = now;
            m_polling = true;
            try {
                m_poll();
            } catch (...) {
                // Nothing may unwind through the engine's frames; the statement goes on.
            }
            m_polling = false;
        }
    }
    // Asked after the poll, so a cancel set in it counts at once.
    return stopReason();
}

CancelScope::CancelScope(const DatabasePtr& db, CancelTokenPtr token) : m_db(db) {
    if (!m_db) return;
    m_previous = m_db->cancelToken();
    m_db->setCancelToken(std::move(token));
}

CancelScope::~CancelScope() {
    if (m_db) m_db->setCancelToken(m_previous);
}

} // namespace kivra::dao

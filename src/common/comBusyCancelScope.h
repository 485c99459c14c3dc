#pragma once

#include "common/comBusyCursor.h"
#include "platform/dao/CancelToken.h"

#include <QElapsedTimer>
#include <memory>
#include <optional>

namespace kivra {

class BusyCancelFilter;

// The statements of a command that runs user-defined or data-sized SQL without a progress window:
// the busy pointer shows, the windows keep painting while a statement runs, and Escape stops the
// statement once the command has run for two seconds (an Escape before that is taken as a key
// meant for the window and dropped, so a quick command is never cut off by a stray key). Other
// input waits: a click must not start a second command on the database that is busy.
//
// The scope covers both database handles. Inside a scope already running (a command calling
// another one) or a progress window's operation, it leaves the token that is there, so the
// outer cancel stops the inner statements too.
class comBusyCancelScope {
public:
    static constexpr int escapeAfterMs = 2000;

    comBusyCancelScope();
    ~comBusyCancelScope();
    comBusyCancelScope(const comBusyCancelScope&) = delete;
    comBusyCancelScope& operator=(const comBusyCancelScope&) = delete;

    // True once the user stopped the command (here or in the scope this one runs in).
    bool canceled() const;
    // For a loop of many short reads, which may never run long enough for the statement's own
    // turn: gives the windows their turn when one is due, then answers canceled().
    bool pollCanceled();

    // The program is being ended: the statements of every running scope stop, and so do those of
    // every scope begun later, so the commands on the stack return at once. Any long loop that
    // runs without a scope asks endRequested() between its steps.
    static void endAll();
    static bool endRequested();
    // Scopes run again (a test that ended its program in its own process).
    static void resumeAll();

    // The event loop's turn from a command's own loop between its steps (rows handed to another
    // program, not a statement): input is held back as while a statement runs, and Escape stops
    // the command. True once the running command was stopped; outside any scope the events just
    // run.
    static bool letEventsRun();

private:
    comBusyCursor m_busy;
    bool m_outermost = false;
    dao::CancelTokenPtr m_token;
    std::unique_ptr<BusyCancelFilter> m_filter;
    std::optional<dao::CancelScope> m_mandant;
    std::optional<dao::CancelScope> m_global;
};

} // namespace kivra

#pragma once

#include "common/comBusyCursor.h"
#include "platform/dao/CancelToken.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kivra {

// The statements of a command that runs user-defined or data-sized SQL without a progress window:
// the busy pointer shows, the windows keep painting while a statement runs, and Escape stops the
// statement once the command has run for two seconds (an Escape before that is taken as a key
// meant for the window and dropped, so a quick command is never cut off by a stray key). Other
// input waits: a click must not start a second command on the database that is busy. A click on
// a window's close box is held back with a word in the status bar: the main window's ends the
// program once the command has ended (its usual close, exit work included), another window's
// is left to the user once the command has ended. The main window's close box counts also while
// the dialog the command runs in (a backup's job list, a restore's list) blocks the main window,
// which Qt would drop unseen: after the command that dialog closes as after "Abbrechen", and so
// does each dialog it was opened from, before the main window closes.
//
// The scope covers both database handles. Inside a scope already running (a command calling
// another one, or a helper of the command while the databases are closed) or a progress window's
// operation, it leaves the token that is there, so the outer cancel stops the inner statements
// too and a stop asked in the inner turns is the outer command's stop.
class comBusyCancelScope {
public:
    static constexpr int escapeAfterMs = 2000;

    // What runs in the scope. A search as the user types is no command: the keys typed while it
    // runs are not dropped but wait, and once it has ended they reach the control they were typed
    // into, in their order (the next letters of the search, the Return that takes its row). Escape
    // after the wait still stops it; other input (a click) waits as for a command.
    enum class Kind { Command, Typing };

    explicit comBusyCancelScope(Kind kind = Kind::Command);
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
    // The running command stopped from its own progress window ("Abbrechen", or Escape and "Ja"):
    // the same stop as an Escape in its scope, so the code after it tells every stop alike by
    // canceled() and says it the same way. Outside any scope it stops nothing.
    static void stopRunningCommand();
    // An Escape that work which cannot be stopped at all (a progress window without "Abbrechen")
    // answers in the status bar.
    static void sayCannotStop();
    // A click on the main window's close box that a command's own window took while the command
    // ran (the progress log of a run): said in the status bar, and the program ends once the
    // command has ended, which commandWindowDone() tells when no scope or progress window does.
    // The dialogs the running command runs in close first.
    static void closeMainAfterCommand();
    static void commandWindowDone();
    // Tidying a command does after its stop that must run whole even while the program is
    // being ended (the databases opened again after a backup or restore): for its time, scopes
    // and worker turns begun meanwhile do not start stopped.
    class RunsWhole {
    public:
        RunsWhole();
        ~RunsWhole();
        RunsWhole(const RunsWhole&) = delete;
        RunsWhole& operator=(const RunsWhole&) = delete;

    private:
        bool m_endRequested;
    };
    // Scopes run again: once every command on the stack has returned, the exit work the request
    // asks for (the automatic backup) runs whole; and a test that ended its program in its own
    // process goes on.
    static void resumeAll();

    // The event loop's turn from a command's own loop between its steps (rows handed to another
    // program, not a statement): input is held back as while a statement runs, and Escape stops
    // the command. True once the running command was stopped. Outside any scope the events run
    // held back the same way while a command window is open (below), else they just run.
    //
    // This is the one pump of a running command: no helper that a command calls (texts, logs,
    // conversions, waits) runs the event loop any other way, so no key or click reaches a window
    // behind the command.
    static bool letEventsRun();
    // How many turns letEventsRun gave the windows since the program started: a command's turns
    // can be followed step by step (the tests count them instead of timing the window).
    static quint64 turnsTaken();

    // The window of the command that runs (the progress window): its input passes every pump,
    // an Escape meant for another window goes to onEscape instead. nullptr: none open.
    static void setCommandWindow(QWidget* window, std::function<void()> onEscape);

    // The last turn of a command whose work is done (committed): the input that came meanwhile
    // is dropped without stopping anything. True when an Escape (after the wait) was among it, so
    // the command can say that the stop came too late. The outermost scope takes this turn
    // itself as it ends.
    bool finishTurn();

    // The running command's work goes on past stopping (a file packed and put in place, files
    // moved over the old ones) for the life of the mark: an Escape meanwhile stops nothing, the
    // status bar says at once that the command can no longer be stopped, and late() tells the
    // command so that its last word can say the stop came too late. Marks nest: an inner one
    // (a helper that cannot stop either) leaves the outer one standing. Outside any scope it
    // marks nothing.
    class PastStopping {
    public:
        PastStopping();
        ~PastStopping();
        PastStopping(const PastStopping&) = delete;
        PastStopping& operator=(const PastStopping&) = delete;
        // True when such an Escape came (so far) while the command ran.
        bool late() const;

    private:
        comBusyCancelScope* m_scope = nullptr;
        bool m_wasPast = false;
    };

    // The command's work is done (committed), and what follows belongs to it still: the refresh
    // of the windows that show the changed data runs inside the scope, so what is typed meanwhile
    // is dropped too. From here an Escape stops nothing; finishTurn() tells whether one came.
    // Inside another command's scope it changes nothing: that command still runs.
    void workDone();

private:
    // The running command's outermost scope when this one is opened by that command's own code.
    static comBusyCancelScope* callersScope();

    comBusyCursor m_busy;
    bool m_outermost = false;
    bool m_typing = false;
    bool m_done = false;
    bool m_lateEscape = false;
    quint32 m_started = 0;
    std::size_t m_turnDepth = 0;
    // The modal dialog open as the command began: the command runs in it.
    QPointer<QWidget> m_host;
    dao::CancelTokenPtr m_token;
    std::optional<dao::CancelScope> m_mandant;
    std::optional<dao::CancelScope> m_global;
};

// The turn of a loop over thousands of files or rows that stays on the command's thread (it
// logs, or it is the thread that owns the database): called once a step, it lets the windows
// run through the command's one pump at most once every everyMs of work, so the window never
// waits seconds for its turn. A stop asked meanwhile is left to the command's next check, or
// read from the answer: true when the step's turn found the running command stopped (false
// between turns, whatever came before).
// However short the steps, a turn comes at least every maxStepsBetweenTurns steps, so the steps
// between two turns are bounded by their count as well as by the clock.
class comTurnByClock {
public:
    static constexpr int maxStepsBetweenTurns = 256;
    explicit comTurnByClock(qint64 everyMs = 100) : m_everyMs(everyMs) { m_since.start(); }
    bool operator()() {
        if (++m_steps < maxStepsBetweenTurns && m_since.elapsed() < m_everyMs) return false;
        if (const auto& watch = stepWatch()) watch(m_steps);
        const bool stopped = comBusyCancelScope::letEventsRun();
        m_steps = 0;
        m_since.restart();
        return stopped;
    }
    // Told at each turn how many steps came before it (tests follow the steps through it); an
    // empty function stops it.
    static std::function<void(int steps)>& stepWatch() {
        static std::function<void(int)> watch;
        return watch;
    }

private:
    QElapsedTimer m_since;
    qint64 m_everyMs;
    int m_steps = 0;
};

} // namespace kivra

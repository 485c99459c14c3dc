/*
 * Runs work beside the waiting window by handing comRunBeside a turn function that fits the
 * command. Both command variants go through runInWorker(), which sets up the cancel scope and
 * collects the answer whether a stop was asked; comRunBesideOwnTurns() goes to the loop directly
 * with the caller's own turn.
 */
#include "shell_ui/comWorkerRun.h"

#include "common/comBusyCancelScope.h"
#include "common/comMessage.h"
#include "shell_ui/comProgressIndicator.h"

#include <optional>

namespace kivra {

namespace {

// The progress window's pump when one is open (the scope would hold back the click on its
// "Abbrechen"), else the cancel scope's.
bool takeTurn() {
    const bool scopeStopped = comBusyCancelScope::letEventsRun();
    // Both results are stored first: put straight into the || below, a stop from the scope would
    // skip the question to the progress window.
    const bool windowStopped = comProgressIndicatorWindow() && comProgressIndicatorIsCanceled();
    return scopeStopped || windowStopped || comBusyCancelScope::endRequested();
}

bool runInWorker(const std::function<void(const WorkerStop& stop)>& work, const std::function<void()>& onTurn,
                 bool pastStopping) {
    std::optional<comBusyCancelScope> scope;
    if (!comProgressIndicatorWindow()) scope.emplace();
    // Declared after scope and so ended before it, also when work throws.
    std::optional<comBusyCancelScope::PastStopping> past;
    if (pastStopping) past.emplace();
    const bool asked = comRunBeside(work, takeTurn, onTurn);
    return asked || (past && past->late());
}

} // namespace

bool comRunInWorker(const std::function<void(const WorkerStop& stop)>& work,
                    const std::function<void()>& onTurn) {
    return runInWorker(work, onTurn, false);
}

bool comRunPastStopping(const std::function<void()>& work, const std::function<void()>& onTurn) {
    // The stop flag is dropped here, so work has no way to see a request.
    return runInWorker([&work](const WorkerStop&) { work(); }, onTurn, true);
}

QString comLateStopWords(const QString& path) {
    return msgText(QStringLiteral("Der Abbruch kam zu spät: '$0' wurde bereits geschrieben."), {path});
}

void comRunBesideOwnTurns(const std::function<void()>& work, const std::function<void()>& turn) {
    comRunBeside([&work](const WorkerStop&) { work(); },
                 [&turn] {
                     turn();
                     // Never reports a stop, so the loop has none to pass on to work.
                     return false;
                 });
}

void comDiscardBeside(const std::function<void()>& discard) {
    comRunPastStopping(discard);
}

} // namespace kivra

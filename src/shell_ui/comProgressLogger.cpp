#include "shell_ui/comProgressLogger.h"

#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comTickCount.h"
#include "shell_ui/comProgressLoggerForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <utility>

namespace kivra {

namespace {

struct LoggerState {
    QString loggerLastText;
    qint32 loggerLineCount = -1;
    quint32 loggerLastTick = 0;
    QElapsedTimer loopTimer; // since the message loop last ran
    // The log its run has just stopped: the run waits for it next, and only that run.
    QPointer<comProgressLoggerForm> stopped;
};

LoggerState& state() {
    static LoggerState s;
    return s;
}

constexpr quint32 countIntervalMs = 500;
constexpr qint64 loopIntervalMs = 10;

} // namespace

namespace {

// The log of the run in progress: a log whose run has ended (the tree pass's, left open for the
// user to read while its pass waits) belongs to no command any more. Another command that runs
// meanwhile (a backup, a restore, the exit, a repair, an export) and reaches the log's calls on
// its way (the reopening of the databases, a row count) writes nothing into it and waits for
// nothing: its lines would stand in the wrong log, and its wait would hang under the modal dialog
// the command runs in, the log being blocked behind it.
comProgressLoggerForm* runningLog() {
    for (QWidget* form : loadedForms())
        if (auto* log = qobject_cast<comProgressLoggerForm*>(form); log && log->isRunning()) return log;
    return nullptr;
}

} // namespace

comProgressLoggerForm* comProgressLoggerWindow() {
    if (comProgressLoggerForm* log = runningLog()) return log;
    if (comProgressLoggerForm* log = state().stopped; log && log->isVisible()) return log;
    return qobject_cast<comProgressLoggerForm*>(FindForm(QStringLiteral("comProgressLoggerForm")));
}

bool comProgressLoggerRunning() {
    return runningLog() != nullptr;
}

void comProgressLoggerStart(const QString& text, const QString& caption) {
    LoggerState& s = state();
    if (!runningLog()) {
        auto* form = new comProgressLoggerForm;
        if (!caption.isEmpty()) form->setWindowTitle(caption);
        form->show();
        s.loggerLastText.clear();
        s.loggerLineCount = -1;
        s.loopTimer.invalidate(); // the new window is shown at once
    }
    comProgressLoggerAdd(text, false);
    comProgressLoggerAdd(QString(), false);
}

void comProgressLoggerAdd(const QString& text, bool errorBox) {
    LoggerState& s = state();
    if (comProgressLoggerForm* form = runningLog()) {
        if (text.contains(QStringLiteral("\r\n"))) {
            const QStringList pieces = text.split(QStringLiteral("\r\n"));
            for (const QString& piece : pieces)
                form->addItem(piece);
            s.loggerLastText = pieces.last();
        } else {
            form->addItem(text);
            s.loggerLastText = text;
        }
        writeLog(text);
        s.loggerLineCount = form->lineCount();
        s.loggerLastTick = tickCount();
    }
    if (errorBox) showMessage(text, msgCritical, QString());
    // The message loop runs often enough for the window to follow and the user's input to be
    // taken, not for every line: a pass adds thousands of lines a second, and a turn of the
    // loop for each cost more than the work the lines report.
    if (errorBox || !s.loopTimer.isValid() || s.loopTimer.elapsed() >= loopIntervalMs) {
        QCoreApplication::processEvents();
        s.loopTimer.start();
    }
}

void comProgressLoggerAddLines(const QStringList& lines) {
    if (lines.isEmpty()) return;
    LoggerState& s = state();
    if (comProgressLoggerForm* form = runningLog()) {
        QStringList pieces;
        pieces.reserve(lines.size());
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral("\r\n")))
                pieces += line.split(QStringLiteral("\r\n"));
            else
                pieces.append(line);
        }
        form->addItems(pieces);
        s.loggerLastText = pieces.last();
        writeLogLines(lines);
        s.loggerLineCount = form->lineCount();
        s.loggerLastTick = tickCount();
    }
    if (!s.loopTimer.isValid() || s.loopTimer.elapsed() >= loopIntervalMs) {
        QCoreApplication::processEvents();
        s.loopTimer.start();
    }
}

void comProgressLoggerCount(qint32 n, bool force) {
    LoggerState& s = state();
    const quint32 now = tickCount();
    if (ticksBetween(s.loggerLastTick, now) <= countIntervalMs && !force) return;
    s.loggerLastTick = now;
    comProgressLoggerForm* form = runningLog();
    if (!form) return;
    if (s.loggerLineCount < 1 || s.loggerLineCount > form->lineCount()) return;
    const QString line = s.loggerLastText + QString::number(n);
    form->setLine(s.loggerLineCount - 1, line);
    if (n >= 1) writeLog(line);
}

void comProgressLoggerStop(const QString& text, LoggerNext next) {
    if (!runningLog()) {
        // The caller's run had no log: its wait must not find one another run stopped earlier.
        state().stopped = nullptr;
        return;
    }
    state().loopTimer.invalidate(); // the end of the run is shown at once
    comProgressLoggerAdd(text, false);
    comProgressLoggerAdd(QString(), false);
    if (comProgressLoggerForm* form = runningLog()) {
        form->doStop(next);
        state().stopped = form;
    }
}

void comProgressLoggerAllowStop() {
    if (comProgressLoggerForm* form = runningLog()) form->allowStop();
}

bool comProgressLoggerStopRequested() {
    const comProgressLoggerForm* form = runningLog();
    return form && form->stopRequested();
}

void comProgressLoggerWait() {
    const QPointer<comProgressLoggerForm> form = std::exchange(state().stopped, nullptr);
    if (!form || !form->isVisible()) return;
    // Under a modal dialog (the run was a step of a backup's or restore's reopening) the log is
    // blocked behind the dialog: a wait for its close would never end. It stays open to be read
    // and closed once the dialog has gone.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != form) return;
    // The boxes shown during the run hand the focus back to the main window, which then covers
    // the log the program waits for: the user must see what to close.
    form->raise();
    form->activateWindow();
    waitUntilClosed(form);
}

} // namespace kivra

#include "shell_ui/comProgressLogger.h"

#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comTickCount.h"
#include "shell_ui/comProgressLoggerForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kivra {

namespace {

struct LoggerState {
    QString loggerLastText;
    qint32 loggerLineCount = -1;
    quint32 loggerLastTick = 0;
    QElapsedTimer loopTimer; // since the message loop last ran
};

LoggerState& state() {
    static LoggerState s;
    return s;
}

constexpr quint32 countIntervalMs = 500;
constexpr qint64 loopIntervalMs = 10;

} // namespace

comProgressLoggerForm* comProgressLoggerWindow() {
    return qobject_cast<comProgressLoggerForm*>(FindForm(QStringLiteral("comProgressLoggerForm")));
}

void comProgressLoggerStart(const QString& text, const QString& caption) {
    LoggerState& s = state();
    if (!comProgressLoggerWindow()) {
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
    if (comProgressLoggerForm* form = comProgressLoggerWindow()) {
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
    if (comProgressLoggerForm* form = comProgressLoggerWindow()) {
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
    comProgressLoggerForm* form = comProgressLoggerWindow();
    if (!form) return;
    if (s.loggerLineCount < 1 || s.loggerLineCount > form->lineCount()) return;
    const QString line = s.loggerLastText + QString::number(n);
    form->setLine(s.loggerLineCount - 1, line);
    if (n >= 1) writeLog(line);
}

void comProgressLoggerStop(const QString& text) {
    if (!comProgressLoggerWindow()) return;
    state().loopTimer.invalidate(); // the end of the run is shown at once
    comProgressLoggerAdd(text, false);
    comProgressLoggerAdd(QString(), false);
    if (comProgressLoggerForm* form = comProgressLoggerWindow()) form->doStop();
}

void comProgressLoggerAllowStop() {
    if (comProgressLoggerForm* form = comProgressLoggerWindow()) form->allowStop();
}

bool comProgressLoggerStopRequested() {
    const comProgressLoggerForm* form = comProgressLoggerWindow();
    return form && form->stopRequested();
}

void comProgressLoggerWait() {
    // The boxes shown during the run hand the focus back to the main window, which then covers
    // the log the program waits for: the user must see what to close.
    if (comProgressLoggerForm* form = comProgressLoggerWindow()) {
        form->raise();
        form->activateWindow();
    }
    waitUntilClosed(comProgressLoggerWindow());
}

} // namespace kivra

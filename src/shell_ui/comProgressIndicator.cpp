#include "shell_ui/comProgressIndicator.h"

#include "common/comBusyCancelScope.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "shell_ui/comSound.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <exception>

namespace kivra {

namespace {

struct IndicatorState {
    QPointer<comProgressIndicatorForm> window;
    dao::CancelTokenPtr token;
    QPointer<QWidget> owner;
    bool layoutRequested = false;
    bool linesRequested[comProgressIndicatorForm::lineCount] = {};
    bool fieldsRequested[comProgressIndicatorForm::lineCount] = {};
};

IndicatorState& state() {
    static IndicatorState s;
    return s;
}

void markRequested(const QString& list, bool (&requested)[comProgressIndicatorForm::lineCount]) {
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = item.trimmed().toInt(&ok);
        if (ok && index >= 0 && index < comProgressIndicatorForm::lineCount) requested[index] = true;
    }
}

// The finishing chime in the start folder's "Sounds".
QString finishedSoundPath() {
    return expandPlaceholders(QStringLiteral("[Programmordner]")) + QStringLiteral("/Sounds/Fertig.wav");
}

// The window is a top-level of its own, transient for the owner: as a child it would inherit
// the owner's disabled state and "Abbrechen" could not be clicked.
void showOwnedBy(comProgressIndicatorForm* form, QWidget* owner) {
    QWidget* ownerWindow = owner ? owner->window() : nullptr;
    form->winId();
    if (ownerWindow && ownerWindow->windowHandle())
        form->windowHandle()->setTransientParent(ownerWindow->windowHandle());
    QRect around;
    if (ownerWindow && ownerWindow->isVisible())
        around = ownerWindow->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        around = screen->availableGeometry();
    if (around.isValid()) form->move(around.center() - form->rect().center());
    form->show();
}

void closeWindow(bool withSound) {
    IndicatorState& s = state();
    QPointer<comProgressIndicatorForm> form = s.window;
    comBusyCancelScope::setCommandWindow(nullptr, {});
    if (!form) {
        // The window went some other way (the program unloading its windows): the owner must
        // not stay disabled for it.
        if (s.owner) s.owner->setEnabled(true);
        s.owner = nullptr;
        return;
    }
    if (withSound && !form->isCanceled() && comSoundAvailable()) comSoundPlay(finishedSoundPath());
    if (s.owner) s.owner->setEnabled(true);
    s.owner = nullptr;
    s.window = nullptr;
    // A statement that outlives the window gets no more event turns from it.
    if (s.token) s.token->setPoll(nullptr);
    s.token = nullptr;
    if (form) form->unload();
}

} // namespace

void comProgressIndicatorLayout(const QString& lines, const QString& fields) {
    IndicatorState& s = state();
    markRequested(lines, s.linesRequested);
    markRequested(fields, s.fieldsRequested);
    s.layoutRequested = true;
}

void comProgressIndicatorStart(const QString& l_Title, int l_linecount, bool l_showprogressbar,
                               bool l_showCancelButton, QWidget* owner, qint32 l_updateIntervallMs,
                               const QString& firstText) {
    writeTrace(QStringLiteral("comProgressIndicatorStart(") + l_Title + QStringLiteral(")"));
    IndicatorState& s = state();
    // One window at a time: an earlier one still open ends here, quietly.
    closeWindow(false);

    auto* form = new comProgressIndicatorForm;
    s.window = form;
    // A statement of the operation gives the message loop its turns as the window's updates do,
    // and stops once the user confirmed "Abbrechen".
    auto token = std::make_shared<dao::CancelToken>();
    token->setPoll([] { comBusyCancelScope::letEventsRun(); },
                   std::chrono::milliseconds(qMax<qint32>(l_updateIntervallMs, 10)));
    QObject::connect(form, &comProgressIndicatorForm::canceled, form, [token] { token->cancel(); });
    s.token = token;
    // The window's turns hold back the input of every other window, and an Escape meant for one
    // of them asks the window's cancel question.
    comBusyCancelScope::setCommandWindow(form, [guard = QPointer<comProgressIndicatorForm>(form)] {
        if (QDialog* dialog = guard.data()) dialog->reject();
    });
    const int lines = qBound(1, l_linecount, 5);
    form->constructor(l_Title, lines, l_showprogressbar, l_showCancelButton, l_updateIntervallMs);
    callHook(hooks().progressStarted, "progressStarted", static_cast<QWidget*>(form),
             firstText.trimmed().isEmpty() ? l_Title : firstText);
    if (!s.window) return; // the hook stopped it

    for (int i = 0; i < comProgressIndicatorForm::lineCount; ++i) {
        form->setLineVisible(i, s.linesRequested[i]);
        form->setFieldVisible(i, s.fieldsRequested[i]);
    }
    if (s.layoutRequested) {
        s.layoutRequested = false;
        if (!s.linesRequested[0] && !s.linesRequested[5] && !s.fieldsRequested[0]) {
            form->setLineVisible(0, true);
            form->labLine[0]->setText(l_Title);
        }
        std::fill(std::begin(s.linesRequested), std::end(s.linesRequested), false);
        std::fill(std::begin(s.fieldsRequested), std::end(s.fieldsRequested), false);
    } else {
        for (int i = 0; i < lines; ++i) {
            form->setLineVisible(i, true);
            form->labLine[i]->setText(QString());
        }
    }

    try {
        showOwnedBy(form, owner);
    } catch (const std::exception& e) {
        writeTrace(errorLogLine(QStringLiteral("comProgressIndicatorStart"), failureOf(e)));
    }
    if (owner) {
        owner->setEnabled(false);
        s.owner = owner;
    }
    // The window shows before the operation's first step: the helpers the operation calls give
    // no turn of their own, and its own turns come only once its update interval has passed.
    comBusyCancelScope::letEventsRun();
}

void comProgressIndicatorSetText(int index, const QString& text) {
    if (comProgressIndicatorForm* form = state().window; form && index >= 0) form->setText(index, text);
}

void comProgressIndicatorSetNumber(int index, const QString& text) {
    if (comProgressIndicatorForm* form = state().window; form && index >= 0) form->setNumber(index, text);
}

void comProgressIndicatorCancelWithoutQuestion() {
    if (comProgressIndicatorForm* form = state().window) form->cancelWithoutQuestion();
}

bool comProgressIndicatorIsCanceled() {
    comProgressIndicatorForm* form = state().window;
    return !form || form->isCanceled();
}

void comProgressIndicatorSetProgressBounds(qint32 min, qint32 max, qint32 value) {
    writeTrace(
        QStringLiteral("comProgressIndicatorSetProgressBounds(%1,%2,%3)").arg(min).arg(max).arg(value));
    if (comProgressIndicatorForm* form = state().window) {
        form->setProgressBounds(min, max);
        if (state().window) form->setProgress(value);
    }
}

void comProgressIndicatorSetProgress(qint32 value) {
    if (comProgressIndicatorForm* form = state().window) form->setProgress(value);
}

void comProgressIndicatorStop() {
    closeWindow(true);
}

comProgressIndicatorForm* comProgressIndicatorWindow() {
    return state().window;
}

dao::CancelTokenPtr comProgressIndicatorCancelToken() {
    return state().window ? state().token : nullptr;
}

} // namespace kivra

#include "common/comModal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

namespace kivra {

namespace {
ModalAnswerer& answererSlot() {
    static ModalAnswerer answerer;
    return answerer;
}
WindowCloser& closerSlot() {
    static WindowCloser closer;
    return closer;
}
QPointer<QWidget>& mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}

// The dialogs and waits whose loops run now, the innermost last, each with how it ends cancelled.
struct OpenModal {
    QPointer<QWidget> window;
    std::function<void()> cancel;
};
std::vector<OpenModal>& openModals() {
    static std::vector<OpenModal> open;
    return open;
}

struct Cancelling {
    bool active = false;
    std::function<void()> whenNoneOpen;
};
Cancelling& cancelling() {
    static Cancelling c;
    return c;
}

int cancelledResult(QDialog* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box) return QDialog::Rejected;
    if (QAbstractButton* escape = box->escapeButton())
        if (const QMessageBox::StandardButton b = box->standardButton(escape); b != QMessageBox::NoButton)
            return b;
    for (const QMessageBox::StandardButton b :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok})
        if (box->button(b)) return b;
    return QDialog::Rejected;
}

void cancelDialog(QDialog* dialog) {
    const QPointer<QDialog> guard = dialog;
    // The dialog's own way out first, so it tidies up as after "Abbrechen"; a dialog that keeps
    // itself open (a question answered "Nein" now) is ended all the same.
    if (!qobject_cast<QMessageBox*>(dialog)) dialog->reject();
    if (guard && guard->isVisible()) guard->done(cancelledResult(guard));
}

// A modal window that Qt opens by itself inside a dialog (the file dialog's "file not found")
// runs a loop of its own that no scope here knows: it ends as cancelled too, or the dialog under
// it would wait for a user who is gone.
void cancelUnknownModals() {
    const std::vector<OpenModal>& open = openModals();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isModal()) continue;
        if (std::any_of(open.begin(), open.end(), [w](const OpenModal& m) { return m.window == w; }))
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->done(cancelledResult(dialog));
        else
            w->close();
    }
}

void cancelInnermost() {
    Cancelling& c = cancelling();
    if (!c.active) return;
    cancelUnknownModals();
    const std::vector<OpenModal>& open = openModals();
    if (!open.empty()) {
        // A window already gone ends its loop by itself; its scope comes back here.
        if (open.back().window) {
            const std::function<void()> cancel = open.back().cancel;
            cancel();
        }
        return;
    }
    if (std::function<void()> done = std::exchange(c.whenNoneOpen, nullptr)) done();
}

// Once the code that opened the dialog just ended has returned to the loop around it: a deferred
// deletion runs only when the event handler that posted it has returned.
void cancelInnermostLater() {
    auto* marker = new QObject;
    QObject::connect(marker, &QObject::destroyed, [] { cancelInnermost(); });
    marker->deleteLater();
}

// Registers a running loop for the time of its scope.
class OpenModalScope {
public:
    OpenModalScope(QWidget* window, std::function<void()> cancel) {
        openModals().push_back(OpenModal{window, std::move(cancel)});
    }
    ~OpenModalScope() {
        openModals().pop_back();
        if (cancelling().active) cancelInnermostLater();
    }
    OpenModalScope(const OpenModalScope&) = delete;
    OpenModalScope& operator=(const OpenModalScope&) = delete;
};
} // namespace

void cancelModals(std::function<void()> whenNoneOpen) {
    Cancelling& c = cancelling();
    const bool already = c.active;
    c.active = true;
    if (whenNoneOpen) c.whenNoneOpen = std::move(whenNoneOpen);
    // A second request while dialogs still close joins the first one's course.
    if (!already || openModals().empty()) cancelInnermost();
}

bool modalsCancelled() {
    return cancelling().active;
}

void resumeModals() {
    cancelling() = Cancelling{};
}

void setModalAnswerer(ModalAnswerer answerer) {
    answererSlot() = std::move(answerer);
}
bool hasModalAnswerer() {
    return static_cast<bool>(answererSlot());
}

void setWindowCloser(WindowCloser closer) {
    closerSlot() = std::move(closer);
}

void setMainWindow(QWidget* window) {
    mainWindowSlot() = window;
}
QWidget* mainWindow() {
    return mainWindowSlot().data();
}

int execModal(QDialog* dialog) {
    if (!dialog) return 0;
    if (modalsCancelled()) return cancelledResult(dialog);
    if (!dialog->parentWidget() && mainWindow() && mainWindow() != dialog)
        dialog->setParent(mainWindow(), dialog->windowFlags() | Qt::Dialog);
    if (ModalAnswerer& answerer = answererSlot()) {
        // A dialog may close itself (a timer) and be deleted on close while events run.
        const QPointer<QDialog> guard = dialog;
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        QApplication::processEvents();
        if (!guard) return QDialog::Rejected;
        // Copy: the answerer may itself open a nested modal that replaces nothing here.
        ModalAnswerer current = answerer;
        const int result = current(dialog);
        if (guard && guard->isVisible()) guard->done(result);
        return result;
    }
    const QPointer<QDialog> guard = dialog;
    const OpenModalScope scope(dialog, [guard] {
        if (guard) cancelDialog(guard);
    });
    return dialog->exec();
}

void waitUntilClosed(QWidget* window) {
    QPointer<QWidget> w = window;
    if (!w) return;
    if (modalsCancelled()) {
        w->close();
        return;
    }
    if (WindowCloser& closer = closerSlot()) {
        WindowCloser current = closer;
        current(w);
        if (w) w->close();
        // Deleted now, as when the user's close returns to this loop.
        if (w) QCoreApplication::sendPostedEvents(w, QEvent::DeferredDelete);
        return;
    }
    // A local event loop instead of polling: it ends when the closed window is deleted.
    QEventLoop loop;
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    const OpenModalScope scope(w, [w, &loop] {
        if (w) w->close();
        loop.quit();
    });
    if (w) loop.exec();
}

} // namespace kivra

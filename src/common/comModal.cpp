#include "common/comModal.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>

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
} // namespace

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
    return dialog->exec();
}

void waitUntilClosed(QWidget* window) {
    QPointer<QWidget> w = window;
    if (!w) return;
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
    if (w) loop.exec();
}

} // namespace kivra

#include "common/comModal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace kivra {

namespace {
ModalAnswerer& answererSlot() {
    static ModalAnswerer answerer;
    return answerer;
}
QPointer<QWidget>& mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void setModalAnswerer(ModalAnswerer answerer) { answererSlot() = std::move(answerer); }
bool hasModalAnswerer() { return static_cast<bool>(answererSlot()); }

void setMainWindow(QWidget* window) { mainWindowSlot() = window; }
QWidget* mainWindow() { return mainWindowSlot().data(); }

int execModal(QDialog* dialog) {
    if (!dialog) return 0;
    if (!dialog->parentWidget() && mainWindow() && mainWindow() != dialog)
        dialog->setParent(mainWindow(), dialog->windowFlags() | Qt::Dialog);
    if (ModalAnswerer& answerer = answererSlot()) {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        QApplication::processEvents();
        // Copy: the answerer may itself open a nested modal that replaces nothing here.
        ModalAnswerer current = answerer;
        const int result = current(dialog);
        if (dialog->isVisible()) dialog->done(result);
        return result;
    }
    return dialog->exec();
}

} // namespace kivra

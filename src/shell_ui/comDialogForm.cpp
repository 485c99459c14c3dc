#include "shell_ui/comDialogForm.h"

#include "common/comForms.h"
#include "common/comKeyRules.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "shell_ui/comFormResizeController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace kivra {

void keepDefaultButton(QWidget* form, QPushButton* button) {
    if (!form || !button) return;
    const QPointer<QWidget> owner = form;
    // Focus moves while the button itself is being torn down (its children go first): by then
    // it is no push button any more, and only what it still is may be asked.
    QObject* const buttonObject = button;
    QObject::connect(
        qApp, &QApplication::focusChanged, button, [owner, buttonObject](QWidget* old, QWidget* now) {
            auto* button = qobject_cast<QPushButton*>(buttonObject);
            if (!button) return;
            // A dialog that is a window of its own keeps its default itself.
            if (!owner || qobject_cast<QDialog*>(button->window())) return;
            const bool ours = (old && owner->isAncestorOf(old)) || (now && owner->isAncestorOf(now));
            if (!ours) return;
            auto* focused = qobject_cast<QPushButton*>(now);
            const bool otherTakesEnter =
                focused && focused != button && owner->isAncestorOf(focused) && focused->autoDefault();
            // A multi-line field or a list that opens its rows keeps Enter for itself.
            button->setDefault(!otherTakesEnter && !takesEnterItself(now));
        });
}

namespace {

// Whether a box came up meanwhile (a field's check of its text on leaving).
class BoxWatch : public QObject {
public:
    BoxWatch() { qApp->installEventFilter(this); }
    ~BoxWatch() override { qApp->removeEventFilter(this); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(watched);
                w && w->isWindow() && w->windowModality() != Qt::NonModal)
                seen = true;
        return false;
    }
};

} // namespace

void pressAsClicked(QPushButton* button) {
    if (!button) return;
    const QPointer<QPushButton> pressed = button;
    const QPointer<QWidget> field = QApplication::focusWidget();
    const bool moves = field && field != button && !qobject_cast<QAbstractButton*>(field.data()) &&
                       !qobject_cast<QAbstractItemView*>(field.data()) &&
                       field->window() == button->window() && (button->focusPolicy() & Qt::ClickFocus) &&
                       button->isVisible();
    bool boxShown = false;
    if (moves) {
        const BoxWatch boxes;
        button->setFocus(Qt::MouseFocusReason);
        boxShown = boxes.seen;
    }
    // The work of leaving may have closed the window or switched the button off; a box it showed
    // takes the press, as it takes a click's release.
    if (!pressed) return;
    if (!boxShown && pressed->isVisible() && pressed->isEnabled()) pressed->click();
    // After a box of the field's own the focus stays on the button, as after the click: the next
    // Enter presses it without leaving the field again.
    if (moves && !boxShown && pressed && field && pressed->window()->focusWidget() == pressed &&
        field->isVisible() && field->isEnabled() && field->window() == pressed->window())
        field->setFocus(Qt::OtherFocusReason);
}

comDialogForm::comDialogForm(QWidget* parent, const QString& name, const QString& kind, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    setObjectName(name);
    if (!kind.isEmpty()) setFormTag(this, kind);
    registerForm(this);
}

void comDialogForm::scaleNow() {
    if (m_scaled) return;
    m_scaled = true;
    m_resizer = new comFormResizeController(this);
    m_resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), m_gradient);
}

void comDialogForm::setVisible(bool visible) {
    const bool first = visible && !m_firstShow.done();
    m_firstShow.run(visible, [this] {
        scaleNow();
        comSetLocals(this, true);
        formLoad();
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isDefault()) keepDefaultButton(this, b);
    });
    QDialog::setVisible(visible);
    // Centred over an owner near the screen's edge, a grown window still opens on screen.
    if (first && isWindow()) keepFormInsideArea(this);
}

QPushButton* comDialogForm::makeButton(const char* name, const QString& caption, double widthTwips,
                                       std::function<void()> action, Role role, double heightTwips) {
    QPushButton* b = dialogButton(this, name, caption, widthTwips);
    b->setMinimumHeight(designPixels(heightTwips));
    if (role == Role::Default) {
        b->setDefault(true);
        m_default = b;
    }
    if (role == Role::Cancel) {
        m_cancel = b;
        if (!action) action = [this] { reject(); };
    }
    if (action) connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return b;
}

void comDialogForm::makeOkCancel(QPushButton*& ok, QPushButton*& cancel, double widthTwips,
                                 std::function<void()> okAction, double heightTwips) {
    if (!okAction) okAction = [this] { accept(); };
    ok = makeButton("cmdOK", QStringLiteral("OK"), widthTwips, std::move(okAction), Role::Default,
                    heightTwips);
    cancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), widthTwips, {}, Role::Cancel, heightTwips);
}

void comDialogForm::setDefaultButton(QPushButton* button) {
    if (!button || button == m_default || !isAncestorOf(button)) return;
    // The default kept inside the window area follows the role: the button before is kept so no
    // longer.
    if (m_default) QObject::disconnect(qApp, &QApplication::focusChanged, m_default, nullptr);
    // A button Qt made the default on the way (it had the focus) gives it up too.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b != button && b->isDefault()) b->setDefault(false);
    button->setDefault(true);
    m_default = button;
    if (isLoaded()) keepDefaultButton(this, button);
}

void comDialogForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_cancel) {
        // A Cancel button switched off means the dialog cannot be left now, by Escape neither.
        if (m_cancel->isEnabled()) m_cancel->click();
        return;
    }
    // Enter a multi-line field or a list let through is still theirs, never the default button's.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && takesEnterItself(QApplication::focusWidget()) && isAncestorOf(QApplication::focusWidget())) {
        event->accept();
        return;
    }
    // The default button takes Enter as QDialog gives it, pressed as a click presses it.
    if (isEnterKey(event)) {
        for (QPushButton* b : findChildren<QPushButton*>()) {
            if (!b->isDefault() || !b->isVisible()) continue;
            if (b->isEnabled()) pressAsClicked(b);
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace kivra

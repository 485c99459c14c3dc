#pragma once

#include "common/comForms.h"

#include <QDialog>
#include <QString>

#include <functional>

class QKeyEvent;
class QPushButton;

namespace kivra {

class comFormResizeController;

// Keeps button the default of form wherever form lives. Qt keeps a dialog's default only while
// the dialog is a window of its own: inside the window area (or in a form that is no dialog) a
// default button that once had the focus loses its default for good as the focus leaves it, and
// Enter from a field then presses nothing. Here, as in a dialog of its own, a focused button
// takes Enter while it has the focus, and the default returns as the focus leaves the buttons,
// except while a control that takes Enter itself (takesEnterItself, comKeyRules.h) has it.
void keepDefaultButton(QWidget* form, QPushButton* button);

// Enter pressing a button does what a click on it does: the focus goes to the button first, as
// the mouse takes it there, so the field left does its work of leaving (a proposal, a lookup, a
// check) before the button acts on the window's content; then the button is clicked. When the
// window stays (the button refused) and the button still has its focus, the focus goes back to
// the field. A box the field shows as it is left takes the press, as it takes a click's release,
// and the focus then stays on the button. A list or a button keeps the focus: leaving them does
// no work on what they show.
void pressAsClicked(QPushButton* button);

// The life every dialog of the program shares, written once. A dialog names itself and its kind,
// makes its controls, and says what its first show loads; the kit does the rest:
//
// - Loading: the constructor gives the window its form name (objectName) and registers it with
//   the loaded forms; a dialog of a coloured kind ("Farbe:1" a list, "Farbe:2" a tabbed dialog)
//   gets its tag.
// - First show, once: the resize controller scales the dialog by the user's form size and paints
//   the background gradient of its kind (the dialogs' colours without a kind; none after
//   setPlainBackground()), unless scaleNow() scaled it in the constructor; the translation hook
//   runs, then formLoad(). The caller's
//   constructor call and public values come before the first show; a dialog that is hidden and
//   shown again is not loaded again.
// - Buttons: makeButton is the one maker. Every button is named, at least the given width and a
//   line high, and under the one Enter rule: Enter presses the focused button, the default button
//   while no button has the focus, except where the focused control takes Enter itself (a
//   multi-line field a new line, a list of setEnterOpensRow its row; comKeyRules.h). The
//   dialog's Default button is its Enter, pressed as a click presses it (pressAsClicked); its
//   Cancel button is its Escape.
// - Escape without modifiers clicks the Cancel button (its action runs, whatever it is) and does
//   nothing while that button is disabled; a dialog without one is rejected as any dialog is.
// - The default button stays the default inside the main window's window area too
//   (keepDefaultButton): every button that is the default at the first show is kept so.
class comDialogForm : public QDialog {
    Q_OBJECT
public:
    enum class Role { Plain, Default, Cancel };

    // The title bar of the program's dialogs: a caption and a close box, no help or size boxes.
    static constexpr Qt::WindowFlags dialogFlags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

    void setVisible(bool visible) override;

    comFormResizeController* resizer() const { return m_resizer; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* defaultButton() const { return m_default; }
    bool isLoaded() const { return m_firstShow.done(); }

protected:
    // kind is the window's tag ("Farbe:1" a list, "Farbe:2" a tabbed dialog), empty for a plain
    // dialog.
    comDialogForm(QWidget* parent, const QString& name, const QString& kind = QString(),
                  Qt::WindowFlags flags = dialogFlags);

    // Scales the dialog now, for one whose layout depends on its scaled size before it is shown
    // (its constructor calls it after making the controls); the first show then leaves it.
    void scaleNow();
    // A dialog in the window's own colour: scaling paints no gradient. Called before scaling.
    void setPlainBackground() { m_gradient = false; }
    // Runs once, at the first show, after scaling.
    virtual void formLoad() {}

    // A named button at least widthTwips wide and heightTwips high under the Enter rule; action
    // (when given) runs on a click. A Cancel button without action rejects the dialog.
    QPushButton* makeButton(const char* name, const QString& caption, double widthTwips,
                            std::function<void()> action = {}, Role role = Role::Plain,
                            double heightTwips = 375);
    // "OK" (cmdOK, Default) and "Abbrechen" (cmdCancel, Cancel). okAction null: accept.
    void makeOkCancel(QPushButton*& ok, QPushButton*& cancel, double widthTwips,
                      std::function<void()> okAction = {}, double heightTwips = 375);
    // Hands the Default role (the dialog's Enter) to button, one of the dialog's own, for a dialog
    // whose state changes what Enter should do; the button before is the default no more.
    void setDefaultButton(QPushButton* button);

    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_scaled = false;
    bool m_gradient = true;
    comFormResizeController* m_resizer = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_default = nullptr;
    comFirstShow m_firstShow;
};

} // namespace kivra

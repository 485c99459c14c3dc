/*
 * Decides who gets an underlined letter where Qt's own handling would stop at a disabled menu
 * entry or take turns between several owners. An event filter on the application sends key presses
 * in a menu to menuLetter and shortcut events to windowLetter. The first compares the menu's
 * entries; the second gathers the controls of the active MDI window that claim the letter and runs
 * the action of the one lying deepest in stacked pages. Answering true consumes the event, false
 * leaves it to Qt, so each doubtful case ends in false.
 */
#include "platform/controls/Mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QShortcutEvent>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>
#include <functional>

namespace kivra {

namespace {

// Gives Alt plus the upper-case letter, so "&Save" and "&save" compare equal; a text without an
// underlined letter gives an empty sequence.
QKeySequence mnemonicOf(const QString& text) {
    return QKeySequence::mnemonic(text);
}

class MnemonicRules : public QObject {
public:
    explicit MnemonicRules(QMainWindow* frame) : QObject(frame), m_frame(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            if (auto* menu = qobject_cast<QMenu*>(watched))
                return menuLetter(menu, static_cast<QKeyEvent*>(event));
        } else if (event->type() == QEvent::Shortcut) {
            return windowLetter(watched, static_cast<QShortcutEvent*>(event));
        }
        return false;
    }

private:
    static bool menuLetter(QMenu* menu, const QKeyEvent* key) {
        // With Ctrl or Meta held the press is no menu letter.
        if (key->modifiers() & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier)) return false;
        const QString text = key->text();
        // Arrow keys, Return and the like carry no single letter or digit and stay with the menu.
        if (text.size() != 1 || !text.at(0).isLetterOrNumber()) return false;
        const QKeySequence pressed = mnemonicOf(QStringLiteral("&") + text);
        QList<QAction*> underlined;
        QList<QAction*> usable;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            if (mnemonicOf(action->text()) != pressed) continue;
            underlined.append(action);
            if (action->isEnabled()) usable.append(action);
        }
        // Nothing to pass over: the menu's own rule holds.
        if (usable.size() == underlined.size()) return false;
        // Here at least one entry matched and all that did are disabled: the press is swallowed.
        if (usable.isEmpty()) return true;
        if (usable.size() == 1) {
            menu->setActiveAction(usable.first());
            // Chosen as Return chooses it: the menus close, or its submenu opens.
            QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // This event passes through the filter again; its text is empty, so menuLetter lets it
            // through to the menu.
            QCoreApplication::sendEvent(menu, &choose);
            return true;
        }
        // Without a marked match indexOf gives -1, so the first entry is taken. With three entries
        // and the last one marked, value(3) is out of range and falls back to the first.
        const qsizetype at = usable.indexOf(menu->activeAction());
        menu->setActiveAction(usable.value(at + 1, usable.first()));
        return true;
    }

    bool windowLetter(QObject* receiver, const QShortcutEvent* shortcut) {
        // Only a letter claimed twice is decided here.
        if (!shortcut->isAmbiguous() || !m_frame) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        // Dialogs and other top-level windows keep Qt's rule even while the frame exists.
        if (!widget || widget->window() != m_frame) return false;
        auto* area = qobject_cast<QMdiArea*>(m_frame->centralWidget());
        QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr;
        if (!sub || !sub->widget()) return false;
        const QKeySequence key = shortcut->key();
        const int id = shortcut->shortcutId();
        QWidget* window = sub->widget();
        // Each owner with the number of pages it lies in: a field of the page shown is nearer to
        // the user than a button below the pages.
        struct Owner {
            int depth;
            std::function<void()> act;
        };
        QList<Owner> owners;
        for (QWidget* child : window->findChildren<QWidget*>()) {
            // Controls on a page that is not shown are not visible and drop out here.
            if (!child->isVisible() || !child->isEnabled()) continue;
            if (auto* button = qobject_cast<QAbstractButton*>(child)) {
                if (button->shortcut() != key) continue;
                // The actions hold guarded pointers, as the handlers they set off may delete the
                // control.
                owners.append({pageDepth(child, window), [button = QPointer<QAbstractButton>(button)] {
                                   if (!button) return;
                                   if (button->focusPolicy() != Qt::NoFocus)
                                       button->setFocus(Qt::ShortcutFocusReason);
                                   button->click();
                               }});
            } else if (auto* label = qobject_cast<QLabel*>(child)) {
                QWidget* buddy = label->buddy();
                if (!buddy || mnemonicOf(label->text()) != key) continue;
                owners.append({pageDepth(child, window), [buddy = QPointer<QWidget>(buddy)] {
                                   if (buddy) buddy->setFocus(Qt::ShortcutFocusReason);
                               }});
            } else if (auto* tabs = qobject_cast<QTabBar*>(child)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    if (!tabs->isTabEnabled(i) || mnemonicOf(tabs->tabText(i)) != key) continue;
                    owners.append({pageDepth(child, window), [tabs = QPointer<QTabBar>(tabs), i, key, id] {
                                       if (!tabs) return;
                                       // As the bar's own letter, so that whoever takes the focus
                                       // into the page shown on a tab letter does so here too.
                                       QShortcutEvent letter(key, id, false);
                                       // Sent as unambiguous, so windowLetter passes it on when it
                                       // comes through the filter again.
                                       QCoreApplication::sendEvent(tabs, &letter);
                                       // The id may belong to another owner of the letter, such as
                                       // the menu bar; the bar then finds no tab for it, and the
                                       // tab is set here.
                                       if (tabs && tabs->currentIndex() != i) tabs->setCurrentIndex(i);
                                   }});
                }
            }
        }
        if (owners.isEmpty()) return false;
        int deepest = 0;
        for (const Owner& owner : owners)
            deepest = std::max(deepest, owner.depth);
        const std::function<void()>* chosen = nullptr;
        int nearest = 0;
        // A field in one stacked page (depth 1) beats a button outside it (depth 0): deepest is 1
        // and nearest ends at 1. Two fields at depth 1 make nearest 2, and nothing is chosen.
        for (const Owner& owner : owners) {
            if (owner.depth != deepest) continue;
            ++nearest;
            chosen = &owner.act;
        }
        // Two fields of the same page share the letter: the usual turn-taking stays.
        if (nearest != 1) return false;
        (*chosen)();
        return true;
    }

    // The number of stacked pages between the control and its window.
    static int pageDepth(const QWidget* control, const QWidget* window) {
        // Counting starts at the parent and ends before the window, so neither the control nor the
        // window counts, even if it is a stack itself.
        int depth = 0;
        for (const QWidget* w = control->parentWidget(); w && w != window; w = w->parentWidget())
            if (qobject_cast<const QStackedWidget*>(w)) ++depth;
        return depth;
    }

    QPointer<QMainWindow> m_frame;
};

} // namespace

// The application object must exist before this call. The frame owns the filter, and Qt drops a
// filter that is destroyed.
void installMnemonicRules(QMainWindow* frame) {
    QCoreApplication::instance()->installEventFilter(new MnemonicRules(frame));
}

} // namespace kivra

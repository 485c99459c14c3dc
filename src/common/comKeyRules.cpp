/*
 * Decides where Enter goes and where the focus lands after a tab letter. Two event filters do the
 * work inside lists and tab bars; each is a child of the widget it watches and is deleted with it.
 * The free functions install these filters or answer questions for key handlers elsewhere. A
 * dynamic property on the list links the two sides: setEnterOpensRow sets it, takesEnterItself
 * reads it.
 */
#include "common/comKeyRules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QShortcutEvent>
#include <QTabBar>
#include <QTextEdit>
#include <QVariant>

namespace kivra {

namespace {

const char* const enterOpensRowProperty = "kivEnterOpensRow";

// Enter on a list that opens its rows: the row is opened, and the key goes no further.
class EnterOpensRow : public QObject {
public:
    explicit EnterOpensRow(QAbstractItemView* list) : QObject(list), m_list(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_list && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Enter on the number block carries KeypadModifier, so that bit is masked out before
            // testing for no modifiers.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                modifiers == Qt::NoModifier) {
                const QModelIndex current = m_list->currentIndex();
                if (current.isValid()) emit m_list->doubleClicked(current);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView* m_list;
};

// The tab bar takes its letters as shortcuts and only changes the tab; the focus follows here.
class TabLetterFocus : public QObject {
public:
    TabLetterFocus(QTabBar* bar, std::function<QWidget*()> page)
        : QObject(bar), m_bar(bar), m_page(std::move(page)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_bar || event->type() != QEvent::Shortcut)
            return QObject::eventFilter(watched, event);
        const auto* letter = static_cast<QShortcutEvent*>(event);
        // The bar handles the shortcut here, ahead of normal delivery, so the tab has changed
        // before m_page is asked for the page. The cast is needed because event() is public in
        // QObject but protected in QTabBar.
        bool taken = static_cast<QObject*>(m_bar)->event(event);
        // A letter the menu bar shares reaches the bar from the window's letter rule, under the
        // menu's number: the tab is found by its letter.
        if (!taken && !letter->isAmbiguous()) taken = showTabOf(letter->key());
        if (taken && m_page) focusIntoPage(m_page());
        return taken;
    }

private:
    bool showTabOf(const QKeySequence& key) {
        for (int i = 0; i < m_bar->count(); ++i) {
            if (!m_bar->isTabEnabled(i) || !m_bar->isTabVisible(i)) continue;
            // A tab text "&Daten" gives Alt+D; of several enabled, visible tabs with the same
            // letter the first wins.
            if (QKeySequence::mnemonic(m_bar->tabText(i)) != key) continue;
            m_bar->setCurrentIndex(i);
            return true;
        }
        return false;
    }

    QTabBar* m_bar;
    std::function<QWidget*()> m_page;
};

} // namespace

bool takesEnterItself(const QWidget* control) {
    // The walk climbs from the control to just below its window, so a child of a marked list
    // counts too. The nearest text field decides: a read-only one gives false even inside a marked
    // list.
    for (const QWidget* w = control; w && !w->isWindow(); w = w->parentWidget()) {
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
        if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
        if (w->property(enterOpensRowProperty).toBool()) return true;
    }
    return false;
}

bool isEnterKey(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool keyBelongsToPopup(const QObject* receiver) {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    return widget && widget->window()->windowType() == Qt::Popup;
}

void setEnterOpensRow(QAbstractItemView* list) {
    if (!list || list->property(enterOpensRowProperty).toBool()) return;
    list->setProperty(enterOpensRowProperty, true);
    list->installEventFilter(new EnterOpensRow(list));
}

void focusIntoPage(QWidget* page) {
    if (!page || page->isAncestorOf(QApplication::focusWidget())) return;
    // The focus chain is a ring through the whole window, hence the ancestor test and the stop on
    // returning to page. StrongFocus contains the TabFocus bit and qualifies, ClickFocus does not;
    // without a match the focus stays put.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

void focusPageOnTabLetter(QTabBar* bar, std::function<QWidget*()> currentPage) {
    if (bar) bar->installEventFilter(new TabLetterFocus(bar, std::move(currentPage)));
}

} // namespace kivra

#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kivra::test {

// A typist faster than any search: every key of keys is posted to target at once, before the
// first of them is delivered, as keys wait in the queue while the window is busy. '\r' is Return,
// '\b' Backspace, '\x1b' Escape; letters are typed as the keys they are (an upper-case letter
// with Shift).
inline void postTyped(QWidget* target, const QString& keys) {
    for (const QChar c : keys) {
        int key = 0;
        QString text(c);
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (c == QLatin1Char('\r')) {
            key = Qt::Key_Return;
        } else if (c == QLatin1Char('\b')) {
            key = Qt::Key_Backspace;
        } else if (c == QChar(0x1b)) {
            key = Qt::Key_Escape;
        } else if (c.isLetter()) {
            // Qt's key codes of letters, umlauts included, are their capitals' code points.
            key = c.toUpper().unicode();
            if (c.isUpper()) modifiers = Qt::ShiftModifier;
        } else {
            key = c.unicode();
        }
        if (key == Qt::Key_Return || key == Qt::Key_Backspace || key == Qt::Key_Escape) text.clear();
        if (key == Qt::Key_Return) text = QStringLiteral("\r");
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    }
}

// Lets the posted keys and what they start run out.
inline void letTypingRunOut() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace kivra::test

#pragma once

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QString>
#include <QTest>

namespace kivra::test {

// Edits a text box as a user does, by real key and mouse events, following a script: plain
// characters are typed as keys; "{End}", "{Home}", "{Delete}", "{Backspace}", "{Left}",
// "{Right}", "{Tab}", "{CtrlA}" press those keys, a "*n" inside the braces n times
// ("{Backspace*10}"); "{Paste:text}" puts text on the clipboard and presses Ctrl+V; "{Click:n}"
// clicks the box at the n-th character of its text.
inline void editAlongRoad(QLineEdit* box, const QString& script) {
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (c != QLatin1Char('{')) {
            QTest::keyClick(box->window()->focusWidget() ? box->window()->focusWidget() : box, c.toLatin1());
            continue;
        }
        const qsizetype end = script.indexOf(QLatin1Char('}'), i);
        const QString token = script.mid(i + 1, end - i - 1);
        i = end;
        QWidget* target = box->window()->focusWidget() ? box->window()->focusWidget() : box;
        if (token.startsWith(QLatin1String("Paste:"))) {
            QApplication::clipboard()->setText(token.mid(6));
            QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
            continue;
        }
        if (token.startsWith(QLatin1String("Click:"))) {
            const int at = token.mid(6).toInt();
            const int kept = box->cursorPosition();
            box->setCursorPosition(at);
            const QRect cursor = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            box->setCursorPosition(kept);
            QTest::mouseClick(box, Qt::LeftButton, {}, cursor.center() + QPoint(2, 0));
            continue;
        }
        const qsizetype star = token.indexOf(QLatin1Char('*'));
        const QString name = star < 0 ? token : token.left(star);
        const int times = star < 0 ? 1 : token.mid(star + 1).toInt();
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (name == QLatin1String("End")) key = Qt::Key_End;
        if (name == QLatin1String("Home")) key = Qt::Key_Home;
        if (name == QLatin1String("Delete")) key = Qt::Key_Delete;
        if (name == QLatin1String("Backspace")) key = Qt::Key_Backspace;
        if (name == QLatin1String("Left")) key = Qt::Key_Left;
        if (name == QLatin1String("Right")) key = Qt::Key_Right;
        if (name == QLatin1String("Tab")) key = Qt::Key_Tab;
        if (name == QLatin1String("CtrlA")) {
            key = Qt::Key_A;
            modifiers = Qt::ControlModifier;
        }
        for (int n = 0; n < times; ++n)
            QTest::keyClick(box->window()->focusWidget() ? box->window()->focusWidget() : box, key,
                            modifiers);
    }
}

// The roads by which a user edits a date box that shows 31.05.1880 (focused as by Tab), each
// leading to a good date, an impossible day and a dropped digit: the script, and the text it
// leaves in the box.
struct DateEditingRoad {
    const char* road;
    const char* script[3];
    const char* left[3];
};
inline const DateEditingRoad dateEditingRoads[] = {
    {"End + Backspace",
     {"{End}{Backspace*10}12.03.1950", "{End}{Backspace*10}31.06.1950", "{End}{Backspace*10}12.03.195"},
     {"12.03.1950", "31.06.1950", "12.03.195"}},
    {"Ctrl+A + Delete",
     {"{CtrlA}{Delete}12.3.50", "{CtrlA}{Delete}31.06.1950", "{CtrlA}{Delete}12.03.195"},
     {"12.3.50", "31.06.1950", "12.03.195"}},
    {"Backspace at the start",
     {"{Backspace}12.03.1950", "{Backspace}31.06.1950", "{Backspace}12.03.195"},
     {"12.03.1950", "31.06.1950", "12.03.195"}},
    {"cursor into a part, Backspace",
     {"{End}{Left*2}{Backspace*2}", "{Home}{Right*5}{Backspace*2}06", "{End}{Left*2}{Backspace}"},
     {"31.05.80", "31.06.1880", "31.05.180"}},
    {"a paste",
     {"{CtrlA}{Paste:12.3.1950}", "{CtrlA}{Paste:31.6.1950}", "{CtrlA}{Paste:12.3.195}"},
     {"12.3.1950", "31.6.1950", "12.3.195"}},
    {"a click into the year, digits",
     {"{Click:8}50", "{Click:8}31.6.1950", "{Click:8}195"},
     {"31.05.50", "31.6.1950", "31.05.195"}},
};
// The day the good date of each road is, in the order of dateEditingRoads.
inline const int dateEditingRoadGoodDay[][3] = {{1950, 3, 12}, {1950, 3, 12}, {1950, 3, 12},
                                                {1980, 5, 31}, {1950, 3, 12}, {1950, 5, 31}};

// The same roads through a time box that shows 09:15 (focused as by Tab), each leading to a good
// time, an impossible hour and a dropped digit.
inline const DateEditingRoad timeEditingRoads[] = {
    {"End + Backspace",
     {"{End}{Backspace*5}10:30", "{End}{Backspace*5}25:30", "{End}{Backspace*5}10:3"},
     {"10:30", "25:30", "10:3"}},
    {"Ctrl+A + Delete",
     {"{CtrlA}{Delete}9:30", "{CtrlA}{Delete}25:30", "{CtrlA}{Delete}9:3"},
     {"9:30", "25:30", "9:3"}},
    {"Backspace at the start",
     {"{Backspace}10:30", "{Backspace}25:30", "{Backspace}10:3"},
     {"10:30", "25:30", "10:3"}},
    {"cursor into a part, Backspace",
     {"{End}{Backspace*2}30", "{Home}{Delete*2}25", "{End}{Backspace}"},
     {"09:30", "25:15", "09:1"}},
    {"a paste",
     {"{CtrlA}{Paste:10:30}", "{CtrlA}{Paste:25:30}", "{CtrlA}{Paste:10:3}"},
     {"10:30", "25:30", "10:3"}},
    {"a click into the minutes, digits",
     {"{Click:4}30", "{Click:1}25", "{Click:4}3"},
     {"09:30", "25:15", "09:3"}},
};
// The minutes after midnight of each road's good time, in the order of timeEditingRoads.
inline const int timeEditingRoadGoodMinutes[] = {630, 570, 630, 570, 630, 570};

} // namespace kivra::test

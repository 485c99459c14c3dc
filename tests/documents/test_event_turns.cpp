// The helpers a running command calls run no event loop of their own: a key or a click that
// comes meanwhile waits for the command's one turn, which takes an Escape as the stop and lets
// nothing reach the window behind the command.

#include "support/LogCapture.h"

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comText.h"
#include "common/comTickCount.h"
#include "documents/comOfficeTemplate.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

namespace kivra {
namespace {

// The window behind the command: an Escape would close it, a click would press its button.
struct WindowBehind {
    WindowBehind() : button(&window) {
        button.resize(80, 30);
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
    }
    void postEscapeAndClick() {
        const QPointF at(10, 10);
        QCoreApplication::postEvent(&button,
                                    new QMouseEvent(QEvent::MouseButtonPress, at, button.mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(&button,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, button.mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
    QDialog window;
    QPushButton button;
    int clicks = 0;
};

TEST(EventTurns, HelpersRunNoEventsAndTheCommandsTurnHoldsInputBack) {
    SteppedTickSource clock(1000);
    test::LogCapture logs(test::LogCapture::GeneralOnly);
    WindowBehind behind;
    const struct {
        const char* helper;
        std::function<void()> run;
    } cases[] = {
        {"replace", [] { EXPECT_EQ(replace("a.b.c", ".", "/"), QStringLiteral("a/b/c")); }},
        {"writeLog", [] { writeLog(QStringLiteral("eine Zeile")); }},
        {"CDateErrorless", [] { EXPECT_NE(CDateErrorless(Variant(QStringLiteral("01.02.2003"))), 0.0); }},
        {"replacePlaceholders",
         [] {
             EXPECT_EQ(replacePlaceholders(QStringLiteral("<A> und <B>"), {{"A", "1"}, {"B", "2"}}),
                       QStringLiteral("1 und 2"));
         }},
        {"running number", [] { EXPECT_EQ(withRunningNumber("<LfdNr>/<Pos>", 3), QStringLiteral("3/3")); }},
        {"Wait", [] { Wait(10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper);
        comBusyCancelScope command;
        clock.advance(comBusyCancelScope::escapeAfterMs);
        behind.postEscapeAndClick();
        c.run();
        EXPECT_EQ(behind.clicks, 0);
        EXPECT_TRUE(behind.window.isVisible());
        // The command's own turn (Wait gave it already).
        comBusyCancelScope::letEventsRun();
        EXPECT_TRUE(command.canceled());
        EXPECT_EQ(behind.clicks, 0);
        EXPECT_TRUE(behind.window.isVisible());
    }
    EXPECT_EQ(logs.general().filter(QStringLiteral("eine Zeile")).size(), 1);
    // No command runs: the same click reaches the window.
    behind.postEscapeAndClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(behind.clicks, 1);
    EXPECT_FALSE(behind.window.isVisible());
}

} // namespace
} // namespace kivra

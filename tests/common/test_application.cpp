// The last net under every window: a failure that leaves an event handler.

#include "common/comApplication.h"
#include "platform/dao/DaoError.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kivra;
using namespace kivra::test;

// An exception thrown in a click handler must end in one message and one log line, not in the end
// of the program.
TEST(LastNet, AFailureLeavingAnEventHandlerIsShownLoggedAndTheProgramGoesOn) {
    LogCapture logs;
    QWidget window;
    // The object names of window and button form the place "frmTest.cmdLos" in the message and the
    // log.
    window.setObjectName(QStringLiteral("frmTest"));
    auto* button = new QPushButton(QStringLiteral("Los"), &window);
    button->setObjectName(QStringLiteral("cmdLos"));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++clicks;
        // Left set on purpose when the handler throws, to show that the error handling takes the
        // wait cursor back.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        throw dao::DaoError(dao::err::ReadOnly);
    });
    window.show();

    ScriptedAnswerer answers;
    // One answer for each of the two clicks and one for the posted event.
    answers.answer(1).answer(1).answer(1);
    // Twice: the button and the program still work after the first failure.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    const QString text = dao::DaoError(dao::err::ReadOnly).description();
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.texts()[0],
              QStringLiteral("Unerwarteter Laufzeitfehler Nr. 3027 in frmTest.cmdLos - \"") + text + "\"");
    EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(logs.general().contains(QStringLiteral("frmTest.cmdLos() Fehler 3027: '") + text + "'"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A posted event fails the same way, whatever the exception.
    QTimer::singleShot(0, [] { throw std::runtime_error("kaputt"); });
    // The timer fires only while events are processed, so the test waits here.
    QTest::qWait(20);
    ASSERT_EQ(answers.seen().size(), 3);
    // An exception that is no database error carries no number and is reported as 0, with its
    // what() text.
    EXPECT_TRUE(answers.texts()[2].startsWith(QStringLiteral("Unerwarteter Laufzeitfehler Nr. 0 in ")));
    EXPECT_TRUE(answers.texts()[2].endsWith(QStringLiteral(" - \"kaputt\"")));
}

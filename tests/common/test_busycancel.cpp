// The scope of a command that shows no progress window: the busy pointer while it lives, input
// held back while a statement runs, Escape taken only after the wait, one stop for nested scopes.

#include "support/DbFixture.h"
#include "support/Widgets.h"

#include "common/comBesideRun.h"
#include "common/comBusyCancelScope.h"
#include "common/comDatabaseHandles.h"
#include "common/comModal.h"
#include "common/comTickCount.h"
#include "platform/dao/Dao.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

namespace kivra {
namespace {

TEST(BusyCancelScope, EscapeStopsTheStatementOnlyAfterTheWaitAndOtherInputWaits) {
    dao::DatabasePtr db = test::openFreshDatabase();
    db->Execute(QStringLiteral("CREATE TABLE BIG (N LONG)"));
    {
        dao::WriteLock rows(db);
        for (int n = 0; n < 100; ++n)
            db->Execute(QStringLiteral("INSERT INTO BIG (N) VALUES (%1)").arg(n));
        rows.commit();
    }
    const QString endless = QStringLiteral(
        "SELECT Count(*) FROM BIG AS A, BIG AS B, BIG AS C, BIG AS D, BIG AS E WHERE A.N + B.N >= 0");

    QLineEdit edit;
    edit.show();
    Qt::CursorShape pointer = Qt::ArrowCursor;
    bool pressed = false;
    quint64 pressedAt = 0;
    // Early in the statement: an Escape and a typed key go nowhere.
    QTimer::singleShot(300, [&] {
        if (QCursor* c = QGuiApplication::overrideCursor()) pointer = c->shape();
        QTest::keyClick(&edit, Qt::Key_Escape);
        QTest::keyClick(&edit, Qt::Key_X);
    });
    QTimer::singleShot(comBusyCancelScope::escapeAfterMs + 300, [&] {
        pressed = true;
        pressedAt = comBusyCancelScope::turnsTaken();
        QTest::keyClick(&edit, Qt::Key_Escape);
    });
    int error = 0;
    bool canceled = false;
    {
        comBusyCancelScope command;
        {
            // A command that another one calls stops with it.
            comBusyCancelScope inner;
            try {
                db->OpenRecordset(endless, dao::dbOpenSnapshot);
            } catch (const dao::DaoError& e) {
                error = e.number();
            }
            EXPECT_TRUE(inner.canceled());
        }
        canceled = command.canceled();
    }
    ASSERT_TRUE(pressed);
    // The statement stopped within the turn that took the Escape, not at its own end.
    EXPECT_LE(comBusyCancelScope::turnsTaken() - pressedAt, 1u);
    EXPECT_EQ(error, dao::err::Cancelled);
    EXPECT_TRUE(canceled);
    EXPECT_EQ(pointer, Qt::BusyCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(edit.text(), QString());

    // Afterwards keys reach the window again and statements run.
    QTest::keyClick(&edit, Qt::Key_Y);
    EXPECT_EQ(edit.text(), QStringLiteral("y"));
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT Count(*) AS C FROM BIG"))
                  ->value(QStringLiteral("C"))
                  .toLong(),
              100);
    {
        comBusyCancelScope quick;
        db->OpenRecordset(QStringLiteral("SELECT N FROM BIG"), dao::dbOpenSnapshot);
        EXPECT_FALSE(quick.canceled());
    }
    test::closeHandles();
}

// Input that came while the command ran never reaches the window behind it once the command
// ends; an Escape in the last turn after the work (the commit), or in a turn while the commit is
// under way, is told, not taken as a stop.
TEST(BusyCancelScope, InputOfTheCommandEndsWithItAndALateEscapeIsNoStop) {
    SteppedTickSource clock(1000);
    dao::DatabasePtr db = test::openFreshDatabase();
    QDialog behind;
    behind.show();
    enum class Escape { NeverTurned, DuringTheCommit, AfterTheWork };
    for (const Escape when : {Escape::NeverTurned, Escape::DuringTheCommit, Escape::AfterTheWork}) {
        SCOPED_TRACE(static_cast<int>(when));
        bool told = false;
        bool canceled = false;
        {
            comBusyCancelScope command;
            clock.advance(comBusyCancelScope::escapeAfterMs);
            QCoreApplication::postEvent(&behind,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            if (when == Escape::DuringTheCommit) {
                // As the database turns while its commit waits on the disk.
                const dao::CancelTokenPtr token = db->cancelToken();
                ASSERT_TRUE(token);
                token->setEnding(true);
                comBusyCancelScope::letEventsRun();
                token->setEnding(false);
            }
            if (when != Escape::NeverTurned) told = command.finishTurn();
            canceled = command.canceled();
        }
        EXPECT_EQ(told, when != Escape::NeverTurned);
        EXPECT_FALSE(canceled);
        QCoreApplication::processEvents();
        EXPECT_TRUE(behind.isVisible());
    }
    test::closeHandles();
}

// A command that runs past the wait for Escape says in the status bar that Escape stops it, or,
// while its commit is under way, that it can no longer be stopped; the words go with the command.
TEST(BusyCancelScope, ALongCommandSaysThatEscapeStopsIt) {
    SteppedTickSource clock(1000);
    test::StatusMainWindow window;
    QLabel* status = window.status;
    const struct {
        bool committing;
        const char* said;
    } cases[] = {{false, "Der Befehl läuft noch. Mit Esc kann er abgebrochen werden."},
                 {true, "Der Befehl kann nicht mehr abgebrochen werden."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        {
            comBusyCancelScope command;
            comBusyCancelScope::letEventsRun();
            EXPECT_EQ(status->text(), QString()); // a quick command says nothing
            clock.advance(comBusyCancelScope::escapeAfterMs);
            std::optional<comBusyCancelScope::PastStopping> committing;
            if (c.committing) committing.emplace();
            comBusyCancelScope::letEventsRun();
            EXPECT_EQ(status->text(), QString::fromUtf8(c.said));
        }
        EXPECT_EQ(status->text(), QString());
    }
}

// An Escape in the wait for a stray key is dropped while the command could still be stopped by
// it, but work past stopping answers it at once: the user is never met with silence, nothing is
// stopped, and the command's last word says the stop came too late, as the status bar did.
TEST(BusyCancelScope, WorkPastStoppingAnswersAnEscapeAlsoInTheWait) {
    SteppedTickSource clock(1000);
    test::StatusMainWindow window;
    QLineEdit behind;
    behind.show();
    for (const bool past : {true, false}) {
        SCOPED_TRACE(past ? "past stopping" : "stoppable");
        window.status->clear();
        comBusyCancelScope command;
        std::optional<comBusyCancelScope::PastStopping> ending;
        if (past) ending.emplace();
        QTimer::singleShot(0, &behind, [&behind] { QTest::keyClick(&behind, Qt::Key_Escape); });
        comBusyCancelScope::letEventsRun();
        EXPECT_EQ(window.status->text(),
                  past ? QStringLiteral("Der Befehl kann nicht mehr abgebrochen werden.") : QString());
        EXPECT_FALSE(command.canceled());
        if (ending) EXPECT_TRUE(ending->late());
    }
}

// A click on a window's close box while a command runs is never dropped without a word: the
// main window's asks for the end of the program, which comes once the command has ended (with
// the close's usual way, the exit work included); another window's waits for the user to close
// it again afterwards. The status bar says which meanwhile.
TEST(BusyCancelScope, ACloseBoxClickedWhileACommandRunsIsSaidAndTheProgramEndsAfterIt) {
    SteppedTickSource clock(1000);
    test::StatusMainWindow window;
    QMainWindow& main = window.main;
    QLabel* status = window.status;
    QWidget other;
    other.show();
    const struct {
        QWidget* clicked;
        const char* said;
        bool closedAfter;
    } cases[] = {
        {&main,
         "Der Befehl läuft noch: das Programm wird danach beendet. Mit Esc kann er abgebrochen werden.",
         true},
        {&other,
         "Der Befehl läuft noch: das Fenster kann erst danach geschlossen werden. Mit Esc kann er "
         "abgebrochen "
         "werden.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        main.show();
        status->clear();
        {
            comBusyCancelScope command;
            clock.advance(comBusyCancelScope::escapeAfterMs);
            // The window system's close, as from the frame's close box, comes in the command's turn.
            QTimer::singleShot(0, c.clicked, [&c] { c.clicked->windowHandle()->close(); });
            comBusyCancelScope::letEventsRun();
            EXPECT_TRUE(c.clicked->isVisible());
            EXPECT_EQ(status->text(), QString::fromUtf8(c.said));
            comBusyCancelScope::letEventsRun();
            EXPECT_TRUE(c.clicked->isVisible());
        }
        // Not while the command's code still runs, which may give the windows turns of its own.
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.clicked->isVisible());
        // Back in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(c.clicked->isVisible(), !c.closedAfter);
    }
}

// A turn that throws while work runs beside the window stops the work and is thrown once the
// work has returned: no thread is left running behind the caller.
TEST(BesideRun, ATurnThatThrowsStopsTheWorkAndIsThrownOnceItReturned) {
    bool sawStop = false;
    const auto work = [&sawStop](const WorkerStop& stop) {
        for (int i = 0; i < 10000 && !stop.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawStop = stop.load();
    };
    EXPECT_THROW(comRunBeside(work, []() -> bool { throw std::runtime_error("Fenster"); }),
                 std::runtime_error);
    EXPECT_TRUE(sawStop);
}

} // namespace
} // namespace kivra

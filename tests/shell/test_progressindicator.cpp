/*
 * Tests the progress window that a long operation opens over its owner window, updates and closes
 * again. The functions under test share one current window, so a test calls Start, works on that
 * window through the setters or simulated input, and ends with Stop; a layout request has to come
 * before the Start it is meant for. Log capture, a stepped clock and scripted answers to message
 * boxes take the place of the real log, time and user. The later tests run a database statement
 * and events for a foreign window while the progress window is open, to check how cancelling
 * reaches them.
 */
#include "support/LogCapture.h"

#include "common/comBusyCancelScope.h"
#include "common/comFolders.h"
#include "common/comModal.h"
#include "common/comTickCount.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kivra;

namespace {

// Compared in full with the text of the box that was shown, so a changed wording fails the tests
// that ask for a cancel.
const QString cancelQuestion = QStringLiteral("Die Bearbeitung wirklich abbrechen?");

// The main window as the owner every caller passes.
class ProgressWindow : public testing::Test {
protected:
    void SetUp() override {
        owner.resize(800, 600);
        owner.show();
        setMainWindow(&owner);
    }
    // Stop does no harm when a test has already closed its window, so a test may end in either
    // state. It comes first because the owner must still exist when it is enabled again, and the
    // main window pointer is cleared before the owner member is destroyed.
    void TearDown() override {
        comProgressIndicatorStop();
        QApplication::processEvents();
        setMainWindow(nullptr);
    }

    static comProgressIndicatorForm* window() { return comProgressIndicatorWindow(); }
    // Goes by isHidden, the widget's own flag, so the result does not depend on whether the window
    // around it is on screen. The indices come in ascending order, which lets a test compare the
    // whole list. A window must be open.
    static QList<int> shownLines() {
        QList<int> shown;
        for (int i = 0; i < 10; ++i)
            if (!window()->labLine[i]->isHidden()) shown.append(i);
        return shown;
    }
    static QList<int> shownFields() {
        QList<int> shown;
        for (int i = 0; i < 10; ++i)
            if (!window()->txtFeld[i]->isHidden()) shown.append(i);
        return shown;
    }
    // Counts 15 twips to the pixel, so the expected heights can be written in twips: 2880 is 192
    // pixels and one row of 330 is 22. The heights in the table are multiples of 15, so the
    // comparison is exact.
    static int heightInTwips() { return window()->height() * 15; }

    QMainWindow owner;
};

// Line counts are held between 1 and 5: 0 acts like 1, and 9 like 5. Each unused row takes 330
// twips off the full 2880, so 3 lines give 2880 - 2 * 330 = 2220 twips, or 148 pixels.
TEST_F(ProgressWindow, LineCountIsClampedAndUnusedRowsShrinkTheWindow) {
    const struct {
        int lineCount;
        bool bar, button;
        QList<int> lines;
        int twips;
    } cases[] = {
        {0, true, true, {0}, 2880 - 4 * 330},
        {1, true, true, {0}, 2880 - 4 * 330},
        {3, true, true, {0, 1, 2}, 2880 - 2 * 330},
        {5, true, true, {0, 1, 2, 3, 4}, 2880},
        {9, true, true, {0, 1, 2, 3, 4}, 2880},
        // No bar: the button takes the bar's place; no button: the window ends below the rows.
        {5, false, true, {0, 1, 2, 3, 4}, 2880 - 480},
        {1, false, false, {0}, 570},
    };
    for (const auto& c : cases) {
        comProgressIndicatorStart(QStringLiteral("T"), c.lineCount, c.bar, c.button, &owner, 100);
        ASSERT_TRUE(window());
        EXPECT_EQ(shownLines(), c.lines) << c.lineCount;
        EXPECT_TRUE(shownFields().isEmpty());
        // On a plain start the title goes to the title bar alone and the lines stay empty.
        for (int i : c.lines)
            EXPECT_EQ(window()->labLine[i]->text(), QString());
        EXPECT_EQ(heightInTwips(), c.twips) << c.lineCount << c.bar << c.button;
        EXPECT_EQ(window()->progressBar->isHidden(), !c.bar);
        EXPECT_EQ(window()->cmdCancel->isHidden(), !c.button);
        EXPECT_EQ(window()->windowTitle(), QStringLiteral("T"));
        // Picks the lowest visible element, which must still lie inside the shrunken window. The
        // table has no case with a bar but no button, so the bar never needs to be considered
        // here.
        const QWidget* last =
            c.button ? static_cast<QWidget*>(window()->cmdCancel) : window()->labLine[c.lines.last()];
        EXPECT_LE(last->geometry().bottom(), window()->height());
        comProgressIndicatorStop();
    }
}

TEST_F(ProgressWindow, LayoutRequestShowsItsLinesAndFieldsOnceThenIsCleared) {
    // The counting window: no lines and field 5, so the title shows in line 0.
    comProgressIndicatorLayout(QString(), QStringLiteral("5"));
    comProgressIndicatorStart(QStringLiteral("Tabelle 'X' reorganisieren..."), 1, true, false, &owner, 100);
    EXPECT_EQ(shownLines(), QList<int>{0});
    EXPECT_EQ(window()->labLine[0]->text(), QStringLiteral("Tabelle 'X' reorganisieren..."));
    EXPECT_EQ(shownFields(), QList<int>{5});
    // The line ends before the field of its row, so the field hides none of its text.
    EXPECT_LT(window()->labLine[0]->geometry().right(), window()->txtFeld[5]->x());
    comProgressIndicatorStop();

    // Line 5 requested: no title line.
    comProgressIndicatorLayout(QStringLiteral("5"), QString());
    comProgressIndicatorStart(QStringLiteral("T"), 1, false, false, &owner, 100);
    EXPECT_EQ(shownLines(), QList<int>{5});
    comProgressIndicatorStop();

    // The request was used up: a plain start shows empty lines and no field.
    comProgressIndicatorStart(QStringLiteral("T"), 2, false, false, &owner, 100);
    // The parentheses around the list are needed because the preprocessor would otherwise split
    // the macro argument at the comma inside the braces.
    EXPECT_EQ(shownLines(), (QList<int>{0, 1}));
    EXPECT_TRUE(shownFields().isEmpty());
    comProgressIndicatorStop();

    // Items are read as numbers; line 0 requested keeps it free of the title.
    comProgressIndicatorLayout(QStringLiteral("0, 5"), QStringLiteral(" 1 ,9"));
    comProgressIndicatorStart(QStringLiteral("T"), 1, false, false, &owner, 100);
    EXPECT_EQ(shownLines(), (QList<int>{0, 5}));
    EXPECT_EQ(shownFields(), (QList<int>{1, 9}));
    EXPECT_EQ(window()->labLine[0]->text(), QString());
}

TEST_F(ProgressWindow, WithoutWindowEveryOperationIsHarmlessAndReportsCancelled) {
    test::LogCapture logs;
    // No window counts as cancelled, so a loop that polls this state ends once the window is gone.
    EXPECT_TRUE(comProgressIndicatorIsCanceled());
    comProgressIndicatorSetText(0, QStringLiteral("x"));
    comProgressIndicatorSetNumber(0, QStringLiteral("1"));
    comProgressIndicatorSetProgress(5);
    comProgressIndicatorSetProgressBounds(0, 10, 3);
    comProgressIndicatorStop();
    EXPECT_TRUE(owner.isEnabled());
    // Compares the whole trace, so it also proves that the other calls made without a window, Stop
    // included, write nothing to it.
    EXPECT_EQ(logs.trace(), QStringList{QStringLiteral("comProgressIndicatorSetProgressBounds(0,10,3)")});

    comProgressIndicatorStart(QStringLiteral("Datenbankprüfung..."), 1, false, false, &owner, 100);
    EXPECT_FALSE(comProgressIndicatorIsCanceled());
    comProgressIndicatorStop();
    EXPECT_TRUE(comProgressIndicatorIsCanceled());
    EXPECT_TRUE(logs.trace().contains(QStringLiteral("comProgressIndicatorStart(Datenbankprüfung...)")));
}

// Qt passes a disabled state on to child widgets, but a child that is a window of its own can be
// enabled separately. The checks make sure that the cancel button and its question still take
// input while the owner does not.
TEST_F(ProgressWindow, OwnerIsDisabledWhileOpenButTheWindowStaysUsable) {
    comProgressIndicatorStart(QStringLiteral("T"), 1, true, true, &owner, 100);
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(window()->isWindow());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->cmdCancel->isEnabled());

    // The cancel question must be answerable while the owner is disabled.
    test::ScriptedAnswerer answers;
    // Runs while the box is open, the one moment at which its enabled state can be checked. It
    // presses the real Yes button and returns 6, the answer that the other tests script for a
    // confirmed cancel.
    answers.then([](QDialog* box) {
        EXPECT_TRUE(box->isEnabled());
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        return 6;
    });
    QTest::mouseClick(window()->cmdCancel, Qt::LeftButton);
    EXPECT_TRUE(comProgressIndicatorIsCanceled());
    comProgressIndicatorStop();
    EXPECT_TRUE(owner.isEnabled());
    QApplication::processEvents();
    EXPECT_FALSE(window());
    // Looks past the current window pointer: a form that was merely hidden would still be found
    // among the owner's children.
    EXPECT_TRUE(owner.findChildren<comProgressIndicatorForm*>().isEmpty());
}

TEST_F(ProgressWindow, TextsNumbersAndBarFollowTheOperation) {
    comProgressIndicatorLayout(QStringLiteral("0"), QStringLiteral("5"));
    comProgressIndicatorStart(QStringLiteral("T"), 1, true, false, &owner, 100);
    comProgressIndicatorSetText(0, QStringLiteral("Schritt"));
    comProgressIndicatorSetNumber(5, QStringLiteral("50,00 %"));
    // An index below the first line is ignored and leaves the other lines as they were.
    comProgressIndicatorSetText(-1, QStringLiteral("nie"));
    EXPECT_EQ(window()->labLine[0]->text(), QStringLiteral("Schritt"));
    EXPECT_EQ(window()->txtFeld[5]->text(), QStringLiteral("50,00 %"));

    // A step that does not fit is dropped whole, not cut to the maximum: from 2, a gain of 5 would
    // give 7, past the 3, so the bar stays at 2 and does not jump to 3.
    QProgressBar* bar = window()->progressBar;
    comProgressIndicatorSetProgressBounds(0, 3, 1);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 1);
    window()->gainProgress(0); // 0 advances by one
    EXPECT_EQ(bar->value(), 2);
    window()->gainProgress(5); // past the maximum: refused
    EXPECT_EQ(bar->value(), 2);
    comProgressIndicatorSetProgress(7); // outside the bounds: refused
    EXPECT_EQ(bar->value(), 2);
    window()->setProgressToEnd();
    EXPECT_EQ(bar->value(), 3);
    window()->gainProgress(1); // at the maximum nothing changes
    EXPECT_EQ(bar->value(), 3);
}

TEST_F(ProgressWindow, EventTurnOnlyAfterMoreThanTheIntervalAlsoAcrossTheWrap) {
    // The second start value lies 64 ticks before the 32-bit counter wraps. After 101 ticks the
    // clock reads 37, and only an unsigned difference, 37 - 0xFFFFFFC0 = 101, still shows that
    // more than 100 have passed.
    for (quint32 start : {1000u, 0xFFFFFFC0u}) {
        // Set up before Start, so the window measures its interval on this clock from the
        // beginning.
        SteppedTickSource clock(start);
        comProgressIndicatorStart(QStringLiteral("T"), 1, true, false, &owner, 100);
        QApplication::processEvents();
        int turns = 0;
        // A queued call runs only when events are processed, so turns shows whether a setter gave
        // the event loop a turn.
        auto post = [&] {
            QMetaObject::invokeMethod(
                qApp, [&] { ++turns; }, Qt::QueuedConnection);
        };
        post();
        clock.advance(50);
        comProgressIndicatorSetText(0, QStringLiteral("a"));
        EXPECT_EQ(turns, 0) << start;
        clock.advance(50); // exactly the interval
        comProgressIndicatorSetProgress(1);
        EXPECT_EQ(turns, 0) << start;
        clock.advance(1);
        comProgressIndicatorSetNumber(0, QStringLiteral("1"));
        EXPECT_EQ(turns, 1) << start;
        // The turn restarts the interval.
        post();
        // Another 100 ticks after the last turn is again exactly the interval, so the call posted
        // before it must keep waiting.
        clock.advance(100);
        comProgressIndicatorSetText(0, QStringLiteral("b"));
        EXPECT_EQ(turns, 1) << start;
        comProgressIndicatorStop();
        // The second posted call holds a reference to this pass's turns, so it has to run before
        // that variable goes out of scope.
        QApplication::processEvents();
    }
}

TEST_F(ProgressWindow, CloseBoxIsRefusedAndAsksOnlyWithACancelButton) {
    comProgressIndicatorStart(QStringLiteral("T"), 1, false, false, &owner, 100);
    window()->close(); // the failing answerer catches any question
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    comProgressIndicatorStop();

    comProgressIndicatorStart(QStringLiteral("T"), 1, false, true, &owner, 100);
    {
        test::ScriptedAnswerer answers;
        // The first close is answered with 7 and the operation goes on; the second is answered
        // with 6 and cancels it.
        answers.answer(7).answer(6);
        window()->close();
        EXPECT_FALSE(comProgressIndicatorIsCanceled());
        window()->close();
        EXPECT_TRUE(comProgressIndicatorIsCanceled());
        ASSERT_EQ(answers.seen().size(), 2);
        EXPECT_EQ(answers.seen()[0].text, cancelQuestion);
        // The preselected answer is the one that lets the operation continue, so a stray Enter
        // does not cancel it.
        EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    }
    // Confirming the cancel only marks the operation as cancelled. The window stays, with its
    // button disabled, and the owner stays locked until the operation itself calls Stop.
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(window()->cmdCancel->isEnabled());
    EXPECT_FALSE(owner.isEnabled());
}

TEST_F(ProgressWindow, StopPlaysTheChimeOnlyWhenNotCancelled) {
    // baseFolder is shared by the whole program, so the guard puts it back even when an ASSERT
    // leaves the test early.
    const QString startFolder = baseFolder;
    baseFolder = test::programFolder();
    const auto restore = qScopeGuard([&] { baseFolder = startFolder; });
    QDir().mkpath(test::programFolder() + QStringLiteral("/Sounds"));
    const QString chime = test::programFolder() + QStringLiteral("/Sounds/Fertig.wav");
    // QFile::copy neither creates folders nor overwrites a file, so the folder is made first and
    // the target must not exist yet.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_SOURCE_DIR "/resources/sounds/Fertig.wav"), chime));
    test::LogCapture logs;

    comProgressIndicatorStart(QStringLiteral("T"), 1, false, true, &owner, 100);
    {
        test::ScriptedAnswerer answers;
        answers.answer(6);
        QTest::keyClick(window(), Qt::Key_Escape);
    }
    comProgressIndicatorStop();
    // After a cancel the trace does not mention the sound card at all, so the chime is left out
    // before a device is even looked for.
    EXPECT_FALSE(logs.trace().join(QLatin1Char('\n')).contains(QStringLiteral("Soundkarte")));
    EXPECT_TRUE(owner.isEnabled());

    comProgressIndicatorStart(QStringLiteral("T"), 1, false, true, &owner, 100);
    comProgressIndicatorStop();
    const QStringList trace = logs.trace();
    // Whether a sound device exists depends on the machine, so both outcomes are accepted. With a
    // device the last trace line must report the chime as played; without one it must not. The
    // expected text stops before the result code, which is left open.
    const bool device = trace.contains(QStringLiteral("Eine Soundkarte ist installiert!"));
    EXPECT_TRUE(device || trace.contains(QStringLiteral("Eine Soundkarte ist NICHT installiert!")));
    const QString played =
        QStringLiteral("Die Sounddatei '") + chime + QStringLiteral("' wurde gespielt. (rc = ");
    EXPECT_EQ(trace.last().startsWith(played), device) << trace.last().toStdString();
}

TEST_F(ProgressWindow, SecondStartClosesTheFirstQuietly) {
    test::LogCapture logs;
    QWidget other;
    comProgressIndicatorStart(QStringLiteral("Erstes"), 1, false, false, &other, 100);
    // The QPointer turns null when the first window is destroyed, and sending the deferred deletes
    // below carries out a pending deletion at once. Each start gets its own owner, so the test can
    // see the first one released and the second one locked.
    QPointer<comProgressIndicatorForm> first = window();
    comProgressIndicatorStart(QStringLiteral("Zweites"), 1, false, false, &owner, 100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Zweites"));
    EXPECT_FALSE(logs.trace().join(QLatin1Char('\n')).contains(QStringLiteral("Soundkarte")));
}

TEST_F(ProgressWindow, GuardStopsTheWindowWhenTheOperationThrows) {
    try {
        comProgressIndicatorStart(QStringLiteral("T"), 1, false, false, &owner, 100);
        // Created after Start, so leaving the block by the exception closes the window. No events
        // are processed before the checks, so the window pointer must already be cleared by then.
        ProgressIndicatorGuard guard;
        throw std::runtime_error("Abbruch");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(window());
    EXPECT_TRUE(owner.isEnabled());
}

} // namespace

// A statement of the operation runs on while the window gets its event turns; Escape and
// "Abbrechen", once confirmed, stop it.
TEST_F(ProgressWindow, EscapeOrAbbrechenStopsTheRunningStatement) {
    dao::DatabasePtr db = dao::jetWorkspace.CreateDatabase(test::dataFolder() + QStringLiteral("/kivra.mdb"));
    auto closeDb = qScopeGuard([&] { db->Close(); });
    db->Execute(QStringLiteral("CREATE TABLE T (N LONG)"));
    {
        dao::WriteLock rows(db);
        // N runs from 0 to 99, so A.N + B.N is never negative and the condition below keeps every
        // combination: five times the same 100 rows give 100^5, or ten billion.
        for (int n = 0; n < 100; ++n)
            db->Execute(QStringLiteral("INSERT INTO T (N) VALUES (%1)").arg(n));
        rows.commit();
    }
    // Ten billion rows to count: it would run for hours.
    const QString endless =
        QStringLiteral("SELECT Count(*) FROM T AS A, T AS B, T AS C, T AS D, T AS E WHERE A.N + B.N >= 0");

    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Abbrechen");
        comProgressIndicatorStart(QStringLiteral("Druckliste aufbereiten..."), 1, true, true, &owner, 10);
        // The token belongs to the open window: it is there after Start and gone after Stop, so
        // each pass fetches its own.
        const dao::CancelTokenPtr token = comProgressIndicatorCancelToken();
        ASSERT_TRUE(token);
        token->setTimeLimit(std::chrono::seconds(60)); // only so that a fault cannot hang the run
        // Ties the statements of this database to the token for the rest of the pass, which is how
        // a confirmed cancel reaches a query that is already running.
        dao::CancelScope scope(db, token);
        test::ScriptedAnswerer answers;
        answers.answer(6);
        // Fires inside OpenRecordset, which blocks this thread, so the input gets through only if
        // the running statement lets events be processed. The window is the timer's context, so
        // the call is dropped if the window is destroyed first.
        QTimer::singleShot(50, window(), [escape] {
            if (escape)
                QTest::keyClick(window(), Qt::Key_Escape);
            else
                QTest::mouseClick(window()->cmdCancel, Qt::LeftButton);
        });
        // Stays 0 if the query returns without an error, so a statement that was not cancelled
        // fails the check below.
        int error = 0;
        try {
            db->OpenRecordset(endless, dao::dbOpenSnapshot);
        } catch (const dao::DaoError& e) {
            error = e.number();
        }
        EXPECT_EQ(error, dao::err::Cancelled);
        EXPECT_EQ(answers.texts(), QStringList{cancelQuestion});
        EXPECT_TRUE(comProgressIndicatorIsCanceled());
        comProgressIndicatorStop();
        EXPECT_FALSE(comProgressIndicatorCancelToken());
    }
    // Outside the operation the database runs its statements again.
    EXPECT_EQ(
        db->OpenRecordset(QStringLiteral("SELECT Count(*) AS C FROM T"))->value(QStringLiteral("C")).toLong(),
        100);
}

// The window's turns are the running command's: another window gets no click, and an Escape meant
// for it asks the window's cancel question instead of closing it.
TEST_F(ProgressWindow, TurnsHoldOtherWindowsInputBackAndTakeEscapeAsTheCancelQuestion) {
    QDialog other;
    // Declared after its parent and therefore destroyed before it; in the reverse order the parent
    // would delete an object that lives on the stack.
    QPushButton button(&other);
    button.resize(80, 30);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    other.show();
    comProgressIndicatorStart(QStringLiteral("T"), 1, true, true, &owner, 10);
    test::ScriptedAnswerer answers;
    answers.answer(6);
    const QPointF at(10, 10);
    // Posted, not sent, so the events wait in the queue until the turn below. Qt deletes a posted
    // event itself, which is why it is created with new. This dialog is not the owner and stays
    // enabled, so a missing click is due to the turn holding it back.
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, at, button.mapToGlobal(at),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button,
                                new QMouseEvent(QEvent::MouseButtonRelease, at, button.mapToGlobal(at),
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    comBusyCancelScope::letEventsRun();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(answers.texts(), QStringList{cancelQuestion});
    EXPECT_TRUE(comProgressIndicatorIsCanceled());
    comProgressIndicatorStop();
    // With the window gone the events run as before.
    QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // A plain QDialog hides on Escape, so its closing shows that the same key press reaches it
    // again once the progress window is gone.
    comBusyCancelScope::letEventsRun();
    EXPECT_FALSE(other.isVisible());
}

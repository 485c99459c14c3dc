// Work beside the window: an Escape stops work that can still stop, and work past stopping (a
// file being put in place) runs to its end while the user learns at once that the command can
// no longer be stopped.

#include "support/RunningTicks.h"
#include "support/Widgets.h"

#include "common/comBusyCancelScope.h"
#include "common/comModal.h"
#include "common/comTickCount.h"
#include "shell_ui/comWorkerRun.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace kivra;

TEST(WorkerRun, AnEscapeStopsStoppableWorkAndIsToldTooLateForWorkPastStopping) {
    test::RunningTicks ticks(3000);
    test::StatusMainWindow window;
    QMainWindow& main = window.main;
    QLabel* status = window.status;
    for (const bool pastStopping : {false, true}) {
        SCOPED_TRACE(pastStopping ? "past stopping" : "stoppable");
        status->clear();
        std::atomic<int> turns{0};
        std::atomic<bool> sawStop{false};
        bool finished = false;
        QString saidMeanwhile;
        QCoreApplication::postEvent(&main, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        // The work ends by itself after a few turns of the window, or at a stop it sees.
        const auto wait = [&](const WorkerStop* stop) {
            while (turns.load() < 3) {
                if (stop && stop->load()) {
                    sawStop = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            finished = true;
        };
        const auto onTurn = [&] {
            if (++turns == 2) saidMeanwhile = status->text();
        };
        bool asked = false;
        if (pastStopping)
            asked = comRunPastStopping([&] { wait(nullptr); }, onTurn);
        else
            asked = comRunInWorker([&](const WorkerStop& stop) { wait(&stop); }, onTurn);
        EXPECT_TRUE(asked);
        EXPECT_EQ(sawStop.load(), !pastStopping);
        EXPECT_EQ(finished, pastStopping);
        if (pastStopping) {
            EXPECT_EQ(saidMeanwhile, QStringLiteral("Der Befehl kann nicht mehr abgebrochen werden."));
            // What happened is the command's to say; it was no stop.
            EXPECT_NE(status->text(), QStringLiteral("Der Befehl wurde abgebrochen."));
        } else {
            EXPECT_EQ(status->text(), QStringLiteral("Der Befehl wurde abgebrochen."));
        }
    }
}

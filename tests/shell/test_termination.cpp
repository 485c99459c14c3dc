#include "ShellFixture.h"

#include "shell/TerminationHandler.h"
#include "shell/kivMain.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <csignal>

using namespace kivra;

namespace {
class Termination : public test::ShellFixture {};
} // namespace

TEST_F(Termination, ATerminationRequestClosesWithoutTheQuestion) {
    installTerminationHandler();
    QPointer<kivMain> w = new kivMain();
    w->show();
    QSignalSpy unloaded(w.data(), &kivMain::unloaded);
    ::raise(SIGTERM);
    QDeadlineTimer deadline(2000);
    while (unloaded.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_TRUE(terminationRequested());
    EXPECT_TRUE(stored(QStringLiteral("MainForm"), QStringLiteral("width")));
}

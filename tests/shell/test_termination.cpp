#include "MainWindowFixture.h"
#include "ShellFixture.h"

#include "common/comModal.h"
#include "shell/TerminationHandler.h"
#include "shell/kivMain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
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
    // Later tests of this process show their dialogs again.
    resumeModals();
}

namespace {
// The program runs in a process of its own; only the database is made here.
class TerminationWithADialogOpen : public test::MainWindowFixture {
protected:
    void SetUp() override { writeDatabase(test::dataFolder() + QStringLiteral("/kivra.mdb")); }
    void TearDown() override {}
};
} // namespace

// The system ends the program while a modal dialog runs its loop: every dialog returns
// cancelled, the innermost first, one asked for afterwards returns at once, and the program
// ends with its usual exit work (placement stored, the due automatic backup run) and exit code 0.
TEST_F(TerminationWithADialogOpen, EveryDialogReturnsCancelledAndTheProgramEndsCleanly) {
    const struct {
        const char* which;
        QStringList returned;
    } cases[] = {
        {"idle", {}},
        {"option", {"option 0", "after 2"}},
        {"value", {"value ''", "after 2"}},
        {"property", {"property", "after 2"}},
        {"list", {"list 0", "after 2"}},
        {"question", {"question Nein", "after 2"}},
        {"progress", {"progress canceled", "after 2"}},
        {"nested", {"message 2", "option 0", "after 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        QFile::remove(settingsFilePath(QStringLiteral("Kivra")));
        QProcess program;
        program.setWorkingDirectory(test::programFolder());
        program.start(QStringLiteral(TERMINATED_PROGRAM), {QString::fromLatin1(c.which), test::dataFolder()});
        ASSERT_TRUE(program.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(program.exitCode(), 0) << err;
        for (const char* fault : {"Sanitizer", "runtime error", "free()", "corruption"})
            EXPECT_EQ(err.find(fault), std::string::npos) << err;
        QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << err;
        const QString section = lines.takeFirst().section(QLatin1Char(' '), 1);
        if (c.which == QLatin1String("list")) {
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_TRUE(lines[0].startsWith(QLatin1String("list ")));
            EXPECT_LE(lines[0].section(QLatin1Char(' '), 1).toInt(), 0);
            lines[0] = QStringLiteral("list 0");
        }
        EXPECT_EQ(lines, c.returned) << err;
        EXPECT_FALSE(setting(QStringLiteral("MainForm"), QStringLiteral("Width")).isEmpty());
        // The automatic backup ran at the exit: its job has no sets, so it switched itself off.
        EXPECT_EQ(setting(section, QStringLiteral("IsActive")), QStringLiteral("Nein"));
    }
}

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
#include <ostream>
#include <vector>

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
    // Later tests of this process show their dialogs and run their commands again.
    resumeAfterTermination();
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
        ASSERT_GE(lines.size(), 2) << err;
        const QString section = lines.takeFirst().section(QLatin1Char(' '), 1);
        EXPECT_TRUE(lines.takeLast().startsWith(QLatin1String("exit "))) << err;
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

// Every signal that ends a session (TERM; INT from Ctrl+C; HUP from a closing terminal; TERM
// again while the exit work runs) stops the work under way at once: a statement under the busy
// scope, the tree pass (after the pages on their way), Qt's own box inside a file dialog, a
// backup started from its list (its window closes once the run has returned), an export (it says
// it was stopped, and the older file it was to replace stands as it was). The exit work
// then runs once and whole: placement stored, the due backup made (the running one finished,
// with no leftover and no set file that names no archive), exit code 0. That the work did not
// hold the exit up shows in what it returned (stopped, not finished), whatever the machine's load.
// Each signal and case is a program run, and a test, of its own.
namespace {
struct EndingSignalCase {
    const char* signal;
    const char* which;
    QStringList returned;
};

// The case as ctest lists it: the signal and the work.
void PrintTo(const EndingSignalCase& c, std::ostream* os) {
    *os << c.signal << ' ' << c.which;
}

class EndingSignal : public TerminationWithADialogOpen,
                     public testing::WithParamInterface<EndingSignalCase> {};

const char* const kExportStopped =
    "export 'Der Export wurde abgebrochen. Die Datei 'ZIEL' bleibt, wie sie war.'";

std::vector<EndingSignalCase> endingSignalCases() {
    const struct {
        const char* which;
        QStringList returned;
    } cases[] = {
        {"busy", {"busy 3059", "after 2"}},
        {"tree", {"tree stopped", "after 2"}},
        {"filebox", {"file ''", "after 2"}},
        {"exitbackup", {"archives 1 others ''"}},
        {"idle+exit", {"archives 1 others ''"}},
        {"busy+exit", {"busy 3059", "after 2", "archives 1 others ''"}},
        {"tree+exit", {"tree stopped", "after 2", "archives 1 others ''"}},
        {"backup+exit", {"list 0", "after 2", "archives 1 others ''"}},
        {"export", {kExportStopped, "target 'alt'", "after 2"}},
        {"xlsx+exit", {kExportStopped, "target 'alt'", "after 2", "archives 1 others ''"}},
    };
    std::vector<EndingSignalCase> all;
    for (const char* signal : {"TERM", "INT", "HUP", "TERM2"})
        for (const auto& c : cases)
            all.push_back({signal, c.which, c.returned});
    return all;
}
} // namespace

TEST_P(EndingSignal, StopsTheWorkAndRunsTheExitWorkOnce) {
    const EndingSignalCase& c = GetParam();
    QFile::remove(settingsFilePath(QStringLiteral("Kivra")));
    QProcess program;
    program.setWorkingDirectory(test::programFolder());
    program.start(QStringLiteral(TERMINATED_PROGRAM),
                  {QString::fromLatin1(c.which), test::dataFolder(), QString::fromLatin1(c.signal)});
    // A bound for a program that hangs, not a measure: the run ends on its own well before.
    ASSERT_TRUE(program.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), 0) << err;
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << out.toStdString() << err;
    const QString section = lines.takeFirst().section(QLatin1Char(' '), 1);
    const QString exit = lines.takeLast();
    ASSERT_TRUE(exit.startsWith(QLatin1String("exit "))) << exit.toStdString();
    EXPECT_EQ(lines, c.returned) << err;
    EXPECT_FALSE(setting(QStringLiteral("MainForm"), QStringLiteral("Width")).isEmpty());
    if (QString::fromLatin1(c.which).contains(QLatin1String("exit")))
        EXPECT_FALSE(setting(section, QStringLiteral("LastBackupDate")).isEmpty());
    else
        // The automatic backup ran at the exit: its job has no sets, so it switched itself off.
        EXPECT_EQ(setting(section, QStringLiteral("IsActive")), QStringLiteral("Nein"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal, testing::ValuesIn(endingSignalCases()),
    [](const testing::TestParamInfo<EndingSignalCase>& info) {
        return (QString::fromLatin1(info.param.signal) + QLatin1Char('_') +
                QString::fromLatin1(info.param.which).replace(QLatin1Char('+'), QLatin1Char('_')))
            .toStdString();
    });

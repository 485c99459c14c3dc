/*
 * Checks the library query and the system information window, called directly and through the
 * about box's button. The window tests apply only where none of the programs from
 * sysInfoPrograms() is installed, and skip themselves otherwise. Their answers are queued before
 * the call that opens the modal dialog.
 */
#include "common/comFolders.h"
#include "shell/comAboutDialog.h"
#include "shell_ui/comSystemInfo.h"
#include "support/ScriptedAnswerer.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kivra;

TEST(SystemInfo, OnlyTheBuiltInGridAnswersAsAvailable) {
    // Case does not matter, but a path in front of the name does: "TDBG8.OCX" gives 2 and
    // "/tmp/tdbg8.ocx" gives 0.
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"tdbg8.ocx", 2}, {"TDBG8.OCX", 2},      {"libc.so.6", 0},
        {"", 0},          {"/tmp/tdbg8.ocx", 0}, {"../tdbg8.ocx", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comDLLAvailable(QString::fromUtf8(c.name)), c.expected) << c.name;
}

TEST(SystemInfo, WithoutADesktopProgramOurOwnWindowShowsTheSystem) {
    for (const QString& program : sysInfoPrograms()) {
        // A relative path would be looked up in the current directory and make the check below
        // meaningless.
        ASSERT_TRUE(program.startsWith('/')) << program.toStdString();
        if (QFileInfo(program).isExecutable()) GTEST_SKIP() << "a system-information program is installed";
    }
    dataFolder = "/daten/familie/";
    QString shown;
    test::ScriptedAnswerer answers;
    answers.then([&](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), "comSysInfoDialog");
        // The text is copied while the dialog still exists, for the checks after the call.
        shown = dialog->findChild<QPlainTextEdit*>("txtInfo")->toPlainText();
        dialog->findChild<QPushButton*>("cmdOK")->click();
        return dialog->result();
    });
    comStartSysInfo();
    EXPECT_TRUE(shown.contains("Qt-Version: " + QString::fromLatin1(qVersion()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("SQLite-Version: " + QString::fromLatin1(sqlite3_libversion())));
    EXPECT_TRUE(shown.contains("Datenordner: /daten/familie/"));
}

TEST(SystemInfo, TheAboutBoxButtonStartsIt) {
    for (const QString& program : sysInfoPrograms())
        if (QFileInfo(program).isExecutable()) GTEST_SKIP() << "a system-information program is installed";
    comAboutDialog about;
    about.constructor(QString(), QString(), false, true);
    test::ScriptedAnswerer answers;
    answers.then([](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), "comSysInfoDialog");
        return 0;
    });
    // click() needs an enabled button, not a visible one, so the about box is never shown.
    about.cmdSysInfo->click();
}
